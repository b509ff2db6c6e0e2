// How the wavelet host wrapper finds the host's NumericArrayResize: at run time, on first use,
// in whichever loaded module is the host run-time. Nothing is loaded; a process without the host
// run-time, or whose host lacks the function, is ended with a message (exit code 1).
#pragma once

namespace zel::wavhost {

// The host module in the order the wrapper tries them: the module set with SetQRTModule; the
// main program when it exports "gQRTVersion" or "AZNewHandle"; the already-loaded host run-time
// (libqrt.so, qrt.dll); the already-loaded alternative run-time (libqrffrt.so, qrffrt.dll).
// Null when none of these is there.
void* FindHostModule();

// What each platform provides (host_binding_linux.cpp, host_binding_windows.cpp).
namespace platform {

extern const char* const kHostRunTime;         // the host run-time module's file name
extern const char* const kAlternativeRunTime;  // and its alternative's
// The main program as a module, or null; released with ReleaseMainProgram when not kept.
void* MainProgram();
void ReleaseMainProgram(void* module);
// An already-loaded module of that file name (or a versioned one); null when none. Loads
// nothing.
void* LoadedModule(const char* name);
void* ModuleSymbol(void* module, const char* name);
// The platform's fatal-error channel: the message with the caption "Fatal Error", then the
// process ends with exit code 1.
[[noreturn]] void Fatal(const char* text);

}  // namespace platform
}  // namespace zel::wavhost
