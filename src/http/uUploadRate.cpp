#include "http/uUploadRate.h"

namespace quillora {

std::size_t TakeUploadAllowance(std::size_t wanted, const std::atomic<bool>&) {
    return wanted;
}

} // namespace quillora
