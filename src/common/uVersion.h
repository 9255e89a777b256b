#pragma once

#include <string>

namespace quillora {

// The program's four-part version, "major.minor.patch.build", as the build stamped it.
std::string GetFileVersionText();

// What --version prints, the same for every program: "quillora-cli 0.1.0.0".
std::string VersionLine(const std::string& program);

} // namespace quillora
