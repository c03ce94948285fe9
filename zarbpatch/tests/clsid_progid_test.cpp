// ProgIDFromCLSIDString against classes registered on a simulated machine.
#include "clsid_progid.h"

#include "simwin/com.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

namespace {

using namespace zarbpatch;

TEST(ProgIDFromCLSIDString, RegisteredClassesOnly) {
    simwin::testing::TempMachine m;
    simwin::ComClassRegistration r;
    r.progId = "MediaPlayer.MediaPlayer.1";
    r.clsid = "{22D6F312-B0F6-11D0-94AB-0080C74C7E95}";
    ASSERT_EQ(simwin::registerComClass(r, nullptr), 0u);
    EXPECT_EQ(ProgIDFromCLSIDString("{22D6F312-B0F6-11D0-94AB-0080C74C7E95}"), "MediaPlayer.MediaPlayer.1");
    EXPECT_EQ(ProgIDFromCLSIDString("{22d6f312-b0f6-11d0-94ab-0080c74c7e95}"), "MediaPlayer.MediaPlayer.1");
    EXPECT_EQ(ProgIDFromCLSIDString("22D6F312-B0F6-11D0-94AB-0080C74C7E95"), "") << "without braces";
    EXPECT_EQ(ProgIDFromCLSIDString("{6BF52A52-394A-11D3-B153-00C04F79FAA6}"), "") << "not registered";
    EXPECT_EQ(ProgIDFromCLSIDString(""), "");
}

}  // namespace
