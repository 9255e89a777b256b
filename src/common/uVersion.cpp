/*
 * Returns the version text stamped in at build time, alone or after a program name.
 */
#include "common/uVersion.h"

namespace quillora {

std::string GetFileVersionText() {
    return QUILLORA_FILE_VERSION;
}

std::string VersionLine(const std::string& program) {
    return program + " " + GetFileVersionText();
}

} // namespace quillora
