// The demo host's mask step (--mask ROW,COL): a click on the rendered picture creates a region
// with ZelGetMaskH, ZelBinanryMaskH keeps only that region of the analysis object, and the
// masked object is drawn as a second picture.
#pragma once

#include <string>

#include "tools/demo_host/chirpa_library.h"
#include "tools/demo_host/figure.h"

namespace demo {

// figure: the representation's picture as drawn (its grey image is the levels that are
// clicked). Writes <stem>_masked.png and returns its path; returns "" (after a note on standard
// output) when the click makes no region. Changes the object. Throws DemoError on a refused call.
std::string WriteMaskedPicture(const ChirpaEntryPoints& api, uintptr_t ref, FigureInput figure,
                               int row, int col, bool decibels, double clipLow, double clipHigh,
                               const std::string& stem);

}  // namespace demo
