// What CTest hands every test: the folder of the programs and the source
// tree (fixtures, example scripts). Both have to arrive even when the build
// folder lies outside the source tree, where nothing else finds the sources.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

TEST(CTestEnvironment, NamesTheProgramsAndTheSourceTree) {
    const char* bin = std::getenv("QVN_BIN_DIR");
    if (!bin) GTEST_SKIP() << "not started by CTest: QVN_BIN_DIR is not set";
    const char* source = std::getenv("QVN_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "CTest set QVN_BIN_DIR but not QVN_SOURCE_DIR";
    EXPECT_TRUE(isFile(std::string(bin) + "/simwin")) << "QVN_BIN_DIR=" << bin;
    EXPECT_TRUE(isFile(std::string(source) + "/simwin/include/simwin/machine.h")) << "QVN_SOURCE_DIR=" << source;
}

}  // namespace
