// DirectXVersion through the dxdiag stand-in of a simulated machine: the
// report read once per process, the current folder put back.
#include "detection_fixture.h"
#include "product_detectors.h"

#include "simwin/paths.h"
#include "simwin/process.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace zarbpatch;

class DirectX : public test_support::DetectionTest {
protected:
    void SetUp() override {
        DetectionTest::SetUp();
        ForgetDirectXVersion();
        ASSERT_TRUE(simwin::createDirectory("C:\\Media"));
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Media"));
    }
    void TearDown() override {
        ForgetDirectXVersion();
        DetectionTest::TearDown();
    }
    int dxdiagRuns() {
        int runs = 0;
        for (const auto& e : simwin::readProcessJournal()) runs += e.commandLine.rfind("dxdiag", 0) == 0;
        return runs;
    }
    // Replaces the stand-in with a script of the test's own.
    void dxdiagScript(const std::string& body) {
        const std::string host = machine.host("C:\\Windows\\System32\\dxdiag.exe");
        ASSERT_EQ(::unlink(host.c_str()), 0);  // the link to simwin, never written through
        machine.writeFile("C:\\Windows\\System32\\dxdiag.exe", "#!/bin/sh\n" + body + "\n", true);
    }
};

TEST_F(DirectX, ReadOnceFromTheReportThenKept) {
    EXPECT_EQ(DirectXVersion(), "DirectX 9.0c (4.09.0000.0904)");
    EXPECT_EQ(simwin::getCurrentDirectory(), "C:\\Media") << "the folder before the call";
    EXPECT_FALSE(simwin::pathExists("C:\\ZARBDST\\dxdiag.txt")) << "the report lives only during the call";
    EXPECT_EQ(dxdiagRuns(), 1);
    const auto journal = simwin::readProcessJournal();
    EXPECT_EQ(journal.back().commandLine, "dxdiag /t dxdiag.txt");
    EXPECT_EQ(journal.back().workingDirectory, "C:\\ZARBDST");

    EXPECT_EQ(DirectXVersion(), "DirectX 9.0c (4.09.0000.0904)");
    EXPECT_EQ(dxdiagRuns(), 1) << "no second run";
    EXPECT_EQ(log(),
              "  DirectXVersion: DirectX 9.0c (4.09.0000.0904)\r\r\n"
              "  DirectXVersion: DirectX 9.0c (4.09.0000.0904)\r\r\n");
}

TEST_F(DirectX, AReportWithoutTheLineIsEmptyAndAskedAgain) {
    dxdiagScript("printf 'System Information\\r\\nDirectX: none\\r\\n' > \"$2\"");
    EXPECT_EQ(DirectXVersion(), "");
    EXPECT_EQ(DirectXVersion(), "");
    EXPECT_EQ(dxdiagRuns(), 2) << "an empty reading is not kept";
    EXPECT_EQ(log(), "  DirectXVersion: \r\r\n  DirectXVersion: \r\r\n");
}

TEST_F(DirectX, AnOlderToolsReportIsRemovedAndThePlainFormAsked) {
    // /t FILE makes "t FILE" here; the plain form writes the report.
    dxdiagScript(
        "if [ \"$1\" = /t ]; then printf x > \"t $2\"; "
        "else printf '    DirectX Version: DirectX 8.1 (4.08.0001.0881)\\r\\n' > \"$1\"; fi");
    EXPECT_EQ(DirectXVersion(), "DirectX 8.1 (4.08.0001.0881)");
    EXPECT_FALSE(simwin::pathExists("C:\\ZARBDST\\t dxdiag.txt"));
    const auto journal = simwin::readProcessJournal();
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[journal.size() - 2].commandLine, "dxdiag /t dxdiag.txt");
    EXPECT_EQ(journal.back().commandLine, "dxdiag dxdiag.txt");
    EXPECT_EQ(simwin::getCurrentDirectory(), "C:\\Media");
}

TEST_F(DirectX, NoReportAtAll) {
    dxdiagScript("exit 0");
    EXPECT_EQ(DirectXVersion(), "0");
    EXPECT_EQ(dxdiagRuns(), 2) << "both forms tried";
    EXPECT_EQ(log(), "  DirectXError: file not created!\r\r\n");
    EXPECT_EQ(simwin::getCurrentDirectory(), "C:\\Media");
}

TEST_F(DirectX, AFailureIsLoggedWithItsStepAndTheReadingKept) {
    // A report the program may read but not delete.
    dxdiagScript("printf '    DirectX Version: DirectX 9.0b (4.09.0000.0902)\\r\\n' > \"$2\"; chmod a-w \"$2\"");
    EXPECT_EQ(DirectXVersion(), "DirectX 9.0b (4.09.0000.0902)") << "the answer as it stood";
    EXPECT_EQ(log(),
              "  DirectXVersion: DirectX 9.0b (4.09.0000.0902)\r\r\n"
              "DirectXError : FileOpen70:ZARBDST:Permission denied\r\r\n");
    EXPECT_EQ(simwin::getCurrentDirectory(), "C:\\Media");
    EXPECT_EQ(DirectXVersion(), "DirectX 9.0b (4.09.0000.0902)");
    EXPECT_EQ(dxdiagRuns(), 1) << "the reading was kept before the failure";
}

}  // namespace
