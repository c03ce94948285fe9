// Trivault stand-in: the process's user's groups are its effective group and
// its supplementary groups, looked up by name in the host's group database.
#include "trivault.h"

#include <cerrno>
#include <climits>
#include <grp.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kAnswered = 0;
constexpr int32_t kInvalidParameter = 87;
constexpr int32_t kNoSuchDomain = 1355;

// UTF-16 (zero-terminated) to UTF-8; nothing for a broken surrogate pair.
std::optional<std::string> toUtf8(const char16_t* text) {
    std::string out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (p[1] < 0xDC00 || p[1] > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

bool isOwnMachine(const std::string& domain) {
    if (domain.empty() || domain == ".") return true;
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0) return false;
    const std::string full = host;
    return equalsIgnoringCase(domain, full) || equalsIgnoringCase(domain, full.substr(0, full.find('.')));
}

std::vector<gid_t> processGroups() {
    std::vector<gid_t> groups {getegid()};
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
        group entry {};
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

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t zar_Trivault_IsProcessUserInGroupW(
    const char16_t* group, const char16_t* domain, int32_t* status) {
    int32_t ignored = 0;
    int32_t& result = status ? *status : ignored;
    if (!group || !domain) {
        result = kInvalidParameter;
        return 0;
    }
    const auto groupText = toUtf8(group);
    const auto domainText = toUtf8(domain);
    if (!groupText || !domainText || groupText->empty()) {
        result = kInvalidParameter;
        return 0;
    }
    if (!isOwnMachine(*domainText)) {
        result = kNoSuchDomain;
        return 0;
    }
    result = kAnswered;
    for (const gid_t gid : processGroups()) {
        const auto name = groupName(gid);
        if (name && equalsIgnoringCase(*name, *groupText)) return 1;
    }
    return 0;
}
