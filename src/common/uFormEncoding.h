#pragma once

#include <string>

namespace quillora {

// Form encoding of a keyword value: letters, digits and * @ . _ - $ ! ' ( ) stay, a space becomes "+",
// every other byte "%XX" with upper-case hex digits.
std::string HTTPEncode(const std::string& text);

// What the HTTP client does to the value part of a url-encoded body line: * # % < > space [ ] and every
// byte below 33 or above 128 become "%XX".
std::string EncodeFormValue(const std::string& text);

} // namespace quillora
