// The mean instantaneous frequency of a signal from its Gabor coefficients: at each time, the
// first frequency moment of its order-D Gabor spectrogram over the zeroth moment (the time
// marginal). The two moments are summed directly from the pair terms, without the image: the
// frequency integral of a pair's Gaussian term is closed-form, so each pair contributes one
// sequence over time that is convolved with the pair's time kernel. Only the positive half of
// the frequency axis enters, so the result suits real signals; frequencies are in radians per
// sample.
#pragma once

#include <cstdint>

#include "timefreq/host/analysis_object.h"

namespace zel::tf {

// tUp (R - 1) values from R x N coefficients C (complex rows, time step dM, Gaussian variance
// s2, order D, D above min(N, R) - 1 lowered to it); value k belongs to time k dM/tUp. Where the
// zeroth moment vanishes (at most 1e-12 of its largest magnitude, below which its rounding
// errors dominate) the quotient is undefined and the value is NaN: any number there would pass
// for an estimate. Codes, in this order: 1 when R < 1 or N is not a power of two; 17 when s2 is
// not positive; 19 when dM is not a power of two; 13 when D < 0; 21 when tUp < 1; kNoMemory.
[[nodiscard]] Status GaborMeanFrequency(const Complex* C, std::int32_t R, std::int32_t N,
                                        std::int32_t dM, double s2, std::int32_t D,
                                        std::int32_t tUp, double* mif);

}  // namespace zel::tf
