// GetServicePackID against the public catalog, with its three messages.
#include "counting_detectors.h"
#include "detection_fixture.h"
#include "numbers.h"
#include "os_detect.h"
#include "zarbpatch_error.h"

#include "simwin/registry.h"

#include <gtest/gtest.h>

namespace {

using namespace zarbpatch;

class ServicePackId : public test_support::DetectionTest {
protected:
    void system(const std::string& version, const std::string& servicePack) {
        test_support::SetWindowsVersion(version, servicePack);
    }
};

TEST_F(ServicePackId, TheCatalogNumberOfThisSystem) {
    catalog({{"Windows XP Service Pack 2", "12"}, {"Windows 2000 Gold", "3"}, {"Windows NT Service Pack 6", "6.9"}});
    system("5.1", "Service Pack 2");
    EXPECT_EQ(GetServicePackID(), 12);
    system("5.0", "");
    EXPECT_EQ(GetServicePackID(), 3) << "no service pack: Gold";
    system("4.0", "Service Pack 6a");
    EXPECT_EQ(GetServicePackID(), 6) << "the 14-character text, the whole part of the number";
    EXPECT_TRUE(window.boxes.empty());
}

TEST_F(ServicePackId, AServicePackTheCatalogDoesNotKnow) {
    catalog({{"Windows XP Service Pack 2", "12"}, {"Windows XP Service Pack 3", "SP3"}});
    system("5.1", "Service Pack 1");
    EXPECT_EQ(GetServicePackID(), 0);
    EXPECT_EQ(GetServicePackID(), 0);
    system("5.1", "Service Pack 3");
    EXPECT_EQ(GetServicePackID(), 0);
    ASSERT_EQ(window.boxes.size(), 3u) << "a message at every call";
    EXPECT_EQ(window.boxes[0].text, "lblNoX:Object variable or With block variable not set Windows XP Service Pack 1");
    EXPECT_EQ(window.boxes[0].title, "ZARBDST");
    EXPECT_EQ(window.boxes[0].buttons, MessageBoxButtons::Ok);
    EXPECT_EQ(window.boxes[2].text, "lblNoX:Type mismatch Windows XP Service Pack 3");
}

TEST_F(ServicePackId, ANulInTheServicePackTextEndsIt) {
    catalog({{"Windows XP SP1", "11"}});
    system("5.1", "SP1");  // shorter than 14: NULs follow in the field
    EXPECT_EQ(GetServicePackID(), 11);
    catalog({});
    EXPECT_EQ(GetServicePackID(), 0);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "lblNoX:Object variable or With block variable not set Windows XP SP1");
    EXPECT_EQ(window.boxes[0].text.find('\0'), std::string::npos);
}

TEST_F(ServicePackId, BeforeAnyCatalogIsLoaded) {
    system("5.2", "Service Pack 1");
    EXPECT_EQ(GetServicePackID(), 0);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text,
              "lblNoX:Object variable or With block variable not set Windows Server 2003 Service Pack 1");
}

TEST_F(ServicePackId, EachStepHasItsMessage) {
    catalog({{"Windows XP Service Pack 2", "12"}});
    test_support::CountingDetectors system;
    EXPECT_EQ(GetServicePackID(), 12) << "the system as the installed detectors name it";
    EXPECT_EQ(system.calls, (std::map<std::string, int>{{"GetOS", 1}, {"GetOSServicePack", 1}}));
    system.failing = "GetOS";
    EXPECT_EQ(GetServicePackID(), 0);
    system.failing = "GetOSServicePack";
    EXPECT_EQ(GetServicePackID(), 0);
    ASSERT_EQ(window.boxes.size(), 2u);
    EXPECT_EQ(window.boxes[0].text, "lblGetServicePackID:File not found");
    EXPECT_EQ(window.boxes[1].text, "lblGSPID_GOSSP:File not found");
    for (const auto& box : window.boxes) EXPECT_EQ(box.title, "ZARBDST");
}

TEST(Numbers, ReadAsTheRunTimeLibraryReadsThem) {
    const std::pair<const char*, double> good[] = {{"12", 12},     {" 12 ", 12}, {"-3", -3},    {"+7", 7},
                                                   {"12.7", 12.7}, {".5", 0.5},  {"1e3", 1000}, {"072", 72}};
    for (const auto& [text, value] : good) EXPECT_EQ(ReadNumber(text), value) << text;
    for (const char* bad : {"", " ", "abc", "12abc", "&H10", "0x10", "inf", "nan", "1e", "1..2", "-", "1 2"}) {
        try {
            ReadNumber(bad);
            ADD_FAILURE() << bad;
        } catch (const ZarbPatchError& e) {
            EXPECT_EQ(e.number(), kErrTypeMismatch) << bad;
        }
    }
    EXPECT_EQ(WholePart16(12.7), 12);
    EXPECT_EQ(WholePart16(-0.5), -1);
    EXPECT_EQ(WholePart16(32767.9), 32767);
    EXPECT_THROW(WholePart16(32768), ZarbPatchError);
    EXPECT_THROW(WholePart16(-32769), ZarbPatchError);
}

}  // namespace
