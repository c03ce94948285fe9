// DetectProduct over every product identifier, with counting fake detectors
// installed in place of the machine's: the answers, which detectors run and
// how often, the service-pack matches and the log lines.
#include "product_detection.h"
#include "counting_detectors.h"
#include "detection_fixture.h"
#include "zarbpatch_error.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

namespace {

using namespace zarbpatch;
using test_support::CountingDetectors;

// An AffectedProduct element with its ServicePackID children.
XmlNode affected(const std::string& productId, const std::vector<std::string>& servicePacks = {}) {
    static std::vector<std::unique_ptr<XmlDocument>> documents;  // alive as long as the test binary
    documents.push_back(std::make_unique<XmlDocument>());
    std::string xml = "<Patch><AffectedProduct ProductID=\"" + productId + "\">";
    for (const auto& id : servicePacks) xml += "<AffectedServicePack ServicePackID=\"" + id + "\"/>";
    EXPECT_TRUE(documents.back()->loadXML(xml + "</AffectedProduct></Patch>"));
    return documents.back()->selectSingleNode("//AffectedProduct");
}

ProductStatus detect(const std::string& productId, const std::vector<std::string>& servicePacks = {}) {
    return DetectProduct(affected(productId, servicePacks));
}

using DetectProductTest = test_support::DetectionTest;

// The identifiers whose answer is fixed, written out as the table lists them.
const std::vector<std::pair<int, int>> kNoTest = {
    {-9, -9},   {0, 18},    {20, 20},   {22, 23},   {32, 35},   {37, 46},   {54, 54},   {59, 59},
    {65, 66},   {68, 69},   {71, 71},   {73, 79},   {84, 84},   {86, 92},   {96, 99},   {102, 117},
    {120, 123}, {125, 128}, {131, 142}, {149, 150}, {153, 154}, {157, 157}, {167, 169}, {174, 175},
    {182, 182}, {184, 184}, {186, 186}, {188, 195}, {197, 197}};
const std::vector<int> kNotApplicable = {47, 49, 50, 60, 67, 70};
const std::vector<int> kNotSupported = {24,  25,  26,  27,  28,  55,  143, 144, 145, 147, 148,
                                        151, 152, 170, 171, 172, 173, 176, 177, 178, 180, 181};

TEST_F(DetectProductTest, FixedAnswersRunNoDetector) {
    std::map<int, ProductStatus> expected;
    for (const auto& [from, to] : kNoTest) {
        for (int id = from; id <= to; ++id) expected[id] = -1;
    }
    for (int id : kNotApplicable) expected[id] = 0;
    for (int id : kNotSupported) expected[id] = 2;
    ASSERT_EQ(expected.size(), 225u - 76u) << "the identifiers with a test are the other 76";
    for (const auto& [id, answer] : expected) {
        CountingDetectors d;
        EXPECT_EQ(detect(std::to_string(id)), answer) << id;
        EXPECT_EQ(d.total(), 0) << id;
    }
}

TEST_F(DetectProductTest, EveryOtherIdentifierRunsADetector) {
    std::set<int> fixed;
    for (const auto& [from, to] : kNoTest) {
        for (int id = from; id <= to; ++id) fixed.insert(id);
    }
    fixed.insert(kNotApplicable.begin(), kNotApplicable.end());
    fixed.insert(kNotSupported.begin(), kNotSupported.end());
    int tested = 0;
    for (int id = -23; id <= 201; ++id) {
        if (fixed.count(id)) continue;
        CountingDetectors d;
        const ProductStatus answer = detect(std::to_string(id), {"1"});
        EXPECT_GT(d.total(), 0) << id;
        EXPECT_TRUE(answer == -1 || answer == 0) << id << " on a machine where nothing answers yes: " << answer;
        ++tested;
    }
    EXPECT_EQ(tested, 76);
}

TEST_F(DetectProductTest, IdentifiersOutsideTheTable) {
    for (const char* id : {"-24", "202", "32767", "-32768", "40000", "-40000", "99999999999", "1e10"}) {
        CountingDetectors d;
        EXPECT_EQ(detect(id), -1) << id;
        EXPECT_EQ(d.total(), 0) << id;
    }
    CountingDetectors d;
    d.yes = {"HasJview"};
    EXPECT_EQ(detect(" 72 "), 1) << "read as a number";
    EXPECT_EQ(detect("71.6"), 1) << "made a whole number";
    EXPECT_EQ(detect("47.0"), 0);
}

TEST_F(DetectProductTest, AProductIdThatIsMissingOrNoNumberRaises) {
    CountingDetectors d;
    const std::pair<std::string, long> cases[] = {
        {"abc", kErrTypeMismatch}, {"", kErrTypeMismatch}, {"&amp;H10", kErrTypeMismatch}, {"1e", kErrTypeMismatch}};
    for (const auto& [text, number] : cases) {
        try {
            detect(text);
            ADD_FAILURE() << text;
        } catch (const ZarbPatchError& e) {
            EXPECT_EQ(e.number(), number) << text;
        }
    }
    XmlDocument doc;
    ASSERT_TRUE(doc.loadXML("<AffectedProduct/>"));
    try {
        DetectProduct(doc.documentElement());
        ADD_FAILURE() << "no ProductID";
    } catch (const ZarbPatchError& e) {
        EXPECT_EQ(e.number(), kErrObjectNotSet);
    }
}

// One row of the table: the machine the fake stands for, the answer, and
// how often each detector ran.
struct Row {
    const char* name;
    int id;
    std::function<void(CountingDetectors&)> machine;
    std::vector<std::string> servicePacks;
    ProductStatus answer;
    std::map<std::string, int> calls;
};

void check(const Row& row) {
    SCOPED_TRACE(row.name);
    CountingDetectors d;
    if (row.machine) row.machine(d);
    EXPECT_EQ(detect(std::to_string(row.id), row.servicePacks), row.answer);
    EXPECT_EQ(d.calls, row.calls);
}

TEST_F(DetectProductTest, VersionRows) {
    const Row rows[] = {
        {"dotnet2", -23, [](auto& d) { d.dotNet = "2.0.50727.42"; }, {}, 1, {{"GetDotNetVersion", 1}}},
        {"dotnet2Older", -23, [](auto& d) { d.dotNet = "2.0.50727.41"; }, {}, 0, {{"GetDotNetVersion", 1}}},
        {"noDotnet", -23, nullptr, {}, 0, {{"GetDotNetVersion", 1}}},
        {"jscript56", -22, [](auto& d) { d.jscript = "5.6.0.8820"; }, {}, 1, {{"GetJScriptVersion", 1}}},
        {"jscript56Short", -22, [](auto& d) { d.jscript = "5.6"; }, {}, 1, {{"GetJScriptVersion", 1}}},
        {"jscript55", -21, [](auto& d) { d.jscript = "5.5.0.5207"; }, {}, 1, {{"GetJScriptVersion", 1}}},
        {"jscript51Not55", -21, [](auto& d) { d.jscript = "5.1.0.5010"; }, {}, 0, {{"GetJScriptVersion", 1}}},
        {"jscript51", -20, [](auto& d) { d.jscript = "5.1.0.5010"; }, {}, 1, {{"GetJScriptVersion", 1}}},
        {"sav", -18, [](auto& d) { d.sav = "10.0.2.2020"; }, {}, 1, {{"SAVVersionDetect", 1}}},
        {"savOther", -18, [](auto& d) { d.sav = "10.0.2.2021"; }, {}, 0, {{"SAVVersionDetect", 1}}},
        {"sav10", -17, [](auto& d) { d.sav = "10.1.0.394"; }, {}, 1, {{"SAVVersionDetect", 1}}},
        {"sav9", -17, [](auto& d) { d.sav = "9.0.0.338"; }, {}, 0, {{"SAVVersionDetect", 1}}},
        {"outlook11", -14, [](auto& d) { d.outlook = "11.0.5608.5606"; }, {}, 1, {{"GetOutlookVersion", 1}}},
        {"outlook10", -14, [](auto& d) { d.outlook = "10.0.2627.1"; }, {}, 0, {{"GetOutlookVersion", 1}}},
        {"dotnet11sp1", -13, [](auto& d) { d.dotNet = "1.1.4322.2032"; }, {}, 1, {{"GetDotNetVersion", 1}}},
        {"dotnet11", -12, [](auto& d) { d.dotNet = "1.1.4322.573"; }, {}, 1, {{"GetDotNetVersion", 1}}},
        {"dotnet11Not573", -12, [](auto& d) { d.dotNet = "1.1.4322.5730"; }, {}, 0, {{"GetDotNetVersion", 1}}},
        {"dotnet10sp3", -11, [](auto& d) { d.dotNet = "1.0.3705.6018"; }, {}, 1, {{"GetDotNetVersion", 1}}},
        {"dotnet10Range", -10, [](auto& d) { d.dotNet = "1.0.3705.288"; }, {}, 1, {{"GetDotNetVersion", 1}}},
        {"dotnet10Above", -10, [](auto& d) { d.dotNet = "1.0.3705.6018"; }, {}, 0, {{"GetDotNetVersion", 1}}},
        {"dotnet10Below", -10, [](auto& d) { d.dotNet = "1.0.3705.209"; }, {}, 0, {{"GetDotNetVersion", 1}}},
        {"mediaPlayer10", -4, [](auto& d) { d.mediaPlayer = "10.0.0.3646"; }, {}, 1, {{"GetMediaPlayerVersion", 1}}},
        {"ie50", 48, [](auto& d) { d.ie = "5.00.3700.1000"; }, {}, 1, {{"GetIEVersion", 1}}},
        {"ie55", 51, [](auto& d) { d.ie = "5.50.4807.2300"; }, {}, 1, {{"GetIEVersion", 1}}},
        {"ie55Not50", 48, [](auto& d) { d.ie = "5.50.4807.2300"; }, {}, 0, {{"GetIEVersion", 1}}},
        {"office9NotBy10", 93, [](auto& d) { d.office = "9"; }, {}, 0, {{"GetOfficeVersion", 1}}},
        {"office10", 93, [](auto& d) { d.office = "10"; }, {}, 1, {{"GetOfficeVersion", 1}}},
        {"office11", 198, [](auto& d) { d.office = "11"; }, {}, 1, {{"GetOfficeVersion", 1}}},
        {"outlook2002", 95, [](auto& d) { d.outlook = "10.0.2627.1"; }, {}, 1, {{"GetOutlookVersion", 1}}},
        {"outlook1Char", 95, [](auto& d) { d.outlook = "1"; }, {}, 0, {{"GetOutlookVersion", 1}}},
    };
    for (const auto& row : rows) check(row);
}

TEST_F(DetectProductTest, YesOrNoRows) {
    const std::pair<int, const char*> rows[] = {
        {-19, "HasFlash6"},
        {-15, "HasWindowsMessenger4"},
        {-8, "HasMessenger6"},
        {-7, "HasMessenger5"},
        {21, "HasExcel10"},
        {30, "HasFp4awel"},
        {31, "HasFrontPage10"},
        {36, "HasFp5awel"},
        {72, "HasJview"},
        {80, "HasMsxml2"},
        {81, "HasMsxml3"},
        {82, "HasMsxml4"},
        {83, "HasMsxml6"},
        {100, "HasOutlookExpress55"},
        {101, "HasOutlookExpress6"},
        {118, "HasPublisher9"},
        {119, "HasPublisher10"},
        {124, "HasPublisher10"},
        {155, "HasMediaPlayer64"},
        {187, "HasWord10"},
        {199, "HasWord11"},
        {200, "HasPublisher11"},
        {201, "HasFrontPage11"},
    };
    for (const auto& [id, detector] : rows) {
        for (const bool present : {false, true}) {
            CountingDetectors d;
            if (present) d.yes = {detector};
            EXPECT_EQ(detect(std::to_string(id)), present ? 1 : 0) << id;
            EXPECT_EQ(d.calls, (std::map<std::string, int>{{detector, 1}})) << id;
        }
    }
}

TEST_F(DetectProductTest, DirectXRows) {
    const std::string dx9c = "DirectX 9.0c (4.09.0000.0904)";
    const std::string dx81 = "DirectX 8.1 (4.08.0001.0881)";
    const std::map<std::string, int> dxOnly = {{"DirectXVersion", 1}};
    const Row rows[] = {
        {"noReport", -3, [](auto& d) { d.directX = "0"; }, {}, -1, dxOnly},
        {"noLine", -3, [](auto& d) { d.directX = ""; }, {}, -1, dxOnly},
        {"nineShort", -3, [](auto& d) { d.directX = "DirectX 9"; }, {}, -1, dxOnly},
        {"nine", -3, [&](auto& d) { d.directX = dx9c; }, {}, 1, dxOnly},
        {"nineNotSeven", -1, [&](auto& d) { d.directX = dx9c; }, {}, 0, dxOnly},
        {"seven", -1, [](auto& d) { d.directX = "DirectX 7.0a (4.07.0000.0716)"; }, {}, 1, dxOnly},
        {"eightOne", -6, [&](auto& d) { d.directX = dx81; }, {}, 1, dxOnly},
        {"eightOneNotEight", -5, [&](auto& d) { d.directX = dx81; }, {}, 0, dxOnly},
        {"eight", -5, [](auto& d) { d.directX = "DirectX 8.0 (4.08.0000.0400)"; }, {}, 1, dxOnly},
        {"eightTwoExactlyTen", -16, [](auto& d) { d.directX = "DirectX 8.2"; }, {}, 1, dxOnly},
        {"tenCharacters", -16, [](auto& d) { d.directX = "DirectX 8."; }, {}, 0, dxOnly},
        {"xpSp1",
         -2,
         [&](auto& d) {
             d.directX = dx81;
             d.servicePackNumber = 1;
         },
         {},
         1,
         {{"DirectXVersion", 1}, {"GetOS", 1}, {"GetServicePackNumber", 1}}},
        // Every condition of the row runs, whatever the first gives.
        {"notXp",
         -2,
         [&](auto& d) {
             d.directX = dx81;
             d.os = "Windows 2000";
             d.servicePackNumber = 1;
         },
         {},
         0,
         {{"DirectXVersion", 1}, {"GetOS", 1}, {"GetServicePackNumber", 1}}},
        {"xpSp2",
         -2,
         [&](auto& d) {
             d.directX = dx81;
             d.servicePackNumber = 2;
         },
         {},
         0,
         {{"DirectXVersion", 1}, {"GetOS", 1}, {"GetServicePackNumber", 1}}},
        {"notEightOne",
         -2,
         [&](auto& d) {
             d.directX = dx9c;
             d.servicePackNumber = 1;
         },
         {},
         0,
         {{"DirectXVersion", 1}, {"GetOS", 1}, {"GetServicePackNumber", 1}}},
        {"noReportOnXp",
         -2,
         [](auto& d) {
             d.directX = "0";
             d.servicePackNumber = 1;
         },
         {},
         -1,
         dxOnly},
    };
    for (const auto& row : rows) check(row);
}

TEST_F(DetectProductTest, ServicePackMatchesAreNumericAndAskTheSourceForEveryChild) {
    auto excel9 = [](auto& d) {
        d.yes = {"HasExcel9"};
        d.office2000Id = 72;
    };
    const Row rows[] = {
        {"match", 19, excel9, {"71", "72", "73"}, 1, {{"HasExcel9", 1}, {"GetOffice2000ServicePackID", 3}}},
        {"leadingZero", 19, excel9, {"072"}, 1, {{"HasExcel9", 1}, {"GetOffice2000ServicePackID", 1}}},
        {"fraction", 19, excel9, {"72.0"}, 1, {{"HasExcel9", 1}, {"GetOffice2000ServicePackID", 1}}},
        {"matchNotUndone", 19, excel9, {"72", "5", "9"}, 1, {{"HasExcel9", 1}, {"GetOffice2000ServicePackID", 3}}},
        {"noMatch", 19, excel9, {"5", "9"}, 0, {{"HasExcel9", 1}, {"GetOffice2000ServicePackID", 2}}},
        {"noChildren", 19, excel9, {}, 0, {{"HasExcel9", 1}}},
        {"noExcel", 19, [](auto& d) { d.office2000Id = 72; }, {"72"}, 0, {{"HasExcel9", 1}}},
        {"frontPage9",
         29,
         [](auto& d) {
             d.yes = {"HasFrontPage9"};
             d.office2000Id = 3;
         },
         {"3"},
         1,
         {{"HasFrontPage9", 1}, {"GetOffice2000ServicePackID", 1}}},
        {"word9",
         185,
         [](auto& d) {
             d.yes = {"HasWord9"};
             d.office2000Id = 3;
         },
         {"3"},
         1,
         {{"HasWord9", 1}, {"GetOffice2000ServicePackID", 1}}},
        {"office2000",
         85,
         [](auto& d) {
             d.office = "9";
             d.office2000Id = 4;
         },
         {"4", "4"},
         1,
         {{"GetOfficeVersion", 1}, {"GetOffice2000ServicePackID", 2}}},
        {"outlook2000",
         94,
         [](auto& d) {
             d.outlook = "9.0.0.6627";
             d.office2000Id = 4;
         },
         {"4"},
         1,
         {{"GetOutlookVersion", 1}, {"GetOffice2000ServicePackID", 1}}},
        {"iis50",
         56,
         [](auto& d) {
             d.iis = "5.0.2195.6620";
             d.servicePackId = 9;
         },
         {"9"},
         1,
         {{"GetIISVersion", 1}, {"GetServicePackID", 1}}},
        {"iis51",
         57,
         [](auto& d) {
             d.iis = "5.1.2600.2180";
             d.servicePackId = 9;
         },
         {"8", "9"},
         1,
         {{"GetIISVersion", 1}, {"GetServicePackID", 2}}},
        {"iis60NotIis51", 57, [](auto& d) { d.iis = "6.0.3790.0"; }, {"9"}, 0, {{"GetIISVersion", 1}}},
        {"iis60", 58, [](auto& d) { d.iis = "6.0.3790.0"; }, {"0"}, 1, {{"GetIISVersion", 1}, {"GetServicePackID", 1}}},
        {"mdac25",
         61,
         [](auto& d) {
             d.mdac = "2.53.6200.0";
             d.mdacId = 12;
         },
         {"12"},
         1,
         {{"GetMDACVersion", 1}, {"GetMDACServicePackID", 1}}},
        {"mdac26",
         62,
         [](auto& d) {
             d.mdac = "2.62.7926.0";
             d.mdacId = 12;
         },
         {"12"},
         1,
         {{"GetMDACVersion", 1}, {"GetMDACServicePackID", 1}}},
        {"mdac27",
         63,
         [](auto& d) {
             d.mdac = "2.70.7713.0";
             d.mdacId = 12;
         },
         {"11"},
         0,
         {{"GetMDACVersion", 1}, {"GetMDACServicePackID", 1}}},
        {"mdac28",
         64,
         [](auto& d) {
             d.mdac = "2.81.1117.0";
             d.mdacId = 12;
         },
         {"12"},
         1,
         {{"GetMDACVersion", 1}, {"GetMDACServicePackID", 1}}},
        {"mdac28Not27", 63, [](auto& d) { d.mdac = "2.81.1117.0"; }, {"12"}, 0, {{"GetMDACVersion", 1}}},
        {"sql2000",
         129,
         [](auto& d) {
             d.sql = "2000.80.760.0";
             d.sqlId = 30;
         },
         {"30"},
         1,
         {{"SQLVerDetect", 1}, {"SQLSPDetect", 1}}},
        {"sql7Not2000", 129, [](auto& d) { d.sql = "7.00.1063"; }, {"30"}, 0, {{"SQLVerDetect", 1}}},
        {"sql7",
         130,
         [](auto& d) {
             d.sql = "7.00.1063";
             d.sqlId = 21;
         },
         {"21"},
         1,
         {{"SQLVerDetect", 1}, {"SQLSPDetect", 1}}},
        {"sqlShort", 130, [](auto& d) { d.sql = "7.00."; }, {"0"}, 0, {{"SQLVerDetect", 1}}},
        {"win2000",
         146,
         [](auto& d) {
             d.os = "Windows 2000";
             d.servicePackId = 4;
         },
         {"4"},
         1,
         {{"GetOS", 1}, {"GetServicePackID", 1}}},
        {"win2003",
         179,
         [](auto& d) {
             d.os = "Windows Server 2003";
             d.servicePackId = 1;
         },
         {"1"},
         1,
         {{"GetOS", 1}, {"GetServicePackID", 1}}},
        {"xp", 183, [](auto& d) { d.servicePackId = 2; }, {"1", "2"}, 1, {{"GetOS", 1}, {"GetServicePackID", 2}}},
        {"xpNot2003", 179, nullptr, {"1"}, 0, {{"GetOS", 1}}},
    };
    for (const auto& row : rows) check(row);
}

TEST_F(DetectProductTest, InternetExplorer6TakesTheTextOfTheServicePack) {
    auto ie6 = [](bool sp1) {
        return [sp1](CountingDetectors& d) {
            d.ie = "6.0.2800.1106";
            if (sp1) d.yes = {"HasIE6SP1"};
        };
    };
    const Row rows[] = {
        {"sp1", 52, ie6(true), {"71", "72"}, 1, {{"GetIEVersion", 1}, {"HasIE6SP1", 1}}},
        // Text, not numbers: 072 is not 72 here.
        {"leadingZero", 52, ie6(true), {"072"}, 0, {{"GetIEVersion", 1}, {"HasIE6SP1", 1}}},
        {"gold", 52, ie6(false), {"71"}, 1, {{"GetIEVersion", 1}, {"HasIE6SP1", 1}}},
        {"goldNotSp1", 52, ie6(false), {"72"}, 0, {{"GetIEVersion", 1}, {"HasIE6SP1", 1}}},
        {"ie55", 52, [](auto& d) { d.ie = "5.50.4807.2300"; }, {"72"}, 0, {{"GetIEVersion", 1}}},
    };
    for (const auto& row : rows) check(row);
}

TEST_F(DetectProductTest, TheInternetExplorerLineIsWrittenWhateverTheAnswer) {
    {
        CountingDetectors d;
        d.ie = "6.0.3790.0";
        d.os = "Windows Server 2003";
        EXPECT_EQ(detect("53", {"231", "232"}), 1);
        EXPECT_EQ(d.calls, (std::map<std::string, int>{{"GetIEVersion", 2}, {"GetOS", 2}}))
            << "once for the line, once for the test";
    }
    {
        CountingDetectors d;
        d.ie = "5.50.4807.2300";  // not 6: the system is asked all the same
        d.os = "Windows Server 2003";
        EXPECT_EQ(detect("53", {"232"}), 0);
        EXPECT_EQ(d.calls, (std::map<std::string, int>{{"GetIEVersion", 2}, {"GetOS", 2}}));
    }
    {
        CountingDetectors d;
        d.ie = "6.0.3790.0";
        EXPECT_EQ(detect("53", {"232"}), 0) << "Windows XP";
    }
    EXPECT_EQ(log(),
              "  DetectIE:  6.0.3790.0  OS:Windows Server 2003\r\r\n"
              "  DetectIE:  5.50.4807.2300  OS:Windows Server 2003\r\r\n"
              "  DetectIE:  6.0.3790.0  OS:Windows XP\r\r\n");
}

TEST_F(DetectProductTest, MediaPlayerRowsWriteTheirLineOnEveryCall) {
    const Row rows[] = {
        {"win2000",
         156,
         [](auto& d) {
             d.os = "Windows 2000";
             d.yes = {"HasMediaPlayer64"};
         },
         {},
         1,
         {{"GetMediaPlayerVersion", 1}, {"GetOS", 1}, {"HasMediaPlayer64", 1}}},
        // Both conditions run, whatever the first gives.
        {"xpNot2000",
         156,
         [](auto& d) { d.yes = {"HasMediaPlayer64"}; },
         {},
         0,
         {{"GetMediaPlayerVersion", 1}, {"GetOS", 1}, {"HasMediaPlayer64", 1}}},
        {"server2003",
         158,
         [](auto& d) {
             d.os = "Windows Server 2003";
             d.yes = {"HasMediaPlayer64"};
         },
         {},
         1,
         {{"GetMediaPlayerVersion", 1}, {"GetOS", 1}, {"HasMediaPlayer64", 1}}},
        {"xpWithout64", 159, nullptr, {}, 0, {{"GetMediaPlayerVersion", 1}, {"GetOS", 1}, {"HasMediaPlayer64", 1}}},
        {"seven", 160, [](auto& d) { d.mediaPlayer = "7.00.00.1956"; }, {}, 1, {{"GetMediaPlayerVersion", 2}}},
        {"sevenOne", 161, [](auto& d) { d.mediaPlayer = "7.10.00.3059"; }, {}, 1, {{"GetMediaPlayerVersion", 2}}},
        {"nine", 162, [](auto& d) { d.mediaPlayer = "9.0.0.3250"; }, {}, 1, {{"GetMediaPlayerVersion", 2}}},
        {"nine165", 165, [](auto& d) { d.mediaPlayer = "9.0.0.3250"; }, {}, 1, {{"GetMediaPlayerVersion", 2}}},
        {"eight", 166, [](auto& d) { d.mediaPlayer = "8.00.00.4477"; }, {}, 1, {{"GetMediaPlayerVersion", 2}}},
        {"none", 163, nullptr, {}, 0, {{"GetMediaPlayerVersion", 2}}},
    };
    for (const auto& row : rows) check(row);
    {
        CountingDetectors d;
        EXPECT_EQ(detect("157"), -1);  // between them, with no test and no line
        EXPECT_EQ(detect("155"), 0);   // Media Player 6.4 alone: no line either
    }
    const std::string line = "  MediaPlayer Ver: ";
    EXPECT_EQ(log(), line + "\r\r\n" + line + "\r\r\n" + line + "\r\r\n" + line + "\r\r\n" + line +
                         "7.00.00.1956\r\r\n" + line + "7.10.00.3059\r\r\n" + line + "9.0.0.3250\r\r\n" + line +
                         "9.0.0.3250\r\r\n" + line + "8.00.00.4477\r\r\n" + line + "\r\r\n");
}

TEST_F(DetectProductTest, WindowsServer2003WithOutlookExpress6RunsBoth) {
    const Row rows[] = {
        {"both",
         196,
         [](auto& d) {
             d.os = "Windows Server 2003";
             d.yes = {"HasOutlookExpress6"};
         },
         {},
         1,
         {{"GetOS", 1}, {"HasOutlookExpress6", 1}}},
        {"xp", 196, [](auto& d) { d.yes = {"HasOutlookExpress6"}; }, {}, 0, {{"GetOS", 1}, {"HasOutlookExpress6", 1}}},
        {"noOe6", 196, [](auto& d) { d.os = "Windows Server 2003"; }, {}, 0, {{"GetOS", 1}, {"HasOutlookExpress6", 1}}},
    };
    for (const auto& row : rows) check(row);
}

TEST_F(DetectProductTest, FailuresGoToTheCaller) {
    {
        CountingDetectors d;
        d.failing = "HasJview";
        EXPECT_THROW(detect("72"), ZarbPatchError);
    }
    CountingDetectors d;
    d.yes = {"HasExcel9"};
    for (const auto& [children, number] :
         std::vector<std::pair<std::string, long>>{{"<AffectedServicePack/>", kErrObjectNotSet},
                                                   {"<AffectedServicePack ServicePackID='SP3'/>", kErrTypeMismatch}}) {
        XmlDocument doc;
        ASSERT_TRUE(doc.loadXML("<AffectedProduct ProductID='19'>" + children + "</AffectedProduct>"));
        try {
            DetectProduct(doc.documentElement());
            ADD_FAILURE() << children;
        } catch (const ZarbPatchError& e) {
            EXPECT_EQ(e.number(), number) << children;
        }
    }
    EXPECT_EQ(d.calls["GetOffice2000ServicePackID"], 0) << "the child is read before its source runs";
}

TEST_F(DetectProductTest, TheMachinesOwnDetectorsAnswerUnlessOthersAreInstalled) {
    EXPECT_EQ(detect("80"), 0) << "no msxml2.dll on a fresh machine";
    machine.writeFile("C:\\Windows\\system32\\msxml2.dll", "MZ");
    EXPECT_EQ(detect("80"), 1);
    {
        CountingDetectors d;
        EXPECT_EQ(detect("80"), 0);
        EXPECT_EQ(d.calls["HasMsxml2"], 1);
    }
    EXPECT_EQ(detect("80"), 1) << "the machine's own again";
}

}  // namespace
