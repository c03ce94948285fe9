// ZarbPatch's windows are laid out in twips, as they were designed; the
// screen has 15 twips to a pixel.
#pragma once

#include <cmath>

namespace zarbpatch::ui {

constexpr int kTwipsPerPixel = 15;

inline int Twips(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

}  // namespace zarbpatch::ui
