// The resources are the files in fixtures/ that CMakeLists.txt embeds into
// this test program.
#include "simwin/resources.h"

#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace simwin;

std::string fixture(const std::string& name) {
    std::ifstream in(simwin::testing::sourceDir() + "/simwin/tests/fixtures/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string content(HRSRC res) {
    const HGLOBAL mem = loadResource(res);
    const void* p = lockResource(mem);
    if (!p) return "<null>";
    return std::string(static_cast<const char*>(p), sizeofResource(res));
}

TEST(Resources, FoundByNumberWithTheBytesOfTheFile) {
    const HRSRC res = findResourceEx(256, 7, 1033);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(sizeofResource(res), fixture("resource_en.txt").size());
    EXPECT_EQ(content(res), fixture("resource_en.txt"));
    EXPECT_EQ(content(findResourceEx(256, 7, 1031)), fixture("resource_de.txt"));
    EXPECT_EQ(findResourceEx(256, 7, 1036), nullptr) << "no French one";
    EXPECT_EQ(findResourceEx(256, 8, 1033), nullptr);
    EXPECT_EQ(findResourceEx(257, 7, 1033), nullptr);
}

TEST(Resources, FindResourceTakesAnyLanguage) {
    EXPECT_EQ(content(findResource(7, 256)), fixture("resource_en.txt"));
    EXPECT_EQ(findResource(7, 256), findResourceEx(256, 7, 0));
    EXPECT_EQ(content(findResource("Agreement", "TEXT")), fixture("agreement.txt"));
}

TEST(Resources, TextNamesIgnoreCaseAndHashNumbersAreNumbers) {
    EXPECT_NE(findResource("agreement", "text"), nullptr);
    EXPECT_NE(findResource("AGREEMENT", "Text"), nullptr);
    EXPECT_EQ(findResource("Agreement2", "TEXT"), nullptr);
    EXPECT_EQ(findResource("#7", "#256"), findResource(7, 256));
    EXPECT_EQ(findResource("7", 256), nullptr) << "a text name is not a number";
}

TEST(Resources, EmptyResourceHasSizeZero) {
    const HRSRC res = findResourceEx(10, "empty", 1033);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(sizeofResource(res), 0u);
    EXPECT_NE(lockResource(loadResource(res)), nullptr);
}

TEST(Resources, MissingResourcesGiveNullAllTheWayDown) {
    const HRSRC res = findResource("nothing", 99);
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(loadResource(res), nullptr);
    EXPECT_EQ(sizeofResource(res), 0u);
    EXPECT_EQ(lockResource(nullptr), nullptr);
}

TEST(Resources, EachStepCanBeMadeToFailOnce) {
    failNextResourceStep(ResourceStep::Find);
    EXPECT_EQ(findResource(7, 256), nullptr);
    const HRSRC res = findResource(7, 256);
    ASSERT_NE(res, nullptr) << "only the next call fails";

    failNextResourceStep(ResourceStep::Load);
    EXPECT_EQ(loadResource(res), nullptr);
    EXPECT_EQ(loadResource(res), res);

    failNextResourceStep(ResourceStep::Size);
    EXPECT_EQ(sizeofResource(res), 0u);
    EXPECT_EQ(sizeofResource(res), fixture("resource_en.txt").size());

    failNextResourceStep(ResourceStep::Lock);
    EXPECT_EQ(lockResource(loadResource(res)), nullptr);
    EXPECT_NE(lockResource(loadResource(res)), nullptr);
}

}  // namespace
