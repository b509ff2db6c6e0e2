/* libchirpa: time-frequency analysis for the host. Every entry point returns an int32 code:
 * 0 on success, -(42600 + c) for the library's own failure c, or a negative code of the
 * numerical core (-20001 out of memory, ...). Analysis objects are held by reference numbers. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The same guarded definition stands in every public header that uses host arrays, so a C
 * host includes any of them together (C99 does not allow a typedef to be repeated). */
#ifndef ZEL_HOST_ARRAY_HANDLE_DEFINED
#define ZEL_HOST_ARRAY_HANDLE_DEFINED
typedef void** HostArrayHandle;
#endif

/* What ZelGetParamH reports of an analysis object. */
typedef struct {
  int32_t kind; /* 0 none, 1 real, 2 complex, 3 packed Hermitian rows */
  int32_t signalLength;
  int32_t timeStep;
  int32_t frequencyBins;
  int32_t firstFrequencyIndex;
} ZelOrvoParams;

/* The record that ZelSetDataH reads: seven int32 words, word 0 ignored, then signalLength, kind,
 * timeStep, frequencyBins, firstFrequencyIndex, order. */
typedef int32_t ZelOrvoInfoWords[7];

/* Window settings of the STFT and Gabor entry points. */
typedef struct {
  HostArrayHandle window;
  int32_t timeStep;
  int32_t bins;
} STFTSettings;

/* Analysis objects. */
int32_t ZelCreateRefH(uintptr_t* out);
int32_t ZelCopyRefH(uintptr_t src, uintptr_t* dst);
int32_t ZelDisposeRefH(uintptr_t ref);
int32_t ZelGetSizeH(uintptr_t ref, int32_t* rows, int32_t* cols);
int32_t ZelGetParamH(uintptr_t ref, int32_t shift, int32_t* rows, int32_t* cols,
                     ZelOrvoParams* out);
int32_t ZelSetDataH(uintptr_t ref, int32_t shift, HostArrayHandle realIn, HostArrayHandle complexIn,
                    const int32_t* info);
int32_t ZelGetDataH(uintptr_t ref, int32_t shift, HostArrayHandle realOut,
                    HostArrayHandle complexOut);

/* Short-time Fourier spectrograms (reassign: one byte, nonzero for the reassigned one). */
int32_t ZelReSTFTSpH(uintptr_t ref, HostArrayHandle signal, const STFTSettings* settings,
                     const uint8_t* reassign);
int32_t ZelCxSTFTSpH(uintptr_t ref, HostArrayHandle signal, const STFTSettings* settings,
                     const uint8_t* reassign);

/* Streaming STFT: carry (samples not yet framed) and offset are the caller's state between
 * blocks; start a stream with an empty carry and offset 0. */
int32_t ZelReSTFTWithICH(uintptr_t ref, HostArrayHandle block, const STFTSettings* settings,
                         HostArrayHandle carry, int32_t* offset);
int32_t ZelCxSTFTWithICH(uintptr_t ref, HostArrayHandle block, const STFTSettings* settings,
                         HostArrayHandle carry, int32_t* offset);

/* Rendering: the power matrix (noImage set) or the grey image of an object, with its axes as
 * {first, step} pairs. dB: powers in decibels over a 70 dB range. The fractions clip that share
 * of the lowest and highest values before the grey scale is stretched. */
int32_t ZelGetGraphH(uintptr_t ref, int32_t shift, const uint8_t* noImage, const uint8_t* dB,
                     double topFraction, double bottomFraction, HostArrayHandle power,
                     HostArrayHandle image, double* timeAxis, double* frequencyAxis,
                     double* valueAxis);

/* Instantaneous frequency of a real matrix: one value per row, and the object's time step. */
int32_t ZelInstantFreqH(uintptr_t ref, double reserved, HostArrayHandle out, int32_t* timeStep);

/* Wigner-Ville distribution: floor(len/H) rows of N (complex signal) or N/2 (real signal)
 * frequency bins; N a power of two, H > 0. analytic: one byte, nonzero to use the analytic
 * signal of a real signal instead of its half-sample interpolation. */
int32_t ZelReWVDH(uintptr_t ref, HostArrayHandle signal, int32_t N, int32_t H,
                  const uint8_t* analytic);
int32_t ZelCxWVDH(uintptr_t ref, HostArrayHandle signal, int32_t N, int32_t H);

