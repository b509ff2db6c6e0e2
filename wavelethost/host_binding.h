// How the wavelet host wrapper finds the host's NumericArrayResize: at run time, on first use,
// in whichever loaded module is the host run-time. Nothing is loaded; a process without the host
// run-time, or whose host lacks the function, is ended with a message (exit code 1).
#pragma once

namespace zel::wavhost {

// The host module in the order the wrapper tries them: the module set with SetQRTModule; the
// main program when it exports "gQRTVersion" or "AZNewHandle"; an already-loaded libqrt.so;
// an already-loaded libqrffrt.so (null when none of these is there).
void* FindHostModule();

}  // namespace zel::wavhost
