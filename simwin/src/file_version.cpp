// Version resources of PE files: reading and writing.
#include "simwin/file_version.h"

#include "simwin/files.h"
#include "simwin/paths.h"
#include "simwin/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

namespace simwin {
namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;

// --- reading ---------------------------------------------------------------

// Bytes held in memory: the headers and the version resource as read.
class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}
    bool has(uint64_t offset, uint64_t size) const { return offset <= data_.size() && size <= data_.size() - offset; }
    uint16_t u16(uint64_t o) const { return static_cast<uint16_t>(byte(o) | (byte(o + 1) << 8)); }
    uint32_t u32(uint64_t o) const { return u16(o) | (static_cast<uint32_t>(u16(o + 2)) << 16); }
    size_t size() const { return data_.size(); }

private:
    uint32_t byte(uint64_t o) const { return static_cast<unsigned char>(data_[o]); }
    std::string_view data_;
};

// A program file read piece by piece: only what the headers lead to, each
// piece inside the file, so a file of any size costs a few small reads.
class ProgramFile {
public:
    ~ProgramFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    DWORD open(const std::string& path) {
        DWORD attributes = 0;
        if (const DWORD rc = getFileAttributes(path, &attributes)) return rc;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
        // Without O_NONBLOCK, opening a pipe waits until someone writes to it.
        fd_ = ::open(toHostPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
        size_ = static_cast<uint64_t>(st.st_size);
        return ERROR_SUCCESS;
    }
    uint64_t size() const { return size_; }
    bool has(uint64_t offset, uint64_t size) const { return offset <= size_ && size <= size_ - offset; }
    // The bytes [offset, offset + size); false when they are not all in the
    // file (or it shrank meanwhile).
    bool read(uint64_t offset, uint64_t size, std::string* bytes) const {
        if (!has(offset, size)) return false;
        bytes->assign(static_cast<size_t>(size), '\0');
        uint64_t done = 0;
        while (done < size) {
            const ssize_t n =
                ::pread(fd_, bytes->data() + done, static_cast<size_t>(size - done), static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<uint64_t>(n);
        }
        return true;
    }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

struct Section {
    uint32_t rva = 0, virtualSize = 0, rawOffset = 0, rawSize = 0;
};

// The most of a version resource that is ever read: its root block's length
// is a 16-bit count, so nothing of it lies further.
constexpr uint32_t kVersionResourceLimit = 0xFFFF;
// Directory entries looked at per level of the resource tree.
constexpr uint32_t kEntriesLimit = 4096;

// The version resource's bytes (up to kVersionResourceLimit of them), or an
// error.
DWORD versionResource(const ProgramFile& file, std::string* resource) {
    std::string dos;
    if (!file.read(0, 64, &dos)) return ERROR_BAD_FORMAT;
    if (Bytes(dos).u16(0) != 0x5A4D) return ERROR_BAD_FORMAT;  // "MZ"
    const uint64_t pe = Bytes(dos).u32(0x3C);
    std::string peHeader;
    if (!file.read(pe, 24, &peHeader)) return ERROR_BAD_FORMAT;
    const Bytes header(peHeader);
    if (header.u32(0) != 0x00004550) return ERROR_BAD_FORMAT;  // "PE\0\0"
    const uint16_t sectionCount = header.u16(6);
    const uint16_t optionalSize = header.u16(20);
    std::string optionalHeader;
    if (optionalSize < 2 || !file.read(pe + 24, optionalSize, &optionalHeader)) return ERROR_BAD_FORMAT;
    const Bytes optional(optionalHeader);
    const uint16_t magic = optional.u16(0);
    uint64_t directories = 0;
    if (magic == 0x10B) {
        directories = 96;  // PE32
    } else if (magic == 0x20B) {
        directories = 112;  // PE32+
    } else {
        return ERROR_BAD_FORMAT;
    }
    if (optionalSize < directories) return ERROR_BAD_FORMAT;
    const uint32_t directoryCount = optional.u32(directories - 4);
    if (directoryCount < 3 || optionalSize < directories + 3 * 8) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    const uint32_t resourceRva = optional.u32(directories + 2 * 8);
    if (resourceRva == 0) return ERROR_RESOURCE_TYPE_NOT_FOUND;

    std::string table;
    if (!file.read(pe + 24 + optionalSize, static_cast<uint64_t>(sectionCount) * 40, &table)) return ERROR_BAD_FORMAT;
    std::vector<Section> sections;
    const Bytes t(table);
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint64_t s = static_cast<uint64_t>(i) * 40;
        sections.push_back({t.u32(s + 12), t.u32(s + 8), t.u32(s + 20), t.u32(s + 16)});
    }
    // File offset of an RVA with at least `size` bytes behind it in one
    // section and in the file.
    auto offsetOf = [&](uint32_t rva, uint32_t size, uint64_t* offset) {
        for (const auto& s : sections) {
            const uint32_t length = s.virtualSize ? std::min(s.virtualSize, s.rawSize) : s.rawSize;
            if (rva >= s.rva && static_cast<uint64_t>(rva) - s.rva + size <= length) {
                *offset = static_cast<uint64_t>(s.rawOffset) + (rva - s.rva);
                return file.has(*offset, size);
            }
        }
        return false;
    };
    uint64_t root = 0;
    if (!offsetOf(resourceRva, 16, &root)) return ERROR_RESOURCE_TYPE_NOT_FOUND;

    // Directory entries: the first one with the wanted id (type level), or
    // simply the first (name and language levels). Only the entries that lie
    // in the file are read.
    auto entryOf = [&](uint64_t directory, std::optional<uint32_t> id, uint32_t* target) {
        std::string head;
        if (!file.read(directory, 16, &head)) return false;
        const uint32_t count =
            std::min<uint32_t>(static_cast<uint32_t>(Bytes(head).u16(12)) + Bytes(head).u16(14), kEntriesLimit);
        const uint64_t first = directory + 16;
        const uint64_t available = file.has(first, 0) ? std::min<uint64_t>(count, (file.size() - first) / 8) : 0;
        std::string entries;
        if (available == 0 || !file.read(first, 8 * available, &entries)) return false;
        const Bytes e(entries);
        for (uint64_t i = 0; i < available; ++i) {
            const uint32_t name = e.u32(8 * i);
            if (id && ((name & 0x80000000u) || name != *id)) continue;
            *target = e.u32(8 * i + 4);
            return true;
        }
        return false;
    };
    uint32_t level = 0;
    if (!entryOf(root, kRtVersion, &level) || !(level & 0x80000000u)) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    const uint64_t nameDirectory = root + (level & 0x7FFFFFFFu);
    if (!entryOf(nameDirectory, std::nullopt, &level) || !(level & 0x80000000u)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    const uint64_t languageDirectory = root + (level & 0x7FFFFFFFu);
    if (!entryOf(languageDirectory, std::nullopt, &level) || (level & 0x80000000u))
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    std::string dataEntry;
    if (!file.read(root + level, 16, &dataEntry)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    const uint32_t dataRva = Bytes(dataEntry).u32(0);
    const uint32_t dataSize = Bytes(dataEntry).u32(4);
    uint64_t data = 0;
    if (!offsetOf(dataRva, dataSize, &data)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    if (!file.read(data, std::min(dataSize, kVersionResourceLimit), resource)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    return ERROR_SUCCESS;
}

uint64_t align4(uint64_t v) { return (v + 3) & ~static_cast<uint64_t>(3); }

// One block of the version resource: wLength, wValueLength, wType, the key
// (UTF-16, NUL-ended), padding, the value, padding, the children.
struct Block {
    uint64_t begin = 0, end = 0;
    std::string key;
    uint64_t value = 0;
    uint16_t valueLength = 0;
    uint16_t type = 0;
    uint64_t children = 0;
};

bool readBlock(const Bytes& r, uint64_t at, uint64_t limit, Block* b) {
    if (at + 6 > limit || !r.has(at, 6)) return false;
    const uint16_t length = r.u16(at);
    if (length < 6 || at + length > limit) return false;
    b->begin = at;
    b->end = at + length;
    b->valueLength = r.u16(at + 2);
    b->type = r.u16(at + 4);
    std::string key16;
    uint64_t p = at + 6;
    while (true) {
        if (p + 2 > b->end) return false;
        const uint16_t c = r.u16(p);
        p += 2;
        if (c == 0) break;
        key16 += static_cast<char>(c & 0xFF);
        key16 += static_cast<char>(c >> 8);
    }
    b->key = utf16leToUtf8(key16);
    b->value = align4(p);
    // Text values count 16-bit characters, binary ones bytes.
    const uint64_t valueBytes = b->type == 1 ? static_cast<uint64_t>(b->valueLength) * 2 : b->valueLength;
    if (b->value > b->end || b->value + valueBytes > b->end) {
        if (b->valueLength != 0) return false;
        b->value = b->end;
    }
    b->children = align4(b->value + valueBytes);
    return true;
}

std::string blockText(const Bytes& r, const Block& b) {
    std::string text16;
    for (uint64_t p = b.value; p + 2 <= b.end && p < b.value + static_cast<uint64_t>(b.valueLength) * 2; p += 2) {
        const uint16_t c = r.u16(p);
        if (c == 0) break;
        text16 += static_cast<char>(c & 0xFF);
        text16 += static_cast<char>(c >> 8);
    }
    return utf16leToUtf8(text16);
}

// --- writing ---------------------------------------------------------------

class Writer {
public:
    void u8(uint8_t v) { out_ += static_cast<char>(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v & 0xFF));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void text(std::string_view ascii, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < ascii.size() ? static_cast<uint8_t>(ascii[i]) : 0);
    }
    void wide(std::string_view ascii) {
        for (const char c : ascii) u16(static_cast<uint8_t>(c));
        u16(0);
    }
    void align(size_t n) {
        while (out_.size() % n) u8(0);
    }
    void padTo(size_t size) {
        while (out_.size() < size) u8(0);
    }
    void put16(size_t at, uint16_t v) {
        out_[at] = static_cast<char>(v & 0xFF);
        out_[at + 1] = static_cast<char>(v >> 8);
    }
    void put32(size_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v & 0xFFFF));
        put16(at + 2, static_cast<uint16_t>(v >> 16));
    }
    size_t size() const { return out_.size(); }
    std::string& bytes() { return out_; }

    // Starts a version block; the returned position is closed by endBlock.
    size_t beginBlock(uint16_t valueLength, uint16_t type, std::string_view key) {
        align(4);
        const size_t at = size();
        u16(0);
        u16(valueLength);
        u16(type);
        wide(key);
        align(4);
        return at;
    }
    void endBlock(size_t at) { put16(at, static_cast<uint16_t>(size() - at)); }

private:
    std::string out_;
};

uint32_t high(const std::array<uint16_t, 4>& v) { return (static_cast<uint32_t>(v[0]) << 16) | v[1]; }
uint32_t low(const std::array<uint16_t, 4>& v) { return (static_cast<uint32_t>(v[2]) << 16) | v[3]; }

std::string versionResourceBytes(const std::array<uint16_t, 4>& v, const std::string& text, bool library) {
    Writer w;
    const size_t root = w.beginBlock(52, 0, "VS_VERSION_INFO");
    w.u32(kFixedSignature);
    w.u32(0x00010000);  // structure version 1.0
    w.u32(high(v));
    w.u32(low(v));
    w.u32(high(v));  // product version
    w.u32(low(v));
    w.u32(0x3F);             // flags mask
    w.u32(0);                // flags
    w.u32(0x00040004);       // VOS_NT_WINDOWS32
    w.u32(library ? 2 : 1);  // VFT_DLL : VFT_APP
    w.u32(0);
    w.u32(0);  // file date
    w.u32(0);
    const size_t strings = w.beginBlock(0, 1, "StringFileInfo");
    const size_t table = w.beginBlock(0, 1, "040904B0");  // U.S. English, Unicode
    for (const char* name : {"FileVersion", "ProductVersion"}) {
        const size_t entry = w.beginBlock(static_cast<uint16_t>(text.size() + 1), 1, name);
        w.wide(text);
        w.endBlock(entry);
    }
    w.endBlock(table);
    w.endBlock(strings);
    const size_t vars = w.beginBlock(0, 1, "VarFileInfo");
    const size_t translation = w.beginBlock(4, 0, "Translation");
    w.u16(0x0409);
    w.u16(1200);
    w.endBlock(translation);
    w.endBlock(vars);
    w.endBlock(root);
    return w.bytes();
}

std::string resourceSection(const std::string& version) {
    // Three directory levels (type, name, language), one entry each, then
    // the data entry and the data.
    Writer w;
    auto directory = [&](uint32_t id, uint32_t target) {
        w.u32(0);  // characteristics
        w.u32(0);  // time stamp
        w.u16(0);
        w.u16(0);
        w.u16(0);  // named entries
        w.u16(1);  // id entries
        w.u32(id);
        w.u32(target);
    };
    directory(kRtVersion, 0x80000000u | 24);
    directory(1, 0x80000000u | 48);
    directory(0x0409, 72);
    const uint32_t dataOffset = 88;
    w.u32(kSectionRva + dataOffset);
    w.u32(static_cast<uint32_t>(version.size()));
    w.u32(0);  // code page
    w.u32(0);
    w.bytes() += version;
    return w.bytes();
}

std::string programBytes(const std::string& resource, bool library) {
    Writer w;
    // DOS header: "MZ" and the offset of the PE header.
    w.u16(0x5A4D);
    w.padTo(0x3C);
    w.u32(0x40);
    w.u32(0x00004550);  // "PE\0\0"
    w.u16(0x014C);      // i386
    w.u16(1);           // one section
    w.u32(0);           // time stamp
    w.u32(0);
    w.u32(0);
    w.u16(224);                        // optional header size (PE32)
    w.u16(library ? 0x2102 : 0x0102);  // executable, 32-bit, DLL
    const uint32_t rawSize =
        static_cast<uint32_t>((resource.size() + kFileAlignment - 1) / kFileAlignment * kFileAlignment);
    const uint32_t imageSize = kSectionRva + static_cast<uint32_t>((resource.size() + kSectionAlignment - 1) /
                                                                   kSectionAlignment * kSectionAlignment);
    w.u16(0x10B);  // PE32
    w.u8(6);       // linker version
    w.u8(0);
    w.u32(0);        // size of code
    w.u32(rawSize);  // initialised data
    w.u32(0);
    w.u32(0);            // entry point: none
    w.u32(kSectionRva);  // base of code
    w.u32(kSectionRva);  // base of data
    w.u32(library ? 0x10000000 : 0x00400000);
    w.u32(kSectionAlignment);
    w.u32(kFileAlignment);
    w.u16(5);  // OS version 5.0
    w.u16(0);
    w.u16(0);  // image version
    w.u16(0);
    w.u16(5);  // subsystem version 5.0
    w.u16(0);
    w.u32(0);
    w.u32(imageSize);
    w.u32(kFileAlignment);  // size of headers
    w.u32(0);               // checksum
    w.u16(2);               // Windows GUI
    w.u16(0);
    w.u32(0x100000);  // stack reserve, commit, heap reserve, commit
    w.u32(0x1000);
    w.u32(0x100000);
    w.u32(0x1000);
    w.u32(0);   // loader flags
    w.u32(16);  // data directories
    for (int i = 0; i < 16; ++i) {
        w.u32(i == 2 ? kSectionRva : 0);
        w.u32(i == 2 ? static_cast<uint32_t>(resource.size()) : 0);
    }
    w.text(".rsrc", 8);
    w.u32(static_cast<uint32_t>(resource.size()));
    w.u32(kSectionRva);
    w.u32(rawSize);
    w.u32(kFileAlignment);
    w.u32(0);
    w.u32(0);
    w.u16(0);
    w.u16(0);
    w.u32(0x40000040);  // initialised data, readable
    w.padTo(kFileAlignment);
    w.bytes() += resource;
    w.padTo(kFileAlignment + rawSize);
    return w.bytes();
}

bool endsWithDll(const std::string& path) {
    return path.size() >= 4 && iequals(std::string_view(path).substr(path.size() - 4), ".dll");
}

}  // namespace

DWORD getFileVersionInfo(const std::string& path, FileVersionInfo* info) {
    ProgramFile file;
    if (const DWORD rc = file.open(path)) return rc;
    std::string resource;
    if (const DWORD rc = versionResource(file, &resource)) return rc;
    const Bytes r(resource);
    Block root;
    if (!readBlock(r, 0, r.size(), &root) || root.key != "VS_VERSION_INFO" || root.valueLength < 52 ||
        r.u32(root.value) != kFixedSignature) {
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    }
    FileVersionInfo result;
    const uint32_t words[4] = {r.u32(root.value + 8), r.u32(root.value + 12), r.u32(root.value + 16),
                               r.u32(root.value + 20)};
    result.fileVersion = {static_cast<uint16_t>(words[0] >> 16), static_cast<uint16_t>(words[0]),
                          static_cast<uint16_t>(words[1] >> 16), static_cast<uint16_t>(words[1])};
    result.productVersion = {static_cast<uint16_t>(words[2] >> 16), static_cast<uint16_t>(words[2]),
                             static_cast<uint16_t>(words[3] >> 16), static_cast<uint16_t>(words[3])};
    // StringFileInfo -> first string table -> FileVersion.
    for (uint64_t at = root.children; at < root.end;) {
        Block child;
        if (!readBlock(r, at, root.end, &child)) break;
        if (child.key == "StringFileInfo") {
            Block table;
            if (readBlock(r, child.children, child.end, &table)) {
                for (uint64_t s = table.children; s < table.end;) {
                    Block entry;
                    if (!readBlock(r, s, table.end, &entry)) break;
                    if (entry.key == "FileVersion") result.fileVersionText = blockText(r, entry);
                    s = align4(entry.end);
                }
            }
        }
        at = align4(child.end);
    }
    *info = result;
    return ERROR_SUCCESS;
}

std::string getFileVersion(const std::string& path) {
    FileVersionInfo info;
    if (getFileVersionInfo(path, &info) != ERROR_SUCCESS) return {};
    return std::to_string(info.fileVersion[0]) + "." + std::to_string(info.fileVersion[1]) + "." +
           std::to_string(info.fileVersion[2]) + "." + std::to_string(info.fileVersion[3]);
}

std::optional<std::array<uint16_t, 4>> parseVersionNumbers(const std::string& text) {
    std::array<uint16_t, 4> v{};
    size_t part = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string_view piece =
            std::string_view(text).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part >= 4 || piece.empty() || piece.size() > 5) return std::nullopt;
        unsigned value = 0;
        const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (ec != std::errc() || ptr != piece.data() + piece.size() || value > 65535) return std::nullopt;
        v[part++] = static_cast<uint16_t>(value);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return v;
}

DWORD writeVersionedProgram(const std::string& path, const std::string& version) {
    const auto numbers = parseVersionNumbers(version);
    if (!numbers) return ERROR_INVALID_PARAMETER;
    const std::string full = getFullPathName(path);
    const size_t cut = full.rfind('\\');
    if (cut != std::string::npos && cut > 2) {
        if (const DWORD rc = createFolders(full.substr(0, cut))) return rc;
    }
    const bool library = endsWithDll(full);
    return writeFile(full, programBytes(resourceSection(versionResourceBytes(*numbers, version, library)), library));
}

}  // namespace simwin
