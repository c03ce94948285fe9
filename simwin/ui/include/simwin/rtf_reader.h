// Reading rich text (RTF) as the Windows rich-edit control does when text is
// streamed into it: the part of the format an agreement or a read-me uses.
//
// Understood: groups with their own character formatting; bold (\b),
// italic (\i), underline (\ul and its kinds, \ulnone), font size (\fs, in
// half points), \plain; paragraphs (\par, \pard) with their alignment (\ql,
// \qc, \qr, \qj); \line, \tab and the named characters (\bullet, \emdash,
// \endash, \lquote, \rquote, \ldblquote, \rdblquote, \emspace, \enspace,
// \~, \_); 8-bit characters as \'hh or as bytes in the document's code page
// (\ansi 1252, the default, \ansicpg, \pc 437); \u escapes with their \uc
// fallback characters skipped (surrogate pairs joined); \bin data skipped.
// Skipped: font, colour and style tables, document information, pictures,
// headers and footers, field instructions, every \* destination, and every
// control word not named here. Unbalanced braces and a cut-off document do
// no harm: the text read so far is kept.
//
// A text that does not begin with "{\rtf" is taken as plain text in code
// page 1252, one paragraph a line, as the control takes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace simwin {

struct RtfCharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int fontSizeHalfPoints = 24;  // 12 points unless the text says otherwise

    bool operator==(const RtfCharFormat&) const = default;
};

enum class RtfAlignment { Left, Center, Right, Justify };

// A piece of text in one format: UTF-8, '\t' for a tab, '\n' for a line
// break inside the paragraph.
struct RtfRun {
    RtfCharFormat format;
    std::string text;
};

struct RtfParagraph {
    RtfAlignment alignment = RtfAlignment::Left;
    std::vector<RtfRun> runs;

    std::string text() const;
};

struct RtfDocument {
    // Always at least one (possibly empty) paragraph: the control always
    // holds one.
    std::vector<RtfParagraph> paragraphs;

    // The text of the paragraphs joined by '\n'.
    std::string plainText() const;
};

RtfDocument parseRtf(std::string_view bytes);
// Plain text in code page 1252: one paragraph a line (CR LF or LF).
RtfDocument parsePlainText(std::string_view bytes);

// Whether the bytes begin with "{\rtf" (leading white space allowed).
bool looksLikeRtf(std::string_view bytes);

}  // namespace simwin
