#pragma once

#include <string>

namespace quillora {

// The program's four-part version, "major.minor.patch.build", as the build stamped it.
std::string GetFileVersionText();

} // namespace quillora