/* Cohen-class distributions, H a power of two. The host's kernel is a DoubleArray2D of lag rows
 * by Doppler columns in centred order (column D/2 + m weights Doppler bin m), both powers of two,
 * with as many columns as D = the power of two holding H*floor(len/H) (and at least len). The
 * generated kernels are Choi-Williams (cone byte 0) or cone-shaped (cone byte nonzero) with
 * N lag rows; alpha <= 0 gives no smoothing beyond the cone's taper. */
int32_t ZelReCohenH(uintptr_t ref, HostArrayHandle signal, HostArrayHandle kernel, int32_t H,
                    const uint8_t* analytic);
int32_t ZelCxCohenH(uintptr_t ref, HostArrayHandle signal, HostArrayHandle kernel, int32_t H);
int32_t ZelReConeAndCWDH(uintptr_t ref, HostArrayHandle signal, double alpha, int32_t N, int32_t H,
                         const uint8_t* analytic, const uint8_t* cone);
int32_t ZelCxConeAndCWDH(uintptr_t ref, HostArrayHandle signal, double alpha, int32_t N, int32_t H,
                         const uint8_t* cone);

/* Gabor family. The lattice: window length L, time step dM and bins N with N a power of two,
 * N >= dM, and L a multiple of N and of dM. */
typedef STFTSettings GaborSettings;

/* Dual (analysis) window of the settings' window; mode 0 circular within L, mode 1 the window
 * zero outside its L samples. The dual is empty after any failure. */
int32_t ZelFastDualH(const GaborSettings* settings, const int32_t* mode, HostArrayHandle dual);
/* Gabor transform into an analysis object: ceil(len/dM) rows of N bins, packed Hermitian rows
 * (kind 3) for a real signal, complex rows (kind 2) for a complex one. */
int32_t ZelReDGTH(uintptr_t ref, HostArrayHandle signal, const GaborSettings* settings);
int32_t ZelCxDGTH(uintptr_t ref, HostArrayHandle signal, const GaborSettings* settings);
/* Gabor expansion of an object's coefficients (kind 2 or 3) with a synthesis window; the real
 * expansion of complex coefficients is the real part of their complex expansion. ZelDGEH calls
 * the real one when the byte real points to is nonzero, else the complex one, and empties both
 * outputs on failure. */
int32_t ZelReDGEH(uintptr_t ref, HostArrayHandle output, const GaborSettings* settings);
int32_t ZelCxDGEH(uintptr_t ref, HostArrayHandle output, const GaborSettings* settings);
int32_t ZelDGEH(uintptr_t ref, HostArrayHandle complexOut, HostArrayHandle realOut,
                const GaborSettings* settings, const uint8_t* real);
/* Separable two-dimensional Gabor transform of a real image (first settings down the columns,
 * second along the rows) into a 4-D complex array R1 x N1 x R2 x N2, and its expansion into a
 * rows x columns image. Failures leave the output empty. */
int32_t ZelDGT2DH(HostArrayHandle image, const GaborSettings* first, const GaborSettings* second,
                  HostArrayHandle coefficients);
int32_t ZelDGE2DH(HostArrayHandle coefficients, const GaborSettings* first,
                  const GaborSettings* second, HostArrayHandle image, int32_t rows,
                  int32_t columns);

/* Region masks. ZelGetMaskH edits a mask of numbered regions (Int8Array2D, labels 1..n, read as
 * unsigned) over a grey-level image (Int16Array2D of the same size) by one click at (*row, *col):
 * mode 0 creates a region outside every region or grows the clicked one, mode 1 shrinks it, any
 * other mode deletes it; thresholds (DoubleArray1D, entry L-1 for region L) follow the regions.
 * The new mask and thresholds go to maskOut and thresholdsOut (which may be the input arrays).
 * It returns 0, or on a failure (-20001, a host resize failure) both outputs emptied.
 * ZelBinanryMaskH zeroes every cell of an object's display matrix whose mask entry is 0. */
int32_t ZelGetMaskH(HostArrayHandle levels, HostArrayHandle maskIn, HostArrayHandle thresholdsIn,
                    const int32_t* row, const int32_t* col, const double* growFraction,
                    const double* shrinkFraction, int32_t mode, HostArrayHandle maskOut,
                    HostArrayHandle thresholdsOut);
