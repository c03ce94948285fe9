// What a document's entity references would add to it, worked out before the
// document is loaded, without expanding anything: a bound of our own that
// counts every use (element content, attribute values, default values of
// the internal subset, parameter entities), nested references counted as
// they expand, and the rule that every entity used is declared in the
// document itself.
//
// The bound: the text entities add may be 10 times the document's own size,
// at least 16 MiB (so that one value may reach the parser's own limit of
// 10,000,000 characters from a small file) and never more than 64 MiB (the
// largest document load reads). Each tag in an entity's text counts as 128
// characters besides, what its node costs once it is loaded; so does each
// attribute an element receives from a default of the document type, with
// what its default value expands to, once for every element that receives
// it.
//
// The same pass keeps the document's other bounds where the tree is not
// made: elements nest at most kMaxElementDepth deep, and no element has
// more than kMaxAttributes attributes, written or defaulted (nor declares
// more in the document type). A document that names an external DTD does
// not load: that DTD is never read, and the defaults and entities it
// declares would be silently lost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zarbpatch {

// A document in memory as libxml2 reads it: in pieces, as it reads a file.
// Handed over in one piece, a document of more than 10,000,000 bytes ends
// its load with "Huge input lookup" (libxml2 2.9 keeps the whole of a
// memory document as looked-ahead input).
struct XmlTextSource {
    explicit XmlTextSource(const std::string& document) : text(document) {}
    // libxml2's read callback: self is the source.
    static int read(void* self, char* buffer, int length);

    const std::string& text;
    size_t at = 0;
};

// How deep elements may nest: libxml2's own limit for documents that are
// not huge (the component's walks over a tree recurse).
constexpr int kMaxElementDepth = 256;

// The most attributes one element may have. The catalogs and the script
// have fewer than 20; libxml2 compares each attribute of an element with
// every earlier one, so an element of n attributes costs n * n / 2
// comparisons: at 256, a file of 64 MiB made of such elements costs no
// more than its plain parse.
constexpr int kMaxAttributes = 256;

// The reason given for elements nested deeper than kMaxElementDepth, the
// first of them at that line; it is ours, not libxml2's own.
std::string ElementsTooDeepReason(long line);

struct EntityRefusal {
    int code = 0;        // libxml2's error number of the kind (entity loop, undeclared entity, ...)
    std::string reason;  // what is wrong, with the line of the reference
};

// Checks, in one linear pass over the document's bytes and before any
// parser reads them, that no start tag has more than kMaxAttributes
// attributes (an element's attributes are the equal signs outside its
// values). The bytes are read as UTF-16 when they show it (a byte-order
// mark, or "<?" as UTF-16), else as an encoding that keeps ASCII as it is;
// a document in any other encoding (UCS-4, EBCDIC, or one its XML
// declaration names, such as UTF-7) is refused, as its markup cannot be
// counted before it is parsed.
std::optional<EntityRefusal> CheckAttributeCounts(const std::string& document);

// The most a document of that many bytes may have its entities add.
uint64_t EntityExpansionAllowance(uint64_t documentBytes);

// Checks the entity references of a document (its bytes as load reads
// them). nullopt when the document may be loaded: its entities stay within
// the allowance and every one it uses is declared in it (an error of its
// own otherwise, the first met). A document that is not well-formed is
// refused with the parser's own message. The work is linear in the
// document's size and the allowance.
std::optional<EntityRefusal> CheckEntityUse(const std::string& document);

}  // namespace zarbpatch
