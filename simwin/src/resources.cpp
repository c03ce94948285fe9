// The program's resource table: filled before main by the registrars that
// simwin_embed_resources generates, read as FindResource & co. read a PE file.
#include "simwin/resources.h"

#include "simwin/text.h"

#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>

namespace simwin {

struct ResourceEntry {
    ResId type;
    ResId name;
    uint16_t language;
    const unsigned char* data;
    size_t size;
};

namespace {

constexpr uint16_t kLangNeutral = 0;
constexpr uint16_t kLangEnglishUs = 1033;

// Function-local statics: registrars in other files run before main, in an
// order nobody controls. A deque keeps handed-out entries where they are.
std::deque<ResourceEntry>& table() {
    static std::deque<ResourceEntry> entries;
    return entries;
}
std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}

std::atomic<int> g_failFind{0}, g_failLoad{0}, g_failSize{0}, g_failLock{0};

bool takeFailure(std::atomic<int>& flag) { return flag.exchange(0) != 0; }

// "#123" names resource 123, as in Windows.
ResId normalized(const ResId& id) {
    if (id.numeric || id.text.size() < 2 || id.text[0] != '#') return id;
    uint32_t n = 0;
    for (size_t i = 1; i < id.text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(id.text[i])) || n > 0xFFFF) return id;
        n = n * 10 + static_cast<uint32_t>(id.text[i] - '0');
    }
    return ResId(n);
}

bool same(const ResId& a, const ResId& b) {
    const ResId x = normalized(a), y = normalized(b);
    if (x.numeric != y.numeric) return false;
    return x.numeric ? x.number == y.number : iequals(x.text, y.text);
}

}  // namespace

void registerResource(const ResId& type, const ResId& name, uint16_t language, const unsigned char* data, size_t size) {
    std::lock_guard lock(tableMutex());
    table().push_back(ResourceEntry{normalized(type), normalized(name), language, data, size});
}

HRSRC findResource(const ResId& name, const ResId& type) {
    if (takeFailure(g_failFind)) return nullptr;
    std::lock_guard lock(tableMutex());
    // Any language will do; neutral first, then US English, then the first one.
    const ResourceEntry* best = nullptr;
    int bestRank = 3;
    for (const auto& e : table()) {
        if (!same(e.type, type) || !same(e.name, name)) continue;
        const int rank = e.language == kLangNeutral ? 0 : (e.language == kLangEnglishUs ? 1 : 2);
        if (rank < bestRank) {
            best = &e;
            bestRank = rank;
        }
    }
    return best;
}

HRSRC findResourceEx(const ResId& type, const ResId& name, uint16_t language) {
    if (language == kLangNeutral) return findResource(name, type);
    if (takeFailure(g_failFind)) return nullptr;
    std::lock_guard lock(tableMutex());
    for (const auto& e : table()) {
        if (same(e.type, type) && same(e.name, name) && e.language == language) return &e;
    }
    return nullptr;
}

HGLOBAL loadResource(HRSRC res) {
    if (takeFailure(g_failLoad) || !res) return nullptr;
    return res;
}

uint32_t sizeofResource(HRSRC res) {
    if (takeFailure(g_failSize) || !res) return 0;
    return static_cast<uint32_t>(res->size);
}

const void* lockResource(HGLOBAL mem) {
    if (takeFailure(g_failLock) || !mem) return nullptr;
    return mem->data;
}

void failNextResourceStep(ResourceStep step) {
    switch (step) {
        case ResourceStep::Find:
            g_failFind = 1;
            break;
        case ResourceStep::Load:
            g_failLoad = 1;
            break;
        case ResourceStep::Size:
            g_failSize = 1;
            break;
        case ResourceStep::Lock:
            g_failLock = 1;
            break;
    }
}

}  // namespace simwin