int32_t ZelBinanryMaskH(uintptr_t ref, HostArrayHandle mask);

/* Adaptive chirplet decomposition. Atoms are Gaussian chirplets
 * g[n] = (alpha/pi)^(1/4) exp(-alpha (n - t0)^2 / 2) exp(i (omega0 + beta (n - t0) / 2) (n - t0)),
 * one ChirpletParams record per atom (the host array's dimension is the atom count, its data four
 * doubles per atom) with one complex coefficient each. */
typedef struct {
  double alpha;  /* 1/sigma^2 */
  double t0;     /* time centre, samples */
  double omega0; /* frequency at t0, radians per sample */
  double beta;   /* chirp rate, radians per sample^2 */
} ChirpletParams;

/* The frequency axis of the adaptive spectrogram, normalised in place: zoom <= 0 becomes 1,
 * firstBin is multiplied by zoom (0 when outside the axis), binCount is cut to the axis. */
typedef struct {
  int32_t zoom;
  int32_t firstBin;
  int32_t binCount;
} FrequencyZoom;

/* Matching pursuit of atomCount atoms (fewer when the residual energy stops falling).
 * chirpMode 1 keeps the chirp rate at 0; extension is a boundary-extension mode 0-3, 5 or 6;
 * maxWindow <= 0, refreshWidth <= 0 and iterations < 0 select the defaults. Writes the residual
 * energy in percent of the signal's (0 for a signal without energy). */
int32_t ZelReAdaptTransH(HostArrayHandle signal, int32_t chirpMode, int32_t extension,
                         int32_t maxWindow, double refreshWidth, int32_t iterations,
                         int32_t atomCount, double* energy, HostArrayHandle coefficients,
                         HostArrayHandle parameters, HostArrayHandle residual);
int32_t ZelCxAdaptTransH(HostArrayHandle signal, int32_t chirpMode, int32_t extension,
                         int32_t maxWindow, double refreshWidth, int32_t iterations,
                         int32_t atomCount, double* energy, HostArrayHandle coefficients,
                         HostArrayHandle parameters, HostArrayHandle residual);
/* The signal of length samples rebuilt from atoms; the coefficients must be at least as many as
 * the parameter records. */
int32_t ZelReAdaptExpanH(HostArrayHandle parameters, HostArrayHandle coefficients, int32_t length,
                         HostArrayHandle out);
int32_t ZelCxAdaptExpanH(HostArrayHandle parameters, HostArrayHandle coefficients, int32_t length,
                         HostArrayHandle out);
/* The adaptive spectrogram: length/timeStep rows by zoom->binCount refined bins of the
 * bins*zoom-bin circle (real: folded onto its first half); centred puts frequency -pi in bin 0
 * (complex variant only). */
int32_t ZelAdaptSpExH(HostArrayHandle parameters, HostArrayHandle coefficients, int32_t length,
                      int32_t timeStep, int32_t bins, FrequencyZoom* zoom, const uint8_t* real,
                      HostArrayHandle image, uint8_t centred);

/* Gabor spectrogram of order D of an object's Gabor coefficients (kind 2 or 3) into the object
 * *output names, or into a new one whose number is stored there: a real image (kind 1) of
 * (R tUp)/tDown rows and the chosen bins of an axis refined by fUp and thinned by fDown (tUp =
 * ceil(tx) or 1, tDown = floor(1/tx) or 1, likewise for fy). A variance <= 0 selects
 * floor(dM N/2)/pi. On the same object and geometry a new order only adds or subtracts the band
 * of orders between the stored and the new one; *recompute (in: force; out: done) says whether
 * the image was recomputed. A failure leaves the output empty (0 x 0). */
int32_t ZelGaborSpH(uintptr_t coefficients, int32_t centred, double variance, int32_t order,
                    double tx, double fy, int32_t firstBin, int32_t binCount, uint8_t* recompute,
                    uintptr_t* output);
/* Mean instantaneous frequency (radians per sample) of the order-D Gabor spectrogram of an
 * object's coefficients: floor(tUp (R - 1)/tDown) values, value k at time k tDown dM/tUp; NaN
 * where the spectrogram's time marginal vanishes. The curve is empty after any failure. */
int32_t ZelMIFOfGaborSpH(uintptr_t coefficients, double variance, int32_t order, double tx,
                         HostArrayHandle mif);

#ifdef __cplusplus
}
#endif
