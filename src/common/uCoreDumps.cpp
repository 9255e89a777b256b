#include "common/uCoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace quillora {

// Neither call can fail for a process's own limit lowered to 0 and its own flag cleared.
void DisableCoreDumps() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace quillora
