#pragma once

#include <atomic>
#include <cstddef>

namespace quillora {

// How many of `wanted` bytes of a request body may be sent now under the upload speed limit;
// waits while none may, in slices of at most 100 ms, and returns 0 only once `aborted` is set.
std::size_t TakeUploadAllowance(std::size_t wanted, const std::atomic<bool>& aborted);

} // namespace quillora
