// Trivault stand-in: the process's user's groups are its effective group and
// its supplementary groups, looked up by name in the host's group database.
#include "trivault.h"

#include "simwin/machine.h"
#include "simwin/text.h"

#include <grp.h>
#include <unistd.h>
#include <cerrno>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kAnswered = 0;
constexpr int32_t kInvalidParameter = 87;
constexpr int32_t kNoSuchDomain = 1355;

std::string toUtf8(const char16_t* text) {
    std::string utf16;
    for (const char16_t* p = text; *p; ++p) {
        utf16 += static_cast<char>(*p & 0xFF);
        utf16 += static_cast<char>(*p >> 8);
    }
    return simwin::utf16leToUtf8(utf16);
}

// The simulated machine itself: no domain, ".", or its computer name.
bool isOwnMachine(const std::string& domain) {
    return domain.empty() || domain == "." || simwin::iequals(domain, simwin::getSetting("computer_name", ""));
}

std::vector<gid_t> processGroups() {
    std::vector<gid_t> groups{getegid()};
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> more(static_cast<size_t>(count));
        const int got = getgroups(count, more.data());
        if (got > 0) groups.insert(groups.end(), more.begin(), more.begin() + got);
    }
    return groups;
}

std::optional<std::string> groupName(gid_t gid) {
    std::vector<char> buffer(1024);
    for (;;) {
        group entry{};
        group* found = nullptr;
        const int rc = getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !found) return std::nullopt;
        return std::string(found->gr_name);
    }
}

int32_t isProcessUserInGroup(const char16_t* group, const char16_t* domain, int32_t& status) {
    if (!group || !domain || !*group) {
        status = kInvalidParameter;
        return 0;
    }
    if (!isOwnMachine(toUtf8(domain))) {
        status = kNoSuchDomain;
        return 0;
    }
    status = kAnswered;
    const std::string wanted = toUtf8(group);
    for (const gid_t gid : processGroups()) {
        const auto name = groupName(gid);
        if (name && simwin::iequals(*name, wanted)) return 1;
    }
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t zar_Trivault_IsProcessUserInGroupW(const char16_t* group,
                                                                                             const char16_t* domain,
                                                                                             int32_t* status) {
    int32_t ignored = 0;
    int32_t& result = status ? *status : ignored;
    try {
        return isProcessUserInGroup(group, domain, result);
    } catch (const std::exception&) {
        result = kInvalidParameter;  // the machine's settings could not be read
        return 0;
    }
}
