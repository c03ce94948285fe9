// A fresh simulated machine with the test password key, and product files
// written onto it and loaded the way the program loads them.
#pragma once

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/string.h>

#include "common_constants.h"
#include "password_cipher.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"
#include "xml_data.h"
#include "xml_data_test_support.h"

namespace quorvane::params_test {

using xml_data_test::ReadFixture;

inline std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* previous = std::getenv(PASSWORD_KEY_FILE_VARIABLE)) {
            previousKeyFile_ = previous;
        }
        machine_.writeFile("C:\\keys\\qvn.key", ReadFixture("params_test.key"));
        setenv(PASSWORD_KEY_FILE_VARIABLE, machine_.host("C:\\keys\\qvn.key").c_str(), 1);
        ASSERT_TRUE(simwin::createDirectory(Utf8(WORK_DIR)));
    }

    void TearDown() override {
        if (previousKeyFile_) {
            setenv(PASSWORD_KEY_FILE_VARIABLE, previousKeyFile_->c_str(), 1);
        } else {
            unsetenv(PASSWORD_KEY_FILE_VARIABLE);
        }
    }

    // Writes the text as a file on the machine and returns its Windows path.
    wxString PutFile(const std::string& windowsPath, const std::string& text) {
        machine_.writeFile(windowsPath, text);
        return wxString::FromUTF8(windowsPath);
    }

    // Loads a file of the machine into data as the executor and start-up do.
    void Load(XmlData& data, const wxString& windowsPath) { data.LoadFile(windowsPath); }

    // Copies a fixture onto the machine and loads it.
    void LoadFixture(XmlData& data, const std::string& fixture) {
        Load(data, PutFile("C:\\products\\" + fixture, ReadFixture(fixture)));
    }

    std::string FileText(const wxString& windowsPath) const { return machine_.readFile(Utf8(windowsPath)); }

    wxInitializer wx_;
    simwin::testing::TempMachine machine_;
    std::optional<std::string> previousKeyFile_;
};

}  // namespace quorvane::params_test
