// The host records as the host lays them out: every field's offset and every record's size and
// alignment, against the table of the platform this build is for. A pointer or handle field
// takes 8 bytes on x86-64 and 4 on 32-bit ARM, where doubles and 64-bit integers stay 8-aligned
// (the ARM procedure call standard), so the same header gives two layouts and each must be the
// one the host expects. The scalars of the interface whose width follows the platform are here
// too: the analysis-object reference number and NumericArrayResize's element count.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "timefreq/exports/chirpa.h"
#include "wavelet/wavra.h"
#include "wavelethost/wavrahost.h"

namespace {

struct Layout {
  Layout(std::string n, std::size_t s, std::size_t a, std::vector<std::size_t> o)
      : name(std::move(n)), size(s), align(a), offsets(std::move(o)) {}
  std::string name;
  std::size_t size, align;
  std::vector<std::size_t> offsets;  // in field order
};

bool operator==(const Layout& a, const Layout& b) {
  return a.name == b.name && a.size == b.size && a.align == b.align && a.offsets == b.offsets;
}

std::ostream& operator<<(std::ostream& out, const Layout& l) {
  out << l.name << ": size " << l.size << ", align " << l.align << ", offsets";
  for (std::size_t o : l.offsets) out << ' ' << o;
  return out;
}

#define ZEL_LAYOUT(T, ...) Layout(#T, sizeof(T), alignof(T), {__VA_ARGS__})
#define ZEL_AT(T, field) offsetof(T, field)

// What this build's compiler makes of the public headers.
std::vector<Layout> Built() {
  return {
      ZEL_LAYOUT(STFTSettings, ZEL_AT(STFTSettings, window), ZEL_AT(STFTSettings, timeStep),
                 ZEL_AT(STFTSettings, bins)),
      ZEL_LAYOUT(GaborSettings, ZEL_AT(GaborSettings, window), ZEL_AT(GaborSettings, timeStep),
                 ZEL_AT(GaborSettings, bins)),
      ZEL_LAYOUT(ZelOrvoParams, ZEL_AT(ZelOrvoParams, kind), ZEL_AT(ZelOrvoParams, signalLength),
                 ZEL_AT(ZelOrvoParams, timeStep), ZEL_AT(ZelOrvoParams, frequencyBins),
                 ZEL_AT(ZelOrvoParams, firstFrequencyIndex)),
      ZEL_LAYOUT(ZelOrvoInfoWords),
      ZEL_LAYOUT(FrequencyZoom, ZEL_AT(FrequencyZoom, zoom), ZEL_AT(FrequencyZoom, firstBin),
                 ZEL_AT(FrequencyZoom, binCount)),
      ZEL_LAYOUT(ChirpletParams, ZEL_AT(ChirpletParams, alpha), ZEL_AT(ChirpletParams, t0),
                 ZEL_AT(ChirpletParams, omega0), ZEL_AT(ChirpletParams, beta)),
      ZEL_LAYOUT(HostArrayPair, ZEL_AT(HostArrayPair, first), ZEL_AT(HostArrayPair, second)),
      ZEL_LAYOUT(UserWaveletRecord, ZEL_AT(UserWaveletRecord, unused),
                 ZEL_AT(UserWaveletRecord, interval), ZEL_AT(UserWaveletRecord, samples)),
      ZEL_LAYOUT(CoeffMox, ZEL_AT(CoeffMox, first), ZEL_AT(CoeffMox, firstCount),
                 ZEL_AT(CoeffMox, second), ZEL_AT(CoeffMox, secondCount)),
      ZEL_LAYOUT(PacketNodeAddress, ZEL_AT(PacketNodeAddress, depth),
                 ZEL_AT(PacketNodeAddress, position), ZEL_AT(PacketNodeAddress, index)),
      ZEL_LAYOUT(PacketTree, ZEL_AT(PacketTree, nodes), ZEL_AT(PacketTree, lengths),
                 ZEL_AT(PacketTree, count)),
      ZEL_LAYOUT(PacketData, ZEL_AT(PacketData, coeffs), ZEL_AT(PacketData, coeffCount),
                 ZEL_AT(PacketData, levelLengths), ZEL_AT(PacketData, depth),
                 ZEL_AT(PacketData, entropy), ZEL_AT(PacketData, maxIndex),
                 ZEL_AT(PacketData, synthesisLow), ZEL_AT(PacketData, synthesisLowCount),
                 ZEL_AT(PacketData, synthesisHigh), ZEL_AT(PacketData, synthesisHighCount),
                 ZEL_AT(PacketData, analysisLow), ZEL_AT(PacketData, analysisLowCount),
                 ZEL_AT(PacketData, analysisHigh), ZEL_AT(PacketData, analysisHighCount),
                 ZEL_AT(PacketData, mode), ZEL_AT(PacketData, entropyType),
                 ZEL_AT(PacketData, entropyParam)),
      // Scalars: the reference number (the object's address), the packet reference, the
      // reference library's handle and the element count of NumericArrayResize.
      ZEL_LAYOUT(uintptr_t),
      ZEL_LAYOUT(uint64_t),
      ZEL_LAYOUT(size_t),
  };
}

#undef ZEL_AT
#undef ZEL_LAYOUT

// The host's layouts, written out by hand for each platform.
std::vector<Layout> Expected() {
#if defined(__x86_64__)
  return {
      {"STFTSettings", 16, 8, {0, 8, 12}},
      {"GaborSettings", 16, 8, {0, 8, 12}},
      {"ZelOrvoParams", 20, 4, {0, 4, 8, 12, 16}},
      {"ZelOrvoInfoWords", 28, 4, {}},
      {"FrequencyZoom", 12, 4, {0, 4, 8}},
      {"ChirpletParams", 32, 8, {0, 8, 16, 24}},
      {"HostArrayPair", 16, 8, {0, 8}},
      {"UserWaveletRecord", 24, 8, {0, 8, 16}},
      {"CoeffMox", 32, 8, {0, 8, 16, 24}},
      {"PacketNodeAddress", 12, 4, {0, 4, 8}},
      {"PacketTree", 24, 8, {0, 8, 16}},
      {"PacketData",
       128,
       8,
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 108, 112, 120}},
      {"uintptr_t", 8, 8, {}},
      {"uint64_t", 8, 8, {}},
      {"size_t", 8, 8, {}},
  };
#elif defined(__arm__)
  return {
      {"STFTSettings", 12, 4, {0, 4, 8}},
      {"GaborSettings", 12, 4, {0, 4, 8}},
      {"ZelOrvoParams", 20, 4, {0, 4, 8, 12, 16}},
      {"ZelOrvoInfoWords", 28, 4, {}},
      {"FrequencyZoom", 12, 4, {0, 4, 8}},
      {"ChirpletParams", 32, 8, {0, 8, 16, 24}},
      {"HostArrayPair", 8, 4, {0, 4}},
      {"UserWaveletRecord", 24, 8, {0, 8, 16}},
      {"CoeffMox", 16, 4, {0, 4, 8, 12}},
      {"PacketNodeAddress", 12, 4, {0, 4, 8}},
      {"PacketTree", 12, 4, {0, 4, 8}},
      {"PacketData", 72, 8, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64}},
      {"uintptr_t", 4, 4, {}},
      {"uint64_t", 8, 8, {}},
      {"size_t", 4, 4, {}},
  };
#else
  return {};  // no binary interface is fixed for this platform
#endif
}

TEST(RecordLayout, EveryHostRecordIsLaidOutAsThePlatformsTableSays) {
  const std::vector<Layout> expected = Expected();
  ASSERT_FALSE(expected.empty()) << "no layout table for this platform";
  const std::vector<Layout> built = Built();
  ASSERT_EQ(built.size(), expected.size());
  for (std::size_t i = 0; i < built.size(); ++i) EXPECT_EQ(built[i], expected[i]);
}

}  // namespace
