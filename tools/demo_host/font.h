// A small hand-drawn bitmap font for the figure labels: 5 × 8 pixel cells (baseline under row
// 6, row 7 for descenders), digits, lower-case letters, the capitals the titles use and the
// punctuation of numbers and units. A character without a glyph is drawn as its lower-case
// form, or as a hollow box.
#pragma once

#include <string_view>

#include "tools/demo_host/canvas.h"

namespace demo {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 8;
inline constexpr int kGlyphAdvance = 6;  // one blank column between characters

// Width in pixels of text drawn at the given integer scale.
int TextWidth(std::string_view text, int scale = 1);

// Draws text with its top-left corner at (x, y), each font pixel a scale × scale square.
void DrawText(Canvas& canvas, int x, int y, std::string_view text, Rgb colour, int scale = 1);

}  // namespace demo
