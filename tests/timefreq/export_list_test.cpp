// libchirpa exports exactly its entry points: the list in symbols/libchirpa.txt (which limits
// the linker's exports, and which tests/exports compares with the built library) must name every
// entry point of the library and nothing else.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace {

// Every exported entry point of libchirpa, by family.
const std::set<std::string> kEntryPoints = {
    // Analysis objects
    "ZelCreateRefH", "ZelCopyRefH", "ZelDisposeRefH", "ZelGetSizeH", "ZelGetParamH", "ZelSetDataH",
    "ZelGetDataH",
    // Rendering and region masks
    "ZelGetGraphH", "ZelBinanryMaskH", "ZelGetMaskH",
    // STFT spectrograms and the streaming STFT
    "ZelReSTFTSpH", "ZelCxSTFTSpH", "ZelReSTFTWithICH", "ZelCxSTFTWithICH",
    // Wigner-Ville and Cohen-class distributions, instantaneous frequency
    "ZelReWVDH", "ZelCxWVDH", "ZelReCohenH", "ZelCxCohenH", "ZelReConeAndCWDH", "ZelCxConeAndCWDH",
    "ZelInstantFreqH",
    // Gabor dual window, transforms and expansions in one and two dimensions
    "ZelFastDualH", "ZelReDGTH", "ZelCxDGTH", "ZelReDGEH", "ZelCxDGEH", "ZelDGEH", "ZelDGT2DH",
    "ZelDGE2DH",
    // Gabor spectrogram and its mean instantaneous frequency
    "ZelGaborSpH", "ZelMIFOfGaborSpH",
    // Adaptive transform, expansions and spectrogram
    "ZelReAdaptTransH", "ZelCxAdaptTransH", "ZelReAdaptExpanH", "ZelCxAdaptExpanH",
    "ZelAdaptSpExH"};

std::set<std::string> ListedSymbols() {
  std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/symbols/libchirpa.txt");
  EXPECT_TRUE(in.good());
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    names.insert(line.substr(first, line.find_last_not_of(" \t") - first + 1));
  }
  return names;
}

TEST(ExportList, NamesEveryEntryPointAndNothingElse) {
  EXPECT_EQ(kEntryPoints.size(), 36u);
  EXPECT_EQ(ListedSymbols(), kEntryPoints);
}

}  // namespace
