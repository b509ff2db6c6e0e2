// Turns a computed analysis object into the demo host's files: the picture rendered through
// ZelGetGraphH (with the instantaneous-frequency curve from ZelInstantFreqH drawn over it for
// that representation) and, on request, the numeric matrix.
#pragma once

#include <string>
#include <vector>

#include "tools/demo_host/chirpa_library.h"
#include "tools/demo_host/options.h"
#include "tools/demo_host/representations.h"

namespace demo {

// Writes the files of one representation into options.outputDir and returns their paths; none
// when the representation has no cells. Throws DemoError on a refused call or a file that can't
// be written.
std::vector<std::string> WriteRepresentation(const ChirpaEntryPoints& api, uintptr_t ref,
                                             const RepresentationInfo& info, double sampleRate,
                                             const DemoOptions& options);

// A short description of the settings for the picture's title.
std::string SettingsSummary(RepresentationKind kind, const DemoOptions& options);

}  // namespace demo
