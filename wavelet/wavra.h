/* libwavra: the wavelet core. Plain C functions over element pointers and int32 lengths. Every
 * function that returns int32_t returns 0 on success, a small positive code for an invalid
 * argument (1 length, 4 extension mode, 12 levels, 16 phase, 18 filter length, 19 path, ...) or
 * a negative code of the numerical core (-20001 out of memory, -20008 length mismatch).
 *
 * Filters come in pairs, lowpass first. A pair of lengths a and b is brought to a common length
 * M (a when a = b, else max(a, b) rounded up to even); signals are extended by L = M - 1 samples
 * on each side, and every output length follows from L:
 *   analysis, per branch   K = ceil((n + L - p) / 2)          p = phase mod 2
 *   synthesis              N = min(2 nA, 2 nD) + p - L
 * Extension modes: 0 zero, 1 symmetric, 2 periodic, 3 windowed symmetric, 4 the caller's own
 * arrays (L values each side), 5 linear, 6 quadratic. */
#ifndef ZEL_WAVELET_WAVRA_H
#define ZEL_WAVELET_WAVRA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Two owned arrays with their counts: a filter pair (lowpass, highpass), or a sampled wavelet
 * (grid, table). */
typedef struct {
  double* first;
  int32_t firstCount;
  double* second;
  int32_t secondCount;
} CoeffMox;

/* Filter pairs. OutFilterLen writes L for filters of lowLen and highLen taps (both >= 1; not
 * checked) and returns 0. AllocCoeffMox returns an empty record (null arrays, counts 0) or null
 * when memory is short; FreeCoeffMox frees its arrays (which only the library allocates) and
 * the record, and returns 0, or 1 for a null record. */
int32_t OutFilterLen(int32_t lowLen, int32_t highLen, int32_t* extLen);
CoeffMox* AllocCoeffMox(void);
int32_t FreeCoeffMox(CoeffMox* record);

/* One analysis step: both branches of K values (entries of an output beyond K are set to 0;
 * at most nOutLow / nOutHigh values are written). leftExt and rightExt (L values each) are
 * read in mode 4 only and may be null otherwise; mode 4 without them returns 1. */
int32_t AnalysisFilterBank(const double* x, int32_t n, const double* lo, int32_t nLo,
                           const double* hi, int32_t nHi, const double* leftExt,
                           const double* rightExt, int32_t mode, int32_t phase, double* outLow,
                           int32_t nOutLow, double* outHigh, int32_t nOutHigh);
/* One synthesis step with the synthesis pair; out receives N values. */
int32_t SynthesisFilterBank(const double* approx, int32_t nA, const double* detail, int32_t nD,
                            const double* lo, int32_t nLo, const double* hi, int32_t nHi,
                            int32_t phase, double* out);
/* Filter left | x | right with h and keep every factor-th output, starting at phase mod factor:
 * out[k] = sum_i h[nH-1-i] buf[p + k factor + i]. factor < 1 or phase < 0 returns 1. */
int32_t DecimationFilter(const double* x, int32_t n, const double* h, int32_t nH,
                         const double* left, int32_t nLeft, const double* right, int32_t nRight,
                         int32_t factor, int32_t phase, double* out, int32_t nOut);
/* Insert factor - 1 zeros after each sample and filter with h; nOut must be
 * n factor + (phase mod factor) - nH + 1 (else -20008). factor < 1, phase < 0, or a filter so
 * long that this count is negative, returns 1; nothing is written on failure. */
int32_t InterpolationFilter(const double* x, int32_t n, const double* h, int32_t nH, int32_t factor,
                            int32_t phase, double* out, int32_t nOut);

/* Multi-level transform. out (nOut values) ends with [approx J | detail J | ... | detail 1];
 * the last levels + 2 entries of lengths receive K_J, K_J, K_(J-1), ..., K_1, n
 * (lengthCount < levels + 2 returns 1). */
int32_t DWT(const double* x, int32_t n, const double* lo, int32_t nLo, const double* hi,
            int32_t nHi, const double* leftExt, const double* rightExt, int32_t levels,
            int32_t mode, int32_t phase, double* out, int32_t nOut, int32_t* lengths,
            int32_t lengthCount);
