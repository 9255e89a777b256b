#include "localization/uCodePages.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <stdexcept>

namespace quillora {

namespace {

struct TIconvCloser {
    void operator()(void* converter) const { iconv_close(static_cast<iconv_t>(converter)); }
};
using TIconv = std::unique_ptr<void, TIconvCloser>;

TIconv OpenIconv(const std::string& to, const std::string& from) {
    const iconv_t converter = iconv_open(to.c_str(), from.c_str());
    return TIconv(converter == reinterpret_cast<iconv_t>(-1) ? nullptr : converter);
}

// The iconv name of a Windows code page; the IBM and Windows pages share their numbers.
std::string IconvName(int codePage) {
    switch (codePage) {
    case 65001:
        return "UTF-8";
    case 20127:
        return "ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 54936:
        return "GB18030";
    case 10000:
        return "MACINTOSH";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    default:
        break;
    }
    if (codePage >= 28591 && codePage <= 28599) {
        return "ISO-8859-" + std::to_string(codePage - 28590);
    }
    return "CP" + std::to_string(codePage);
}

// Opens the conversion between UTF-8 and a code page, falling back to the ANSI page when the system
// does not know the page.
TIconv OpenCodePage(int codePage, bool toCodePage) {
    if (codePage > 0) {
        const std::string name = IconvName(codePage);
        if (TIconv converter = toCodePage ? OpenIconv(name, "UTF-8") : OpenIconv("UTF-8", name)) {
            return converter;
        }
    }
    const std::string ansi = IconvName(kAnsiCodePage);
    TIconv converter = toCodePage ? OpenIconv(ansi, "UTF-8") : OpenIconv("UTF-8", ansi);
    if (!converter) {
        throw std::runtime_error("This system cannot convert between UTF-8 and " + ansi);
    }
    return converter;
}

// What stands in for input that the conversion cannot take.
enum class TFallback {
    QuestionMarkPerCharacter, // one "?" for a whole UTF-8 character (or one stray byte)
    CharacterOfTheByte,       // U+0080..U+00FF for a byte 0x80..0xFF, as Windows reads undefined bytes
};

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 character that starts `text`, or 1 when no valid character starts there.
std::size_t Utf8CharacterLength(const char* text, std::size_t left) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (length > left) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) {
            return 1;
        }
    }
    return length;
}

std::string Utf8OfByte(unsigned char byte) {
    if (byte < 0x80) {
        return std::string(1, static_cast<char>(byte));
    }
    return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

std::string Convert(iconv_t converter, const std::string& input, TFallback fallback) {
    std::string output;
    char buffer[4096];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    bool flushing = false; // the last call writes what a stateful encoding still owes
    for (;;) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = flushing ? iconv(converter, nullptr, nullptr, &out, &outLeft)
                                            : iconv(converter, &in, &inLeft, &out, &outLeft);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing) {
                return output;
            }
            flushing = true;
        } else if (errno != E2BIG) {
            // EILSEQ or EINVAL: the input at `in` cannot be converted.
            const std::size_t skip =
                fallback == TFallback::QuestionMarkPerCharacter ? Utf8CharacterLength(in, inLeft) : 1;
            output += fallback == TFallback::QuestionMarkPerCharacter
                          ? std::string("?")
                          : Utf8OfByte(static_cast<unsigned char>(*in));
            in += skip;
            inLeft -= skip;
        }
    }
}

} // namespace

std::string WideToCodePage(const std::string& text, int codePage) {
    const TIconv converter = OpenCodePage(codePage, true);
    std::string bytes = Convert(converter.get(), text, TFallback::QuestionMarkPerCharacter);
    bytes.resize(bytes.find('\0') != std::string::npos ? bytes.find('\0') : bytes.size());
    return bytes;
}

std::string CodePageToUtf8(const std::string& text, int codePage) {
    const TIconv converter = OpenCodePage(codePage, false);
    return Convert(converter.get(), text, TFallback::CharacterOfTheByte);
}

std::string DecodeStoredText(const std::string& text) {
    return IsValidUtf8(text) ? text : CodePageToUtf8(text, kAnsiCodePage);
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8CharacterLength(text.data() + i, text.size() - i);
        const auto lead = static_cast<unsigned char>(text[i]);
        if (length == 1 && lead >= 0x80) {
            return false;
        }
        if (length > 1) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            const bool overlong = (lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90);
            const bool surrogate = lead == 0xED && second >= 0xA0;
            const bool tooLarge = lead == 0xF4 && second >= 0x90;
            if (overlong || surrogate || tooLarge) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace quillora
