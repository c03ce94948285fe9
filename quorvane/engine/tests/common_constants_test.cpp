#include "common_constants.h"

#include <gtest/gtest.h>

#include "qvn_exception.h"
#include "status_type.h"

using namespace quorvane;

TEST(CommonConstantsTest, Values) {
    struct Case {
        const wxString& constant;
        const char* expected;
    };
    const Case cases[] = {
        {PRODUCT_NAME, "Quorvane"},
        {PRODUCT_SHORT_NAME, "QVN"},
        {VERSION_TEXT, "ver. R05.04"},
        {WINDIR_VARIABLE, "windir"},
        {WORK_DIR, "C:\\QVN"},
        {EXECUTION_LIST_FILE, "QVN_execution_list.xml"},
        {EXECUTION_HISTORY_FILE, "QVN_execution_history.txt"},
        {INSTALL_LIST_FILE, "QVN_install_list.xml"},
        {RUNONCE_KEY_USER, "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
        {RUNONCE_KEY_MACHINE, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
        {UNINSTALL_KEY, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
        {OUT_OF_MEMORY_MESSAGE, "Out of memory error"},
        {VALUE_GLUE_MARKER, "%"},
        {CommonConstants::PRODUCT_NAME, "Quorvane"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.constant.utf8_string(), c.expected);
    }
}

TEST(CommonConstantsTest, DeploymentSettingsHaveDefaults) {
    // CTest starts the tests without the two variables.
    if (getenv("QVN_COMPANY_NAME") == nullptr) {
        EXPECT_EQ(COMPANY_NAME, CommonConstants::DEFAULT_COMPANY_NAME);
    }
    if (getenv("QVN_COPYRIGHT_TEXT") == nullptr) {
        EXPECT_EQ(COPYRIGHT_TEXT, CommonConstants::DEFAULT_COPYRIGHT_TEXT);
    }
    EXPECT_FALSE(COMPANY_NAME.empty());
    EXPECT_FALSE(COPYRIGHT_TEXT.empty());
}

TEST(QvnExceptionTest, BaseHandlerReceivesEveryKindWithItsMessage) {
    const wxString message = wxString::FromUTF8("Could not open file : 'C:\\x.xml'\nsecond line \xc3\xa9");
    int caught = 0;
    try {
        throw qvnXmlIoException(message);
    } catch (const qvnException& e) {
        EXPECT_EQ(e.GetMessage(), message);
        ++caught;
    }
    try {
        throw qvnNotValidXmlException(message);
    } catch (const qvnException& e) {
        EXPECT_EQ(e.GetMessage(), message);
        ++caught;
    }
    try {
        throw qvnException(message);
    } catch (const qvnXmlIoException&) {
        ADD_FAILURE() << "a plain qvnException is not a file error";
    } catch (const qvnException& e) {
        EXPECT_EQ(e.GetMessage(), message);
        ++caught;
    }
    EXPECT_EQ(caught, 3);
    // The message is a copy, not a reference to the caller's text.
    wxString text = wxS("first");
    qvnException copy(text);
    text = wxS("changed");
    EXPECT_EQ(copy.GetMessage(), wxS("first"));
}

TEST(StatusTypeTest, SixValuesComparedCaseSensitively) {
    for (const char* value : {"pending", "skip", "active", "success", "failed", "skipped"}) {
        EXPECT_TRUE(Status_Type::IsStatus(wxString::FromUTF8(value))) << value;
    }
    for (const char* value : {"Pending", "SKIP", "Active ", " success", "fail", "", "skipped\n"}) {
        EXPECT_FALSE(Status_Type::IsStatus(wxString::FromUTF8(value))) << value;
    }
    EXPECT_EQ(wxString(Status_Type::PENDING), wxS("pending"));
    EXPECT_EQ(wxString(Status_Type::SKIPPED), wxS("skipped"));
}