/* Inverse of DWT from its coefficient and length arrays (lengthCount = levels + 2 >= 3, else 1);
 * lengths adding up to more than nCoeffs return 1. */
int32_t invDWT(const double* coeffs, int32_t nCoeffs, const int32_t* lengths, int32_t lengthCount,
               const double* lo, int32_t nLo, const double* hi, int32_t nHi, int32_t phase,
               double* out, int32_t nOut);
/* One path through the packet tree ('0' lowpass, '1' highpass): the final node, the branches not
 * taken (level 1 first, at most nSide values, else 1), and the node length of every level
 * followed by n (lengthCount >= pathLen + 1, else 1). The inverse reads the side branches and
 * lengths within nSide and lengthCount (else 1) and returns lengths[lengthCount - 1] samples. */
int32_t ArbitraryDWT(const double* x, int32_t n, const char* path, int32_t pathLen,
                     const double* lo, int32_t nLo, const double* hi, int32_t nHi,
                     const double* leftExt, const double* rightExt, int32_t mode, int32_t phase,
                     double* finalNode, int32_t nFinal, double* side, int32_t nSide,
                     int32_t* lengths, int32_t lengthCount);
int32_t ArbitraryInvDWT(const double* finalNode, int32_t nFinal, const double* side, int32_t nSide,
                        const int32_t* lengths, int32_t lengthCount, const char* path,
                        int32_t pathLen, const double* lo, int32_t nLo, const double* hi,
                        int32_t nHi, int32_t phase, double* out, int32_t nOut);

/* One level of the two-dimensional filter bank (rows, then columns). Each sub-image holds
 * outRows x outCols coefficients, outRows = ceil((rows + L - p) / 2), outCols likewise; its
 * rowsK and colsK give its size (at least that, else 1; colsK is its row stride, entries beyond
 * the coefficients are set to 0). Sub-image 1 is lowpass along rows then lowpass along columns,
 * 2 lowpass then highpass, 3 highpass then lowpass, 4 highpass then highpass. Mode 4 (the
 * caller's own extension) has no extension arrays here and returns 4. */
int32_t AnalysisFilterBank2D(const double* image, int32_t rows, int32_t columns, const double* lo,
                             int32_t nLo, const double* hi, int32_t nHi, int32_t mode,
                             int32_t phase, double* sub1, int32_t rows1, int32_t cols1,
                             double* sub2, int32_t rows2, int32_t cols2, double* sub3,
                             int32_t rows3, int32_t cols3, double* sub4, int32_t rows4,
                             int32_t cols4);
/* Synthesis of four R x C sub-images (one size, else -20008) into the
 * (2R + p - L) x (2C + p - L) image, written with row stride outCols (out must be at least that
 * large, else 1; entries beyond it are set to 0). Nothing is written on failure. */
int32_t SynthesisFilterBank2D(const double* sub1, int32_t rows1, int32_t cols1, const double* sub2,
                              int32_t rows2, int32_t cols2, const double* sub3, int32_t rows3,
                              int32_t cols3, const double* sub4, int32_t rows4, int32_t cols4,
                              const double* lo, int32_t nLo, const double* hi, int32_t nHi,
                              int32_t phase, double* out, int32_t outRows, int32_t outCols);

/* Continuous wavelet transform of x at scaleCount scales (positive, in any order), keeping every
 * step-th time position: out is (n / step) x scaleCount, row-major, out[i][j] scaled by
 * -sqrt(j + 1) (the scale's position in the list). waveletType 0 Mexican hat, 1 Meyer, 2 Morlet,
 * 3 the caller's userCount >= 2 samples at spacing dt > 0. The record's arrays (sized by the
 * caller: 1024, or userCount) receive the grid and the integrated wavelet (type 3: the samples
 * times dt), and its counts are set. Codes: 1 length, 22 step, 11 type, then 1 for a missing
 * record, too few user samples, dt or a scale not positive; nothing is written on failure. */
int32_t CWT(const double* x, int32_t n, int32_t waveletType, const double* userSamples,
            int32_t userCount, double dt, const double* scales, int32_t scaleCount, int32_t step,
            double* out, CoeffMox* wavelet);

