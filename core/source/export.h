// The mark of an exported entry point: C linkage and default visibility. Everything else in the
// libraries is hidden, and each library's list in symbols/ names exactly what this marks.
#pragma once

#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))
