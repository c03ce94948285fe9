// Shared set-up of the XmlData tests: a fresh simulated machine with the
// work folder, fixtures copied onto it, and short conversions.
#pragma once

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/string.h>

#include "common_constants.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"
#include "xml_data.h"

namespace quorvane::xml_data_test {

inline std::string U8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

inline wxString W(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

inline std::string ReadFixture(const std::string& name) {
    const std::string path = simwin::testing::sourceDir() + "/quorvane/engine/tests/data/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(simwin::createDirectory(U8(WORK_DIR))); }

    // Writes the text as a file on the machine and returns its Windows path.
    wxString Put(const std::string& windowsPath, const std::string& text) {
        machine_.writeFile(windowsPath, text);
        return W(windowsPath);
    }

    wxString PutFixture(const std::string& fixture, const std::string& folder = "C:\\products") {
        return Put(folder + "\\" + fixture, ReadFixture(fixture));
    }

    std::string Text(const wxString& windowsPath) const { return machine_.readFile(U8(windowsPath)); }

    // Names of the files in a folder of the machine.
    std::vector<std::string> FolderEntries(const std::string& windowsFolder) const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(machine_.host(windowsFolder).c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            closedir(dir);
        }
        return names;
    }
    std::vector<std::string> WorkFolderEntries() const { return FolderEntries(U8(WORK_DIR)); }

    wxInitializer wx_;
    simwin::testing::TempMachine machine_;
};

// Names of the element children of a node, in order.
inline std::vector<std::string> ChildNames(const wxXmlNode* node) {
    std::vector<std::string> names;
    for (wxXmlNode* c = XmlData::FirstChildElement(node); c; c = XmlData::NextSiblingElement(c)) {
        names.push_back(U8(c->GetName()));
    }
    return names;
}

inline wxXmlNode* Applications(const XmlData& data) {
    wxXmlNode* node = nullptr;
    return data.FindElement(wxS("applications"), node) ? node : nullptr;
}

// The ids of the applications below the `applications` element, in order.
inline std::vector<std::string> AppIds(const XmlData& data) {
    std::vector<std::string> ids;
    for (wxXmlNode* a = XmlData::FirstChildElement(Applications(data)); a; a = XmlData::NextSiblingElement(a)) {
        ids.push_back(U8(XmlData::GetAppId(a)));
    }
    return ids;
}

// The content of one child element of each application, in order ("-" when
// the application has none).
inline std::vector<std::string> AppChildTexts(const XmlData& data, const wxString& child) {
    std::vector<std::string> texts;
    for (wxXmlNode* a = XmlData::FirstChildElement(Applications(data)); a; a = XmlData::NextSiblingElement(a)) {
        wxXmlNode* c = XmlData::FirstChildElement(a);
        while (c && c->GetName() != child) {
            c = XmlData::NextSiblingElement(c);
        }
        texts.push_back(c ? U8(c->GetNodeContent()) : "-");
    }
    return texts;
}

}  // namespace quorvane::xml_data_test
