#include "common/uVersion.h"

namespace quillora {

std::string GetFileVersionText() {
    return QUILLORA_FILE_VERSION;
}

} // namespace quillora
