// The Trivault stand-in against the real groups of the test process (and, as
// root, of a child process given chosen supplementary groups).
#include "trivault.h"

#include "simwin/machine.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
#include <string>
#include <vector>

namespace {

std::u16string utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

struct Answer {
    int32_t member;
    int32_t status;
};

Answer ask(const std::u16string& group, const std::u16string& domain = u"") {
    int32_t status = -1;
    const int32_t member = zar_Trivault_IsProcessUserInGroupW(group.c_str(), domain.c_str(), &status);
    return {member, status};
}

std::string nameOf(gid_t gid) {
    const group* g = getgrgid(gid);
    return g ? g->gr_name : "";
}

std::vector<gid_t> supplementaryGroups() {
    std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)));
    groups.resize(static_cast<size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
    return groups;
}

bool isMember(gid_t gid) {
    if (gid == getegid()) return true;
    for (const gid_t g : supplementaryGroups()) {
        if (g == gid) return true;
    }
    return false;
}

// A group of the host that the process is not in, or "" when there is none.
std::string foreignGroup() {
    std::string name;
    setgrent();
    while (const group* g = getgrent()) {
        if (!isMember(g->gr_gid)) {
            name = g->gr_name;
            break;
        }
    }
    endgrent();
    return name;
}

TEST(Trivault, PrimaryGroupIsMemberInAnyLetterCase) {
    const std::string primary = nameOf(getegid());
    ASSERT_FALSE(primary.empty());
    std::string upper = primary;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& name : {primary, upper}) {
        const Answer a = ask(utf16(name));
        EXPECT_EQ(a.member, 1) << name;
        EXPECT_EQ(a.status, 0) << name;
    }
}

TEST(Trivault, EverySupplementaryGroupIsMember) {
    for (const gid_t gid : supplementaryGroups()) {
        EXPECT_EQ(ask(utf16(nameOf(gid))).member, 1) << nameOf(gid);
    }
}

TEST(Trivault, GroupsTheUserIsNotInAreNotMembers) {
    EXPECT_EQ(ask(u"no-such-group-qvn").member, 0);
    EXPECT_EQ(ask(u"no-such-group-qvn").status, 0);
    const std::string other = foreignGroup();
    if (!other.empty()) {
        EXPECT_EQ(ask(utf16(other)).member, 0) << other;
    }
    // A group name is compared whole, never as a prefix.
    const std::string primary = nameOf(getegid());
    EXPECT_EQ(ask(utf16(primary.substr(0, primary.size() - 1))).member, 0);
    EXPECT_EQ(ask(utf16(primary + "x")).member, 0);
}

TEST(Trivault, TheMachinesOwnDomainsAndAForeignOne) {
    simwin::testing::TempMachine machine;
    simwin::setSetting("computer_name", "LAB-PC7");
    const std::u16string primary = utf16(nameOf(getegid()));
    for (const std::u16string& own : {std::u16string(), std::u16string(u"."), std::u16string(u"lab-pc7")}) {
        EXPECT_EQ(ask(primary, own).member, 1);
        EXPECT_EQ(ask(primary, own).status, 0);
    }
    const Answer foreign = ask(primary, u"CORP-DOMAIN-QVN");
    EXPECT_EQ(foreign.member, 0);
    EXPECT_EQ(foreign.status, 1355);
}

TEST(Trivault, NullAndMalformedTextsAreRefused) {
    int32_t status = -1;
    EXPECT_EQ(zar_Trivault_IsProcessUserInGroupW(nullptr, u"", &status), 0);
    EXPECT_EQ(status, 87);
    EXPECT_EQ(zar_Trivault_IsProcessUserInGroupW(u"root", nullptr, &status), 0);
    EXPECT_EQ(ask(u"").status, 87);
    // A broken surrogate pair names no group.
    const std::u16string primary16 = utf16(nameOf(getegid()));
    const std::u16string broken = primary16 + char16_t(0xD800);
    EXPECT_EQ(ask(broken).member, 0);
    // The status pointer is optional.
    const std::u16string primary = utf16(nameOf(getegid()));
    EXPECT_EQ(zar_Trivault_IsProcessUserInGroupW(primary.c_str(), u"", nullptr), 1);
}

// As root, a child process takes two chosen supplementary groups: exactly
// those (and its primary group) answer as memberships.
TEST(Trivault, ChosenSupplementaryGroupsOfAChildProcess) {
    if (geteuid() != 0) GTEST_SKIP() << "setting supplementary groups needs root";
    std::vector<gid_t> chosen;
    std::string outside;
    setgrent();
    while (const group* g = getgrent()) {
        if (g->gr_gid == getegid()) continue;
        if (chosen.size() < 2) {
            chosen.push_back(g->gr_gid);
        } else if (outside.empty()) {
            outside = g->gr_name;
        }
    }
    endgrent();
    ASSERT_EQ(chosen.size(), 2u);
    ASSERT_FALSE(outside.empty());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        if (setgroups(chosen.size(), chosen.data()) != 0) _exit(100);
        for (const gid_t gid : chosen) failures += ask(utf16(nameOf(gid))).member == 1 ? 0 : 1;
        failures += ask(utf16(nameOf(getegid()))).member == 1 ? 0 : 1;
        failures += ask(utf16(outside)).member == 0 ? 0 : 1;
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "wrong answers in the child (100: setgroups failed)";
}

}  // namespace
