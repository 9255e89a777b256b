#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Replaces by `mask` every text that carries one of `secrets` in a form a website or a request may
// reflect it in: raw; form- or percent-encoded (once or twice, digits in either case); HTML character
// references; JSON string escapes; and, for a run of base64 (standard or URL alphabet) or hexadecimal
// digits whose decoded bytes hold a secret, the whole run.
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets,
                        const std::string& mask);

} // namespace quillora
