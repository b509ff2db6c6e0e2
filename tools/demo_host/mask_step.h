// The demo host's mask step (--mask ROW,COL): a click on the rendered picture creates a region
// with ZelGetMaskH, ZelBinanryMaskH keeps only that region of the analysis object, and the
// masked object is drawn as a second picture.
#pragma once

#include <string>

#include "tools/demo_host/chirpa_library.h"
#include "tools/demo_host/figure.h"
#include "tools/demo_host/output_files.h"
#include "tools/demo_host/value_levels.h"

namespace demo {

// figure: the representation's picture as drawn (its grey image, the whole matrix, is the
// levels that are clicked); scale and [firstCol, endCol): how its levels were made. Adds
// <stem>_masked.png to files; adds nothing (after a note on standard output) when the click
// makes no region. Changes the object. Throws DemoError on a refused call.
void WriteMaskedPicture(const ChirpaEntryPoints& api, uintptr_t ref, FigureInput figure, int row,
                        int col, const LevelSettings& scale, int firstCol, int endCol,
                        PendingFiles& files, const std::string& stem);

}  // namespace demo
