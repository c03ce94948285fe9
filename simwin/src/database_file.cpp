// The machine database's files before SQLite sees them: a damaged database
// told from its header and size, a change log left without its database
// moved out of the way.
#include "database_file.h"

#include "simwin/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace simwin::detail {
namespace {

void (*g_beforeSecondLook)(const std::string& file) = nullptr;

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t littleEndian32(const unsigned char* p) {
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
}

bool isPageSize(uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

// Reads up to size bytes from the start of a file; what was read.
std::string readStart(const std::string& path, size_t size) {
    std::string data;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    data.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data.data() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    data.resize(done);
    return data;
}

// The pages a change log holds in its committed frames, as SQLite's own
// recovery reads them (header and frame checksums, salts, up to the last
// commit), and the database size in pages its last commit gives (0: none).
struct LoggedPages {
    std::set<uint32_t> pages;
    uint32_t databasePages = 0;
};

LoggedPages loggedPages(const std::string& walFile, uint32_t pageSize) {
    LoggedPages result;
    std::string text;
    if (!readWholeFile(walFile, &text, nullptr, SIZE_MAX) || text.size() < 32) return result;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const uint32_t magic = bigEndian32(data);
    if ((magic & 0xFFFFFFFEu) != 0x377f0682u || bigEndian32(data + 8) != pageSize) return result;
    const bool bigEndianWords = (magic & 1) != 0;
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    const auto sum = [&](const unsigned char* p, size_t n) {
        for (size_t i = 0; i + 8 <= n; i += 8) {
            s1 += (bigEndianWords ? bigEndian32(p + i) : littleEndian32(p + i)) + s2;
            s2 += (bigEndianWords ? bigEndian32(p + i + 4) : littleEndian32(p + i + 4)) + s1;
        }
    };
    sum(data, 24);
    if (s1 != bigEndian32(data + 24) || s2 != bigEndian32(data + 28)) return result;
    std::set<uint32_t> uncommitted;
    const size_t frameSize = 24 + size_t(pageSize);
    for (size_t at = 32; at + frameSize <= text.size(); at += frameSize) {
        const unsigned char* frame = data + at;
        if (bigEndian32(frame) == 0 || std::memcmp(frame + 8, data + 16, 8) != 0) break;
        sum(frame, 8);
        sum(frame + 24, pageSize);
        if (s1 != bigEndian32(frame + 16) || s2 != bigEndian32(frame + 20)) break;
        uncommitted.insert(bigEndian32(frame));
        if (const uint32_t pages = bigEndian32(frame + 4); pages != 0) {
            result.pages.insert(uncommitted.begin(), uncommitted.end());
            uncommitted.clear();
            result.databasePages = pages;
        }
    }
    return result;
}

}  // namespace

std::string databaseFileDamage(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    const auto size = static_cast<uint64_t>(st.st_size);
    const std::string header = readStart(file, 100);
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());
    if (header.size() < 100) {
        return "it is damaged: at " + std::to_string(size) + " bytes it is shorter than a database header";
    }
    if (std::memcmp(h, "SQLite format 3", 16) != 0) {
        return "it is damaged: its header is not a database's (zeroed or overwritten)";
    }
    const uint32_t rawPageSize = (uint32_t(h[16]) << 8) | h[17];
    const uint32_t pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    if (!isPageSize(pageSize)) return "it is damaged: its header gives no valid page size";
    if (size % pageSize != 0) {
        return "it is damaged: cut short inside a page (" + std::to_string(size) + " bytes, pages of " +
               std::to_string(pageSize) + ")";
    }
    // The header's page count holds only when written with the change
    // counter beside it; otherwise SQLite goes by the file's size.
    const uint32_t counted = bigEndian32(h + 28);
    if (counted == 0 || bigEndian32(h + 92) != bigEndian32(h + 24)) return "";
    const uint64_t held = size / pageSize;
    if (counted <= held) return "";
    // The header was written back from a commit of the log, so the log's
    // valid commits must reach at least the pages it counts: a header from a
    // commit torn since (or from another log) counts pages that SQLite, going
    // by the last valid commit, would read from nowhere.
    const LoggedPages logged = loggedPages(file + "-wal", pageSize);
    const uint64_t needed = std::max<uint64_t>(counted, logged.databasePages);
    for (uint64_t page = held + 1; page <= needed; ++page) {
        if (logged.pages.count(static_cast<uint32_t>(page)) == 0) {
            if (g_beforeSecondLook) g_beforeSecondLook(file);
            // A write-back of another program may have finished, and its log
            // begun anew, since the size was taken.
            if (::stat(file.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) >= uint64_t(counted) * pageSize) {
                return "";
            }
            return "it is damaged: cut short (its header counts " + std::to_string(counted) + " pages of " +
                   std::to_string(pageSize) + " bytes, the file holds " + std::to_string(size) +
                   " bytes, and its change log does not hold the rest)";
        }
    }
    return "";
}

void moveAsideLeftoverLogs(const std::string& file) {
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string leftover = file + suffix;
        struct stat st {};
        if (::lstat(leftover.c_str(), &st) != 0) continue;
        const std::string base = leftover + ".left-" + hostTimeNow("%Y%m%dT%H%M%S");
        std::string kept = base;
        for (int n = 2; ::lstat(kept.c_str(), &st) == 0; ++n) kept = base + "-" + std::to_string(n);
        if (::rename(leftover.c_str(), kept.c_str()) != 0) {
            throw std::runtime_error("cannot move " + leftover +
                                     ", left without its database, out of the way: " + std::strerror(errno));
        }
        std::fprintf(stderr,
                     "simwin: %s was left beside no machine database (it belongs to a machine that was deleted); "
                     "kept as %s, and a new machine is made\n",
                     leftover.c_str(), kept.c_str());
    }
}

std::string hostTimeNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

}  // namespace simwin::detail

namespace simwin {

void setBeforeSecondLookHook(void (*hook)(const std::string& file)) { detail::g_beforeSecondLook = hook; }

}  // namespace simwin