/* Scaling function and wavelet of the pair (lowpass first) by the cascade algorithm, J
 * iterations: both filters are brought to n = max(nLo, nHi) taps (the shorter centred, rounded
 * down), and phi and psi (caller-sized) receive N = 2^J (n - 1) samples each at spacing 2^-J.
 * Codes: 17 J <= 0, 18 a filter without taps (highpass first), 17 a grid past 2^31 - 1. */
int32_t MotherWavScaling(const CoeffMox* pair, int32_t iterations, double* phi, int32_t* phiLength,
                         double* psi, int32_t* psiLength, double* spacing);

/* Wavelet packets. Nodes are numbered breadth-first: node (depth d, position p) has index
 * 2^d - 1 + p, its children 2k + 1 (lowpass) and 2k + 2 (highpass); a path of d characters
 * '0'/'1' (first split first) names the node whose position it spells in binary. A PacketTree
 * lists the terminal nodes in the order their coefficients follow each other in the PacketData's
 * store. The arrays of both records belong to the library: only MakeTree/MakeData, the packet
 * operations and DeleteTree/DeleteData allocate or free them. Codes: 19 bad path or node index,
 * 20 node already terminal, 21 not a terminal node or empty tree, 24 entropy parameter out of
 * range, 27 tree not full, 31 entropy near zero met by the optimal-node search. A failing call
 * leaves the records as they were. */
#ifndef ZEL_PACKET_NODE_ADDRESS_DEFINED
#define ZEL_PACKET_NODE_ADDRESS_DEFINED
typedef struct {
  int32_t depth;
  int32_t position;
  int32_t index;
} PacketNodeAddress;
#endif

typedef struct {
  int32_t* nodes;   /* indices of the terminal nodes, in store order */
  int32_t* lengths; /* coefficient count of each */
  int32_t count;
} PacketTree;

typedef struct {
  double* coeffs; /* the terminal nodes' coefficients, concatenated in list order */
  int32_t coeffCount;
  int32_t* levelLengths; /* node length at depth 0 .. depth */
  int32_t depth;
  double* entropy; /* by node index; entries never computed hold NaN */
  int32_t maxIndex;
  double* synthesisLow;
  int32_t synthesisLowCount;
  double* synthesisHigh;
  int32_t synthesisHighCount;
  double* analysisLow;
  int32_t analysisLowCount;
  double* analysisHigh;
  int32_t analysisHighCount;
  int32_t mode;
  int32_t entropyType; /* 0 Shannon, 1 threshold, 2 SURE, 3 norm, 4 log energy, 5 user */
  double entropyParam;
} PacketData;

/* MakeTree lists the 2^depth nodes of one level with length 0; MakeData sizes the arrays of a
 * tree of that depth (one coefficient, one tap per filter, 2^(depth+1) - 1 entropy entries).
 * depth outside 0..30 returns 12. The Delete functions free the arrays (not the record). */
int32_t MakeTree(int32_t depth, PacketTree* tree);
int32_t DeleteTree(PacketTree* tree);
int32_t MakeData(int32_t depth, PacketData* data);
int32_t DeleteData(PacketData* data);
/* index = 2^depth - 1 + position (no range check; a value beyond int32 gives -1). */
int32_t DepPosToIndex(PacketNodeAddress* addr);
int32_t ReadCoefficient(PacketData* data, PacketTree* tree, int32_t index, int32_t* offset,
                        int32_t* length, int32_t* listPos);
int32_t ReadEntropy(PacketData* data, PacketTree* tree, const char* path, int32_t pathLen,
                    double* value);
int32_t WriteEntropy(double value, PacketData* data, PacketTree* tree, const char* path,
                     int32_t pathLen);
/* Copies min(count, node length) values over the terminal node's coefficients and stores the
 * entropy of all count values. */
int32_t WriteCoefficient(const double* values, int32_t count, PacketData* data, PacketTree* tree,
                         const char* path, int32_t pathLen);
