// The progress display's two rectangles: the track (Shape2) and, drawn over
// it from the same left edge, the bar (progress) whose width the runs set in
// twips, from 15 at a run's start up to 7000, the track's own width.
#pragma once

#include <wx/window.h>

namespace zarbpatch::ui {

class ProgressTrack : public wxWindow {
public:
    ProgressTrack(wxWindow* parent, const wxPoint& position, const wxSize& size);

    void SetBarWidth(double twips);

    // A picture, not a control: the keyboard passes it by, as it passes
    // the labels (it could show no focus).
    bool AcceptsFocus() const override { return false; }
    double BarWidth() const { return barTwips_; }

    static const wxColour kTrackFill;    // RGB(0xEE,0xF1,0xF4)
    static const wxColour kTrackBorder;  // RGB(0xE0,0xE0,0xE0)
    static const wxColour kBarFill;      // RGB(0x56,0x6B,0x7B)

private:
    void OnPaint(wxPaintEvent& event);

    double barTwips_ = 15;  // the bar's width at design
};

}  // namespace zarbpatch::ui
