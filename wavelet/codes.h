// Codes of the wavelet core. Invalid arguments are small positive codes that the exported
// functions return as they are (the host wrapper maps c to -(42200 + c)); codes of the numerical
// core (negative: out of memory, length mismatch, ...) pass unchanged.
#pragma once

#include "core/source/status.h"

namespace zel::wav {

using zel::Status;

inline constexpr Status kBadLength = 1;         // length not positive, output too short, signal too
                                                // short for the extension mode
inline constexpr Status kBadExtensionMode = 4;  // extension mode outside 0..6
inline constexpr Status kBadWaveletType = 11;   // CWT wavelet code unknown
inline constexpr Status kBadLevels = 12;        // levels not positive, negative packet depth
inline constexpr Status kNegativePhase = 16;    // phase below 0
inline constexpr Status kBadIterations = 17;    // cascade iterations not positive
inline constexpr Status kBadFilterLength = 18;  // a filter length not positive
inline constexpr Status kBadPath = 19;          // path character, path length or node index
inline constexpr Status kNodeAlreadyTerminal = 20;  // joining a node that is a leaf already
inline constexpr Status kNotTerminalNode = 21;      // node not a leaf, or tree empty
inline constexpr Status kBadTimeStep = 22;          // CWT time step not positive
inline constexpr Status kBadEntropyParameter = 24;  // entropy parameter outside its range
inline constexpr Status kTreeNotFull = 27;          // optimal-node search needs a full tree
inline constexpr Status kFileNotOpened = 28;        // coefficient file can't be opened
inline constexpr Status kFileTruncated = 29;        // coefficient file ends before its data
inline constexpr Status kZeroEntropy = 31;          // optimal-node search met entropy ~ 0

}  // namespace zel::wav
