// Rich text into a real wxRichTextCtrl: the text, its formatting, line
// breaks, and the stream form with its callback.
#include "simwin/rich_edit.h"
#include "simwin/gui_testing.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/richtext/richtextctrl.h>

#include <string>

namespace {

class RichEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "rich edit");
        control_ = new wxRichTextCtrl(frame_, wxID_ANY);
        frame_->Show();
    }
    void TearDown() override { frame_->Destroy(); }

    std::string Text() const { return std::string(control_->GetValue().utf8_str()); }
    wxRichTextAttr StyleAt(long position) const {
        wxRichTextAttr attr;
        EXPECT_TRUE(control_->GetStyle(position, attr));
        return attr;
    }

    wxFrame* frame_ = nullptr;
    wxRichTextCtrl* control_ = nullptr;
};

TEST_F(RichEditTest, TextAndFormattingReachTheControl) {
    simwin::setRtfText(control_,
                       "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\qc\\b\\fs32 Title\\b0\\par"
                       "\\pard\\fs20 plain \\i it\\i0  \\ul under\\ulnone  caf\\'e9\\line next}");
    // A line break inside a paragraph is the control's own mark (0x1D).
    EXPECT_EQ(Text(), "Title\nplain it under caf\xC3\xA9\x1Dnext");
    const wxRichTextAttr title = StyleAt(1);
    EXPECT_EQ(title.GetFontWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(title.GetFontSize(), 16);
    wxRichTextAttr paragraph;
    control_->GetStyleForRange(wxRichTextRange(0, 4), paragraph);
    EXPECT_EQ(paragraph.GetAlignment(), wxTEXT_ALIGNMENT_CENTRE);
    const long body = static_cast<long>(control_->GetValue().find("plain"));
    EXPECT_EQ(StyleAt(body).GetFontWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(StyleAt(body).GetFontSize(), 10);
    EXPECT_EQ(StyleAt(body + 7).GetFontStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_TRUE(StyleAt(body + 11).GetFontUnderlined());
    EXPECT_FALSE(StyleAt(body).GetFontUnderlined());
    EXPECT_EQ(control_->GetInsertionPoint(), 0) << "the caret at the start";
}

TEST_F(RichEditTest, NewTextReplacesTheOld) {
    simwin::setRtfText(control_, "{\\rtf1 first}");
    simwin::setRtfText(control_, "{\\rtf1 second}");
    EXPECT_EQ(Text(), "second");
    simwin::setRtfText(control_, "");
    EXPECT_EQ(Text(), "");
}

struct Source {
    std::string text;
    int calls = 0;
};

uint32_t GiveInPieces(uintptr_t cookie, unsigned char* buffer, int32_t size, int32_t* given) {
    auto* source = reinterpret_cast<Source*>(cookie);
    ++source->calls;
    const size_t count = std::min(source->text.size(), static_cast<size_t>(size));
    std::copy_n(source->text.begin(), count, buffer);
    source->text.erase(0, count);
    *given = static_cast<int32_t>(count);
    return 0;
}

uint32_t Refuse(uintptr_t, unsigned char*, int32_t, int32_t* given) {
    *given = 0;
    return 7;
}

TEST_F(RichEditTest, StreamInTakesThePiecesTheCallbackGives) {
    Source source;
    source.text = "{\\rtf1 " + std::string(9000, 'x') + "\\par end}";
    const size_t size = source.text.size();
    simwin::EditStream stream;
    stream.dwCookie = reinterpret_cast<uintptr_t>(&source);
    stream.pfnCallback = GiveInPieces;
    EXPECT_EQ(simwin::streamIn(control_, simwin::SF_RTF, stream), static_cast<long>(size));
    EXPECT_EQ(source.calls, 4) << "three pieces of at most 4096 bytes, then none";
    EXPECT_EQ(stream.dwError, 0u);
    EXPECT_EQ(Text(), std::string(9000, 'x') + "\nend");

    // Plain text is never read as rich text.
    source.text = "{\\rtf1 \\b not bold}";
    source.calls = 0;
    simwin::streamIn(control_, simwin::SF_TEXT, stream);
    EXPECT_EQ(Text(), "{\\rtf1 \\b not bold}");

    // A callback that reports an error ends the stream; nothing came.
    stream.pfnCallback = Refuse;
    EXPECT_EQ(simwin::streamIn(control_, simwin::SF_RTF, stream), 0);
    EXPECT_EQ(stream.dwError, 7u);
    EXPECT_EQ(Text(), "");
}

}  // namespace