/* The entropy measure `type` of n values; -20061 for an unknown type (nothing written). */
int32_t EntropyCom(const double* s, int32_t n, int32_t type, double x, double* value);
/* Decomposition to `depth` (records rebuilt), split of a terminal node into its children, join
 * of the subtree under a node (a node below a terminal node: 19), and reconstruction into out
 * (levelLengths[0] values; the tree becomes the root alone). Mode 4 is refused with 4. */
int32_t WPacketDecomposition1D(const double* x, int32_t n, int32_t depth,
                               const CoeffMox* synthesisPair, const CoeffMox* analysisPair,
                               int32_t mode, int32_t entropyType, double entropyParam,
                               PacketData* data, PacketTree* tree);
int32_t WPacketSplit1D(PacketData* data, PacketTree* tree, PacketNodeAddress* node);
int32_t WPacketJoin1D(PacketData* data, PacketTree* tree, PacketNodeAddress* node);
int32_t WPacketReconstruct1D(PacketData* data, PacketTree* tree, double* out, int32_t* outLength);
/* The node of a full tree whose entropy changes most (criterion 0) or least from its parent's. */
int32_t WPacketOptimalPath(PacketData* data, PacketTree* tree, int32_t criterion,
                           PacketNodeAddress* result);

/* Coefficient file and numeric text. ReadCoeffMox reads up to four blocks of numbers from the
 * text file at path into first (lowpass, highpass) and second (lowpass, highpass); with first
 * null the first two blocks go to second, with second null reading stops after two blocks.
 * Either "." or "," is read as the decimal separator. Returns 28 when the file can't be opened,
 * 29 when it ends before a block starts or has ended properly (every block but the fourth ends
 * at an empty line; a last line without its line feed is refused), -20001 when memory is short.
 * The records' counts follow the reading; their array pointers are stored only on success, so
 * pass records from AllocCoeffMox (any arrays they hold are not freed). A number longer than
 * 1007 characters keeps its first 1007.
 * StringConvert copies the numbers of text (length bytes) to out (room for length bytes),
 * reducing what lies between them to one space or one line feed, dropping separators in front
 * and one trailing space, and writing every decimal separator as "," (toComma 1) or "." (any
 * other value); *outLength receives the bytes written. Returns 0 (1 for null pointers). */
int32_t ReadCoeffMox(const char* path, CoeffMox* first, CoeffMox* second);
int32_t StringConvert(const char* text, int32_t length, int32_t toComma, char* out,
                      int32_t* outLength);

/* Denoising. DeNoise1D decomposes x (n values) over levels levels (levels <= 0: floor(log2 n);
 * never more than log2 n rounded), shrinks the coefficients by threshold rule 0 SURE,
 * 1 heuristic SURE, 2 universal sqrt(2 ln m), 3 minimax (m: every coefficient of the
 * decomposition, approximation included, for rules 2 and 3; the level's own for 0 and 1), soft
 * (softOrHard != 0) or hard, rescaled by 0 nothing, 1 the finest level's noise estimate, 2 each
 * level's own (median |d| / 0.6745), on coefficient set 0 the details, 1 the details and the
 * approximation, 2 the details with the approximation set to 0, and reconstructs n values into
 * out. Returns 1 n <= 0, 16 phase < 0, 18 a missing pair or empty filter, 12 no level, 4 mode 4
 * (no extension arrays here) or an unknown mode, -20061 an unknown rule, rescaling or set,
 * -20104 NaN met by the noise estimate, -20001, or a code of DWT / invDWT.
 * Detrend removes the trend: the approximation of round(log2 n (1 - min(trendFactor, 1)))
 * levels, reconstructed (trendFactor <= 0 or NaN: no trend; 0 levels: all trend). */
int32_t DeNoise1D(const double* x, int32_t n, int32_t levels, int32_t thresholdRule,
                  int32_t softOrHard, int32_t rescaling, int32_t mode, const CoeffMox* analysisPair,
                  const CoeffMox* synthesisPair, int32_t phase, int16_t coefficientSet,
                  double* out);
int32_t Detrend(const double* x, int32_t n, double trendFactor, int32_t mode, const double* leftExt,
                const double* rightExt, const CoeffMox* analysisPair, const CoeffMox* synthesisPair,
                int32_t phase, double* detrended, double* trend);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_WAVELET_WAVRA_H */
