// A host program for the Windows binding test, built four ways like its Linux counterpart
// (tests/wavelethost/probes/binding_probe.cpp): exporting "gQRTVersion" and/or "AZNewHandle"
// and/or its own NumericArrayResize, or none of them. It loads wavrahost.dll, makes the wrapper
// size an output (the first use binds the host function) and prints which resize function was
// bound: "bound: main" (its own) or "bound: qrt" (qrt.dll's).
//   binding_probe_<kind>.exe [override | loaded | late-override | alternative]
// ("alternative" loads qrffrt.dll, a copy of the stand-in under the host run-time's other name.)
//
// The wrapper's fatal message box would wait for a click; the probe replaces MessageBoxA in the
// wrapper's import table with a recorder that prints the caption, the text and the style and
// returns at once, so the process then ends exactly as the wrapper ends it (ExitProcess(1)).
#ifdef _WIN32

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define PROBE_EXPORT extern "C" __declspec(dllexport)

namespace {
int gMainResizes = 0;
}

#ifdef PROBE_GQRT_VERSION
PROBE_EXPORT const int32_t gQRTVersion = 7;
#endif
#ifdef PROBE_AZ_NEW_HANDLE
PROBE_EXPORT void AZNewHandle() {}
#endif
#ifdef PROBE_RESIZE
// Blocks from malloc, as qrt.dll's, so either function may resize them.
PROBE_EXPORT int32_t NumericArrayResize(int32_t, int32_t numDims, void*** handle, size_t count) {
  ++gMainResizes;
  void* block = std::realloc(**handle, 8 * static_cast<size_t>(numDims) + 8 * count + 8);
  if (block == nullptr) return 2;
  **handle = block;
  return 0;
}
#endif

namespace {

using PolyPhase = int32_t (*)(void**, void**, int32_t, int32_t, int32_t, void**);
using SetModule = void* (*)(void*);

int WINAPI RecordMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT style) {
  std::printf("message box: caption \"%s\", text \"%s\", style 0x%x\n", caption, text, style);
  std::fflush(stdout);
  return IDOK;
}

// Points the import of `function` from `dll` in `module`'s import address table at
// `replacement`; false when the module does not import it by name.
bool PatchImport(HMODULE module, const char* dll, const char* function, void* replacement) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return false;
  for (auto* entry =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if ((names->u1.Ordinal & IMAGE_ORDINAL_FLAG) != 0) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                          &protection)) {
        return false;
      }
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return true;
    }
  }
  return false;
}

// A DoubleArray1D of n values 1, 2, ... on malloc'd blocks.
void** Array(int32_t n) {
  auto** handle = static_cast<void**>(std::malloc(sizeof(void*)));
  *handle = std::calloc(1, 8 + 8 * static_cast<size_t>(n) + 8);
  std::memcpy(*handle, &n, sizeof n);
  auto* values = reinterpret_cast<double*>(static_cast<char*>(*handle) + 8);
  for (int32_t i = 0; i < n; ++i) values[i] = i + 1;
  return handle;
}

HMODULE Open(const char* name) {
  HMODULE module = LoadLibraryA(name);
  if (module == nullptr) {
    std::fprintf(stderr, "probe: cannot load %s (error %lu)\n", name, GetLastError());
    std::exit(3);
  }
  return module;
}

template <class F>
F Function(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  HMODULE wrapper = Open("wavrahost.dll");
  auto polyPhase = Function<PolyPhase>(wrapper, "ZelPolyPhaseFilterH");
  auto setModule = Function<SetModule>(wrapper, "SetQRTModule");
  if (polyPhase == nullptr || setModule == nullptr) return 3;
  if (!PatchImport(wrapper, "user32.dll", "MessageBoxA",
                   reinterpret_cast<void*>(&RecordMessageBox))) {
    std::fprintf(stderr, "probe: wavrahost.dll does not import MessageBoxA from user32.dll\n");
    return 3;
  }
  HMODULE qrt = nullptr;
  if (mode == "override" || mode == "loaded" || mode == "late-override") {
    qrt = Open("qrt.dll");
    if (mode == "override") setModule(qrt);
  }
  if (mode == "alternative") Open("qrffrt.dll");
  void **x = Array(4), **h = Array(2), **out = Array(1);
  if (polyPhase(x, h, 1, 1, 3, out) != 0) return 4;
  if (mode == "late-override") {
    setModule(qrt);  // after binding: no effect
    gMainResizes = 0;
    if (polyPhase(x, h, 1, 1, 3, out) != 0) return 4;
  }
  const auto* y = reinterpret_cast<const double*>(static_cast<char*>(*out) + 8);
  // h = {1, 2}: out[i] = x[1 + i] + 2 x[i] = (i + 2) + 2 (i + 1).
  if (y[0] != 4 || y[1] != 7 || y[2] != 10) return 5;
  std::printf("bound: %s\n", gMainResizes > 0 ? "main" : "qrt");
  return 0;
}

#endif  // _WIN32
