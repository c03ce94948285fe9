// The last word of a windowed program on an error nothing handled: the
// error's own text, whatever was thrown, never "unknown exception" for a
// text the program gave.
#include "simwin/unhandled_error.h"

#include <gtest/gtest.h>

#include <wx/string.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

TEST(UnhandledError, EveryKindOfThrownTextIsReportedWithItsText) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
        std::string text;
    };
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("cannot use the machine database X: full"); },
         "cannot use the machine database X: full"},
        {"wxString", [] { throw wxString::FromUTF8("Cannot resolve environment variable: windir \xc3\xa9"); },
         "Cannot resolve environment variable: windir \xc3\xa9"},
        {"std::string", [] { throw std::string("a text"); }, "a text"},
        {"C string", [] { throw "a C text"; }, "a C text"},
        {"something else", [] { throw 42; }, "an error of a kind the program does not know (no text)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.thrower();
            ADD_FAILURE() << "nothing thrown";
        } catch (...) {
            EXPECT_EQ(simwin::currentExceptionText(), c.text);
            ::testing::internal::CaptureStderr();
            simwin::reportUnhandledError("quorvane");
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "quorvane: unhandled error: " + c.text + "\n");
        }
    }
}

}  // namespace
