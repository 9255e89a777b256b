/*
 * Reads and writes typed settings as registry values. Text is stored as a string, integers and
 * flags as a DWORD, and currency, floats and dates as eight little-endian bytes; ReadFromKey and
 * WriteToKey use the same layouts, so values come back unchanged. Reading starts from the kind's
 * zero and keeps it whenever the key, the value or a value of the right shape is missing. Writing
 * first converts the value to the kind, rounding half to even and refusing out-of-range numbers
 * and text of the wrong kind. The OLE date functions convert between the system clock and day
 * counts in local time.
 */
#include "settings/uSettings.h"

#include "diagnostics/uDebug.h"
#include "settings/uRegistry.h"

#include <bit>
#include <cmath>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quillora {

namespace {

constexpr std::chrono::sys_days kOleEpoch{std::chrono::year{1899} / 12 / 30};
constexpr double kMillisecondsPerDay = 86400000.0;
// The OLE day of 1 January 1970: sys_days{1970y/1/1} - kOleEpoch is 25569 days.
constexpr double kUnixEpochOleDay = 25569;
// How far from 1970 the clock reaches (about 1678 to 2262), less a day for the local time offset.
constexpr double kClockReachDays = static_cast<double>(
    std::chrono::floor<std::chrono::days>(std::chrono::system_clock::duration::max()).count() - 1);
constexpr double kCurrencyScale = 10000.0;

TRegValue DefaultOf(TRegValueKind kind) {
    switch (kind) {
    case rvkString:
        return std::string();
    case rvkInteger:
        return 0;
    case rvkCurrency:
        return TCurrency{};
    case rvkFloat:
        return 0.0;
    case rvkBool:
        return false;
    case rvkDate:
    case rvkTime:
    case rvkDateTime:
        break;
    }
    // The date kinds get day 0, midnight at the start of 30 December 1899.
    return TOleDateTime{};
}

// A settings file that cannot be read counts as a key that cannot be opened: the debug log says why and
// the caller goes on with the defaults. A damaged file reaches the caller.
void TryRegistryRead(const std::function<void()>& access) {
    try {
        access();
    } catch (const ERegistryFileDamaged&) {
        throw;
    } catch (const EFileError& error) {
        DebugLog(error.what());
    } catch (const std::invalid_argument& error) {
        DebugLog(error.what());
    }
}

std::optional<TRegValue> ReadFromKey(const TRegistryKey& key, const std::string& name, TRegValueKind kind) {
    switch (kind) {
    case rvkString:
        return key.ReadString(name);
    case rvkInteger:
        // A DWORD read as int keeps its bits: 0xFFFFFFFF becomes -1, which undoes WriteToKey's
        // cast.
        if (const auto number = key.ReadDword(name)) {
            return static_cast<int>(*number);
        }
        return std::nullopt;
    case rvkBool:
        if (const auto number = key.ReadDword(name)) {
            return *number != 0;
        }
        return std::nullopt;
    case rvkCurrency:
    case rvkFloat:
    case rvkDate:
    case rvkTime:
    case rvkDateTime:
        break;
    }
    const auto bytes = key.ReadBinary(name);
    // A binary value of any other length counts as a value of another type; ReadRegValue then logs
    // it and keeps the default.
    if (!bytes || bytes->size() != 8) {
        return std::nullopt;
    }
    // Undoes WriteToKey's LittleEndianBytes of the eight bytes, then reinterprets the bits for the
    // kind.
    const std::uint64_t bits = LittleEndianValue(*bytes);
    if (kind == rvkCurrency) {
        return TCurrency{static_cast<std::int64_t>(bits)};
    }
    if (kind == rvkFloat) {
        return std::bit_cast<double>(bits);
    }
    return TOleDateTime{std::bit_cast<double>(bits)};
}

// Precondition: the value is not a string, because std::get would throw std::bad_variant_access
// for one. A currency becomes its decimal value (125000 gives 12.5), a flag becomes 1 or 0, and a
// date becomes its day count.
double NumberOf(const TRegValue& value) {
    if (const auto* number = std::get_if<int>(&value)) {
        return *number;
    }
    if (const auto* currency = std::get_if<TCurrency>(&value)) {
        return static_cast<double>(currency->Scaled) / kCurrencyScale;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return *number;
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? 1 : 0;
    }
    return std::get<TOleDateTime>(value).Days;
}

// Rounds half to even, as the conversions of the original number types do.
double RoundedWithin(double number, double lowest, double beyondHighest) {
    // std::nearbyint follows the current rounding mode, which is round to nearest even by default:
    // 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(number);
    // The negated test also refuses NaN, whose comparisons are all false. The range is half-open
    // because the upper bounds are powers of two that a double holds exactly: 2147483647.6 rounds
    // to 2147483648 and is refused.
    if (!(rounded >= lowest && rounded < beyondHighest)) {
        throw std::invalid_argument("The number " + std::to_string(number) +
                                    " is out of range for the setting");
    }
    return rounded;
}

TRegValue ConvertTo(const TRegValue& value, TRegValueKind kind) {
    if (kind == rvkString) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            return *text;
        }
        throw std::invalid_argument("Only a text can be written as a text setting");
    }
    // Text is refused here, before NumberOf, which has no case for strings.
    if (std::holds_alternative<std::string>(value)) {
        throw std::invalid_argument("A text cannot be written as a setting of another kind");
    }
    switch (kind) {
    case rvkInteger:
        if (const auto* number = std::get_if<int>(&value)) {
            return *number;
        }
        // For example, a currency of 12.5 (125000) gives 12, true gives 1, and a float of 3.5
        // gives 4.
        return static_cast<int>(RoundedWithin(NumberOf(value), -2147483648.0, 2147483648.0));
    case rvkCurrency:
        if (const auto* currency = std::get_if<TCurrency>(&value)) {
            return *currency;
        }
        if (const auto* number = std::get_if<int>(&value)) {
            // Exact: any int times 10000 stays far within the range of int64.
            return TCurrency{static_cast<std::int64_t>(*number) * 10000};
        }
        // For example, 1.23456 becomes 12345.6 and rounds to 12346, which is 1.2346.
        return TCurrency{static_cast<std::int64_t>(
            RoundedWithin(NumberOf(value) * kCurrencyScale, -9223372036854775808.0, 9223372036854775808.0))};
    case rvkFloat:
        return NumberOf(value);
    case rvkBool:
        // NaN compares unequal to 0, so it becomes true.
        return NumberOf(value) != 0;
    case rvkString:
    case rvkDate:
    case rvkTime:
    case rvkDateTime:
        break;
    }
    // The date kinds take the plain day count: the int 2 becomes 2.0, which is midnight on 1
    // January 1900.
    return TOleDateTime{NumberOf(value)};
}

