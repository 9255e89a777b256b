#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quillora::test {

// Limits for a function run in a child process (setrlimit, as prlimit sets them).
struct TChildLimits {
    // Bytes of address space beyond what the process uses when the child starts; 0: no limit. Not
    // applied under the address or thread sanitizer, whose shadow memory no such limit allows.
    std::uint64_t ExtraAddressSpace = 0;
    // The largest file the child may write; 0: no limit. A write past it fails with EFBIG, unless
    // `KilledByFileSize` lets SIGXFSZ end the child in the middle of it.
    std::uint64_t FileSize = 0;
    bool KilledByFileSize = false;
};

// How the child ended and what its function returned (or "exception: <what>" for one it threw,
// "std::bad_alloc" for running out of memory).
struct TChildOutcome {
    bool Exited = false; // false: ended by the signal `Signal`
    int Signal = 0;
    std::string Output;
};

// Runs `body` in a forked child under the limits; the test process itself is never limited. When no
// limit applies in this build (only an address space limit under a sanitizer), `body` runs in this
// process.
TChildOutcome RunInChild(const TChildLimits& limits, const std::function<std::string()>& body);

// Whether ExtraAddressSpace is applied in this build.
bool AddressSpaceLimitApplies();

} // namespace quillora::test
