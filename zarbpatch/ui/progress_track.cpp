#include "progress_track.h"

#include "twips.h"

#include <wx/dcbuffer.h>

#include <algorithm>

namespace zarbpatch::ui {

const wxColour ProgressTrack::kTrackFill(0xEE, 0xF1, 0xF4);
const wxColour ProgressTrack::kTrackBorder(0xE0, 0xE0, 0xE0);
const wxColour ProgressTrack::kBarFill(0x56, 0x6B, 0x7B);

ProgressTrack::ProgressTrack(wxWindow* parent, const wxPoint& position, const wxSize& size) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, position, size, wxBORDER_NONE, "Shape2");
    Bind(wxEVT_PAINT, &ProgressTrack::OnPaint, this);
}

void ProgressTrack::SetBarWidth(double twips) {
    barTwips_ = twips;
    Refresh(false);
    // Runs set the width between their own event passes: paint now.
    Update();
}

void ProgressTrack::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(wxPen(kTrackBorder));
    dc.SetBrush(wxBrush(kTrackFill));
    dc.DrawRectangle(0, 0, size.x, size.y);
    const int bar = std::clamp(Twips(barTwips_), 0, size.x);
    if (bar > 0) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kBarFill));
        dc.DrawRectangle(0, 0, bar, size.y);
    }
}

}  // namespace zarbpatch::ui
