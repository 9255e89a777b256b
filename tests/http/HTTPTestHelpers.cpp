/*
 * Helpers for the HTTP tests: readers for the demo website's echo answers and scraped pages, a
 * check whether a text shows a secret plainly or percent-encoded, a checksum, reproducible random
 * bytes, and TDebugCapture, which collects debug messages while it lives.
 */
#include "HTTPTestHelpers.h"

#include "diagnostics/uDebug.h"

#include <cctype>
#include <cstdio>
#include <random>
#include <zlib.h>

namespace quillora::test {
namespace {

// Turns each '%' with two hex digits into one byte, leaves malformed escapes such as "%zz" as they
// are, and maps '+' to a blank only when plusIsBlank is set; "q%2C" gives "q,".
std::string PercentDecoded(const std::string& text, bool plusIsBlank) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto hex = [&](std::size_t at) {
            return std::isxdigit(static_cast<unsigned char>(text[at])) != 0;
        };
        if (text[i] == '%' && i + 2 < text.size() && hex(i + 1) && hex(i + 2)) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += plusIsBlank && text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

} // namespace

const std::vector<std::string> kHostilePasswords = {
    "two words", "a#b", "100%", "a&b=c", "x+y", "P\xC3\xA4ssw\xC3\xB6rd", "%41 &#+=\xC3\xA9 %zz",
};

// Searches the text as given, decoded once and decoded twice, first keeping '+' and then reading
// it as a blank.
bool RevealsSecret(const std::string& text, const std::string& secret) {
    for (const bool plusIsBlank : {false, true}) {
        const std::string once = PercentDecoded(text, plusIsBlank);
        for (const std::string& form : {text, once, PercentDecoded(once, plusIsBlank)}) {
            if (form.find(secret) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// Headers end at the first empty line; an absent header and an empty one both give "", which
// HasEchoHeader tells apart.
std::string EchoHeader(const TLines& lines, const std::string& name) {
    const std::string prefix = name + ": ";
    for (const auto& line : lines) {
        if (line.empty()) {
            break;
        }
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(prefix.size());
        }
    }
    return {};
}

bool HasEchoHeader(const TLines& lines, const std::string& name) {
    for (const auto& line : lines) {
        if (line.empty()) {
            return false;
        }
        if (line.rfind(name + ": ", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Joins every line after the first empty one, without separators.
std::string EchoBody(const TLines& lines) {
    std::string body;
    bool inBody = false;
    for (const auto& line : lines) {
        if (inBody) {
            body += line;
        }
        inBody = inBody || line.empty();
    }
    return body;
}

std::string Crc32Of(const std::string& bytes) {
    const unsigned long crc = crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    char text[9];
    // Eight lowercase hex digits plus the terminating NUL fill the nine-byte buffer.
    std::snprintf(text, sizeof text, "%08lx", crc);
    return text;
}

std::string Cut(const TLines& lines, const std::string& prefix, const std::string& suffix) {
    for (const auto& line : lines) {
        const auto start = line.find(prefix);
        if (start != std::string::npos) {
            const std::string rest = line.substr(start + prefix.size());
            // Without the suffix, find returns npos and the rest of the line is returned.
            return rest.substr(0, rest.find(suffix));
        }
    }
    return {};
}

std::string RandomBytes(std::size_t size) {
    // Seeding with the size makes equal sizes give equal bytes on every run.
    std::mt19937 generator(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

TDebugCapture::TDebugCapture() {
    // Each message is stored without everything up to its first "] ", under FMutex, which Messages
    // also takes.
    SetDebugSink([this](const std::string& line) {
        std::lock_guard lock(FMutex);
        const auto end = line.find("] ");
        FMessages.push_back(end == std::string::npos ? line : line.substr(end + 2));
    });
    SetDebugMode(true);
}

TDebugCapture::~TDebugCapture() {
    SetDebugMode(false);
    SetDebugSink(nullptr);
}

std::vector<std::string> TDebugCapture::Messages() {
    std::lock_guard lock(FMutex);
    return FMessages;
}

} // namespace quillora::test
