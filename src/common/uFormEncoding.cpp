/*
 * Two percent-encoders that differ only in which bytes pass through unchanged and in how a space
 * is written.
 */
#include "common/uFormEncoding.h"

#include <string_view>

namespace quillora {
namespace {

// High half first, so byte 0x2F becomes "%2F".
void AppendPercent(std::string& out, unsigned char byte) {
    static const char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

bool IsAsciiAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

std::string HTTPEncode(const std::string& text) {
    std::string out;
    // The worst case is three output bytes for each input byte.
    out.reserve(text.size() * 3);
    for (const unsigned char c : text) {
        if (IsAsciiAlnum(c) ||
            std::string_view("*@._-$!'()").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            AppendPercent(out, c);
        }
    }
    return out;
}

std::string EncodeFormValue(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const unsigned char c : text) {
        // A space (code 32) falls under c < 33, so here it becomes "%20" rather than the "+"
        // HTTPEncode writes.
        if (c < 33 || c > 128 ||
            std::string_view("*#%<>[]").find(static_cast<char>(c)) != std::string_view::npos) {
            AppendPercent(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace quillora
