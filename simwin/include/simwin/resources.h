// Program resources: a table compiled into each program (see the CMake
// function simwin_embed_resources), looked up as FindResource/LoadResource/
// SizeofResource/LockResource do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace simwin {

// A resource type or name: a number (MAKEINTRESOURCE) or a text.
struct ResId {
    bool numeric = true;
    uint32_t number = 0;
    std::string text;
    ResId(uint32_t n) : numeric(true), number(n) {}
    ResId(const char* s) : numeric(false), text(s) {}
    ResId(std::string s) : numeric(false), text(std::move(s)) {}
};

struct ResourceEntry;  // opaque
using HRSRC = const ResourceEntry*;
using HGLOBAL = const ResourceEntry*;

void registerResource(const ResId& type, const ResId& name, uint16_t language, const unsigned char* data, size_t size);

// Text names compare case-insensitively. FindResource takes any language.
HRSRC findResource(const ResId& name, const ResId& type);
HRSRC findResourceEx(const ResId& type, const ResId& name, uint16_t language);
HGLOBAL loadResource(HRSRC res);
uint32_t sizeofResource(HRSRC res);
const void* lockResource(HGLOBAL mem);

// Test hook: make the next call of one step fail (return null / 0).
enum class ResourceStep { Find, Load, Size, Lock };
void failNextResourceStep(ResourceStep step);

}  // namespace simwin
