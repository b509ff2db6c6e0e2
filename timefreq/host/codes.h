// Codes of libchirpa. Internal codes are positive and name the failure; at the boundary an
// internal code c > 0 becomes -(42600 + c). Codes of the numerical core (negative) pass unchanged.
#pragma once

#include <cstdint>

#include "core/source/status.h"
#include "hostarrays/entry_boundary.h"

namespace zel::tf {

using zel::Status;

inline constexpr Status kSignalTooShort = 1;     // signal or coefficients empty or too short
inline constexpr Status kBinsNotPowerOfTwo = 3;  // frequency bins not a positive power of two
inline constexpr Status kTimeStepNotPositive = 11;
inline constexpr Status kTimeStepNotPowerOfTwo = 12;
inline constexpr Status kNegativeGaborOrder = 13;
inline constexpr Status kFewerBinsThanStep = 14;
inline constexpr Status kNegativeAtomCount = 15;
inline constexpr Status kVarianceNotPositive = 17;
inline constexpr Status kBadKernelSize = 18;
inline constexpr Status kBadWindowSettings = 19;
inline constexpr Status kBinRangeOutsideAxis = 20;
inline constexpr Status kResolutionNotPositive = 21;
inline constexpr Status kObjectNoMemory = 41;     // storage of an analysis object
inline constexpr Status kNotAnalysisObject = 42;  // reference number not a live object
inline constexpr Status kNoUsableData = 43;
inline constexpr Status kIndexOutOfRange = 44;

// At the boundary an internal code c > 0 becomes -(kCodeBase + c).
inline constexpr std::int32_t kCodeBase = 42600;

// The one mapping applied at the return of every entry point.
constexpr std::int32_t MapCode(Status internal) {
  return host::MapCode(internal, kCodeBase);
}

}  // namespace zel::tf
