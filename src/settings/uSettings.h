#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quillora {

// The program's key below HKEY_CURRENT_USER; a website's subkey is this path, a backslash and its name.
inline const std::string kSettingsKey = "Software\\Ostrandel\\Quillora";

enum TRegValueKind { rvkString, rvkInteger, rvkCurrency, rvkFloat, rvkBool, rvkDate, rvkTime, rvkDateTime };

// A 64-bit fixed-point number with four decimals: 12.5 is held as 125000.
struct TCurrency {
    std::int64_t Scaled = 0;
    bool operator==(const TCurrency&) const = default;
};

// The OLE Automation date: days since 30 December 1899, the fraction being the local time of day.
struct TOleDateTime {
    double Days = 0;
    bool operator==(const TOleDateTime&) const = default;
};

TOleDateTime ToOleDateTime(std::chrono::system_clock::time_point when);
// Throws std::invalid_argument for a value the clock cannot hold (outside about 1678 to 2262: a damaged
// setting).
std::chrono::system_clock::time_point FromOleDateTime(TOleDateTime value);

// A value as ReadRegValue gives it: std::string for rvkString, int for rvkInteger, TCurrency for
// rvkCurrency, double for rvkFloat, bool for rvkBool, TOleDateTime for the three date-time kinds.
using TRegValue = std::variant<std::string, int, TCurrency, double, bool, TOleDateTime>;

// The value of that kind, or the kind's zero (empty, 0, false) when the key or value is missing, the
// value has another registry type, or the settings file cannot be read. A damaged settings file throws
// ERegistryFileDamaged (settings/uRegistry.h).
TRegValue ReadRegValue(const std::string& keyPath, const std::string& valueName, TRegValueKind kind);
// Converts `value` to the kind and writes it, creating the key when missing. When the settings file
// cannot be written, nothing is written and EFileError says why, naming the file; a key path that no
// key can have is std::invalid_argument. A string is only converted to rvkString and back;
// std::invalid_argument otherwise.
void WriteRegValue(const std::string& keyPath, const std::string& valueName, const TRegValue& value,
                   TRegValueKind kind);

std::string ReadRegString(const std::string& keyPath, const std::string& valueName);
int ReadRegInteger(const std::string& keyPath, const std::string& valueName);
bool ReadRegBool(const std::string& keyPath, const std::string& valueName);
void WriteRegString(const std::string& keyPath, const std::string& valueName, const std::string& value);
void WriteRegInteger(const std::string& keyPath, const std::string& valueName, int value);
void WriteRegBool(const std::string& keyPath, const std::string& valueName, bool value);

// A string value in the text form of a string list: every name followed by CR LF. Reading also
// accepts a last name without line end; an empty or missing value gives no names.
std::vector<std::string> ReadRegStringList(const std::string& keyPath, const std::string& valueName);
void WriteRegStringList(const std::string& keyPath, const std::string& valueName,
                        const std::vector<std::string>& names);

// A website's subkey path. Its account has functions of its own (settings/uSiteAccount.h).
std::string SiteKey(const std::string& website);

} // namespace quillora
