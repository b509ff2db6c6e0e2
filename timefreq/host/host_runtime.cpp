// libchirpa reaches the host's memory manager directly: the host process provides
// NumericArrayResize when it loads the library.
#include "hostarrays/host_runtime.h"

#include "hostarrays/host_resize.h"

namespace zel::host {

ResizeFunction HostResizeFunction() {
  return &NumericArrayResize;
}

}  // namespace zel::host
