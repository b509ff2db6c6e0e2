// The mark of an exported entry point: C linkage and default visibility. Everything else in the
// libraries is hidden, and each library's list in symbols/ names exactly what this marks.
#pragma once

#ifdef _WIN32
// A DLL's export table is written from its list in symbols/ (a module-definition file), so the
// mark only gives C linkage there.
#define ZEL_EXPORT extern "C"
#else
#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))
#endif
