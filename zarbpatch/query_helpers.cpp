#include "query_helpers.h"

#include "simwin/text.h"
#include "zarbpatch_error.h"

#include <algorithm>

namespace zarbpatch {
namespace {

constexpr long kInt16Max = 32767;
constexpr long kInt16Min = -32768;

}  // namespace

std::string FoldCase(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 0x20);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            const auto next = static_cast<unsigned char>(out[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) out[i + 1] = static_cast<char>(next - 0x20);
            ++i;
        }
    }
    return out;
}

XmlNodeList CopiesUnderNewRoot(const std::vector<XmlNode>& nodes) {
    XmlDocument copies;
    copies.loadXML("<ROOT/>");
    const XmlNode root = copies.documentElement();
    for (const XmlNode& node : nodes) root.appendChild(node);  // of another document: appended as a deep copy
    // The nodes hold their document: it lives as long as they are held.
    return root.selectNodes("*");
}

std::string InnerXml(const XmlNode& element) {
    const long nameLength = static_cast<long>(simwin::utf8ToUtf16le(element.baseName()).size() / 2);
    const std::string markup = simwin::utf8ToUtf16le(element.xml());
    const long markupLength = static_cast<long>(markup.size() / 2);
    const long start = nameLength + 3;
    if (start > kInt16Max) RaiseError(kErrOverflow);
    const long length = markupLength - 2 * start + 1;
    if (length > kInt16Max || length < kInt16Min) RaiseError(kErrOverflow);
    if (length < 0) RaiseError(kErrInvalidCall);
    if (start > markupLength) return "";
    const size_t from = static_cast<size_t>(start - 1) * 2;
    const size_t count = std::min(static_cast<size_t>(length) * 2, markup.size() - from);
    return simwin::utf16leToUtf8(markup.substr(from, count));
}

}  // namespace zarbpatch
