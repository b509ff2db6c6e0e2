// libchirpa exports exactly its entry points: the list in symbols/libchirpa.txt (which limits
// the linker's exports, and which tests/exports compares with the built library) must name every
// entry point of the library and nothing else. Families still being built are named in
// kNotYetBuilt; whoever lands one adds its names to the list file and removes them here.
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

// Entry points whose families have not landed yet. Remove names as they land; the test fails
// both when a listed name is still here and when a name here is missing from the list file.
const std::set<std::string> kNotYetBuilt = {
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

TEST(ExportList, NamesEveryBuiltEntryPointAndNothingElse) {
  EXPECT_EQ(kEntryPoints.size(), 36u);
  std::set<std::string> expected;
  for (const std::string& name : kEntryPoints) {
    if (!kNotYetBuilt.contains(name)) expected.insert(name);
  }
  for (const std::string& name : kNotYetBuilt) {
    EXPECT_TRUE(kEntryPoints.contains(name)) << name << " is no entry point of libchirpa";
  }
  EXPECT_EQ(ListedSymbols(), expected);
}

}  // namespace
