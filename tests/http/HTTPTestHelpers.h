#pragma once

#include "settings/uConnectionSettings.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace quillora::test {

using TLines = std::vector<std::string>;

// The demo website's /echo page: "Name: value" lines for the request line, the body's length and CRC-32
// ("Request-Body-Length", "Request-Body-CRC32") and the headers, a blank line, then the body (up to
// 1 MiB). The value of the first header line of that name, or empty.
std::string EchoHeader(const TLines& lines, const std::string& name);
bool HasEchoHeader(const TLines& lines, const std::string& name);
std::string EchoBody(const TLines& lines);
// The CRC-32 of the bytes as /echo tells it: eight lower-case hex digits.
std::string Crc32Of(const std::string& bytes);

// The text between prefix and suffix on the first line that holds the prefix, as a catalogue's
// pattern would cut it; empty when no line holds it.
std::string Cut(const TLines& lines, const std::string& prefix, const std::string& suffix);

std::string RandomBytes(std::size_t size);

// Whether the text, as it stands or percent-decoded once or twice (with "+" read as a blank or as it
// stands), holds the secret.
bool RevealsSecret(const std::string& text, const std::string& secret);

// Passwords that a user can type and that request forms mangle: blanks, "#", "%", "&", "+", "=" and
// letters beyond ASCII.
extern const std::vector<std::string> kHostilePasswords;

// Collects the debug log while it lives; logging is off again afterwards.
class TDebugCapture {
public:
    TDebugCapture();
    ~TDebugCapture();
    TDebugCapture(const TDebugCapture&) = delete;
    TDebugCapture& operator=(const TDebugCapture&) = delete;

    // The messages logged so far, without their time stamps.
    std::vector<std::string> Messages();

private:
    std::mutex FMutex;
    std::vector<std::string> FMessages;
};

// Sets the process-wide connection settings while it lives; direct connection again afterwards.
class TScopedConnectionSettings {
public:
    explicit TScopedConnectionSettings(const TConnectionSettings& settings) {
        SetConnectionSettings(settings);
    }
    ~TScopedConnectionSettings() { SetConnectionSettings({}); }
    TScopedConnectionSettings(const TScopedConnectionSettings&) = delete;
    TScopedConnectionSettings& operator=(const TScopedConnectionSettings&) = delete;
};

} // namespace quillora::test