void WriteToKey(TRegistryKey& key, const std::string& name, const TRegValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        key.WriteString(name, *text);
    } else if (const auto* number = std::get_if<int>(&value)) {
        // A negative int keeps its two's-complement bits: -1 is written as 0xFFFFFFFF.
        key.WriteDword(name, static_cast<std::uint32_t>(*number));
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        key.WriteDword(name, *flag ? 1 : 0);
    } else if (const auto* currency = std::get_if<TCurrency>(&value)) {
        // Eight bytes, the length ReadFromKey requires for these kinds.
        key.WriteBinary(name, LittleEndianBytes(static_cast<std::uint64_t>(currency->Scaled), 8));
    } else if (const auto* real = std::get_if<double>(&value)) {
        key.WriteBinary(name, LittleEndianBytes(std::bit_cast<std::uint64_t>(*real), 8));
    } else {
        key.WriteBinary(
            name, LittleEndianBytes(std::bit_cast<std::uint64_t>(std::get<TOleDateTime>(value).Days), 8));
    }
}

} // namespace

TOleDateTime ToOleDateTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // floor rather than truncation keeps the milliseconds in 0 to 999 for times before 1970 as
    // well.
    const auto wholeSeconds = floor<seconds>(when);
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(when - wholeSeconds).count();
    const std::time_t stamp = system_clock::to_time_t(wholeSeconds);
    std::tm local{};
    // The calendar date and the time of day come from the local time zone, because the fraction
    // holds local time.
    localtime_r(&stamp, &local);
    const sys_days date{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    const auto day = static_cast<double>((date - kOleEpoch).count());
    // For example, 1970-01-01 12:00 local gives day 25569 and fraction 0.5, so 25569.5. 1899-12-29
    // 06:00 gives day -1 and fraction 0.25, so -1.25.
    const double fraction =
        static_cast<double>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + milliseconds) /
        kMillisecondsPerDay;
    // Before the epoch the day counts down while the fraction still counts the time forward.
    return {day >= 0 ? day + fraction : day - fraction};
}

std::chrono::system_clock::time_point FromOleDateTime(TOleDateTime value) {
    using namespace std::chrono;
    // Negated so that NaN and infinities also throw. The distance is measured from 1970's OLE day
    // because the clock counts from 1970 in both directions.
    if (!(std::fabs(value.Days - kUnixEpochOleDay) < kClockReachDays)) {
        throw std::invalid_argument("The date value " + std::to_string(value.Days) + " is out of range");
    }
    // trunc goes toward zero, so -1.25 gives day -1 and a time of 0.25 day (06:00). This is the
    // sign convention ToOleDateTime writes.
    const double day = std::trunc(value.Days);
    const auto millisecondOfDay =
        static_cast<long long>(std::llround(std::fabs(value.Days - day) * kMillisecondsPerDay));
    const year_month_day date{kOleEpoch + days{static_cast<long long>(day)}};
    std::tm local{};
    local.tm_year = static_cast<int>(date.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    // All seconds of the day go into tm_sec, with hour and minute left at zero, and mktime
    // normalises them: 43200 seconds becomes 12:00.
    local.tm_sec = static_cast<int>(millisecondOfDay / 1000);
    // -1 lets mktime decide whether daylight saving time applies on that local date.
    local.tm_isdst = -1;
    return system_clock::from_time_t(std::mktime(&local)) + milliseconds(millisecondOfDay % 1000);
}

TRegValue ReadRegValue(const std::string& keyPath, const std::string& valueName, TRegValueKind kind) {
    // Starts as the kind's zero, which is kept on every path that finds no value of the right
    // shape.
    TRegValue result = DefaultOf(kind);
    TryRegistryRead([&] {
        const auto key = TRegistryKey::Open(keyPath);
        // A missing key is not an error: the default stays.
        if (!key) {
            return;
        }
        if (auto value = ReadFromKey(*key, valueName, kind)) {
            result = std::move(*value);
        } else if (key->ValueExists(valueName)) {
            DebugLog("The setting \"" + valueName + "\" of \"" + keyPath +
                     "\" has another type than expected; its default is used");
        }
    });
    return result;
}

void WriteRegValue(const std::string& keyPath, const std::string& valueName, const TRegValue& value,
                   TRegValueKind kind) {
    // Converted before the key is opened, so a value that cannot be converted throws without
    // creating the key.
    const TRegValue converted = ConvertTo(value, kind);
    TRegistryKey key = TRegistryKey::OpenOrCreate(keyPath);
    WriteToKey(key, valueName, converted);
}

std::string ReadRegString(const std::string& keyPath, const std::string& valueName) {
    return std::get<std::string>(ReadRegValue(keyPath, valueName, rvkString));
}

int ReadRegInteger(const std::string& keyPath, const std::string& valueName) {
    return std::get<int>(ReadRegValue(keyPath, valueName, rvkInteger));
}

bool ReadRegBool(const std::string& keyPath, const std::string& valueName) {
    return std::get<bool>(ReadRegValue(keyPath, valueName, rvkBool));
}

void WriteRegString(const std::string& keyPath, const std::string& valueName, const std::string& value) {
    WriteRegValue(keyPath, valueName, value, rvkString);
}

void WriteRegInteger(const std::string& keyPath, const std::string& valueName, int value) {
    WriteRegValue(keyPath, valueName, value, rvkInteger);
}

void WriteRegBool(const std::string& keyPath, const std::string& valueName, bool value) {
    WriteRegValue(keyPath, valueName, value, rvkBool);
}

std::vector<std::string> ReadRegStringList(const std::string& keyPath, const std::string& valueName) {
    const std::string text = ReadRegString(keyPath, valueName);
    std::vector<std::string> names;
    std::size_t start = 0;
    // CR, LF and CR LF each end a name. 'a\r\nb' gives a and b, 'a\n\rb' gives a, an empty name
    // and b, and '\r\n' gives one empty name.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            continue;
        }
        names.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    // Text after the last line end is a last name. Text that ends in a line end adds none, so
    // 'a\r\n' and 'a' both give a.
    if (start < text.size()) {
        names.push_back(text.substr(start));
    }
    return names;
}

void WriteRegStringList(const std::string& keyPath, const std::string& valueName,
                        const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        // Every name, the last one included, ends in CR LF, and an empty list writes the empty
        // string. A name holding CR or LF reads back as several names.
        text += name + "\r\n";
    }
    WriteRegString(keyPath, valueName, text);
}

std::string SiteKey(const std::string& website) {
    // The website name is appended as given: "Example" gives kSettingsKey followed by \Example.
    return kSettingsKey + "\\" + website;
}

} // namespace quillora
