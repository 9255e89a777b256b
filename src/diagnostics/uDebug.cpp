#include "diagnostics/uDebug.h"

#include "common/uFileUtils.h"
#include "common/uMainThread.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quillora {
namespace {

std::atomic<bool> gDebugMode{false};

struct TLogState {
    std::mutex mutex;
    TDebugSink sink;
    TMainThread* mainThread = nullptr;
    std::map<std::string, int> secrets; // with how many registrations use each
};

TLogState& LogState() {
    static TLogState state;
    return state;
}

const std::string kMask = "********";

struct TLocaleDeleter {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using TLocale = std::unique_ptr<std::remove_pointer_t<locale_t>, TLocaleDeleter>;

// The date and time conventions of the user's environment (LC_ALL, LC_TIME or LANG), or the C
// locale's when the named locale is not installed. Read afresh, as the settings are.
TLocale UserTimeLocale() {
    if (locale_t user = newlocale(LC_TIME_MASK, "", nullptr)) {
        return TLocale(user);
    }
    return TLocale(newlocale(LC_TIME_MASK, "C", nullptr));
}

// The byte of "%XX" (hexadecimal digits in either case) at `at`, or -1.
int PercentByteAt(std::string_view text, std::size_t at) {
    if (at + 2 >= text.size() || text[at] != '%') {
        return -1;
    }
    const int high = HexDigitValue(text[at + 1]);
    const int low = HexDigitValue(text[at + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The lengths of the texts at `at` that decode to `byte`: the byte itself, a blank as "+", "%XX" in
// either case, and the same once more encoded ("%25XX", "%2B" for a blank), as a body line carries
// an encoded value.
std::vector<std::size_t> EncodingsOf(unsigned char byte, std::string_view text, std::size_t at) {
    std::vector<std::size_t> lengths;
    const auto is = [&](int value) { return value == static_cast<int>(byte); };
    if (at < text.size() && static_cast<unsigned char>(text[at]) == byte) {
        lengths.push_back(1);
    }
    if (byte == ' ' && at < text.size() && text[at] == '+') {
        lengths.push_back(1);
    }
    const int decoded = PercentByteAt(text, at);
    if (is(decoded)) {
        lengths.push_back(3);
    }
    if (byte == ' ' && decoded == '+') {
        lengths.push_back(3);
    }
    if (decoded == '%' && at + 4 < text.size() && HexDigitValue(text[at + 3]) >= 0 &&
        HexDigitValue(text[at + 4]) >= 0 &&
        is(HexDigitValue(text[at + 3]) * 16 + HexDigitValue(text[at + 4]))) {
        lengths.push_back(5);
    }
    return lengths;
}

// The length of the longest text at `at` that decodes to the secret, byte by byte; 0 when none does.
std::size_t MatchAt(std::string_view text, std::size_t at, const std::string& secret) {
    const auto first = static_cast<unsigned char>(secret.front());
    const char here = text[at];
    if (here != '%' && static_cast<unsigned char>(here) != first && !(first == ' ' && here == '+')) {
        return 0;
    }
    std::vector<std::size_t> ends{at};
    for (const char c : secret) {
        std::vector<std::size_t> next;
        for (const std::size_t end : ends) {
            for (const std::size_t length : EncodingsOf(static_cast<unsigned char>(c), text, end)) {
                next.push_back(end + length);
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        if (next.empty()) {
            return 0;
        }
        ends = std::move(next);
    }
    return ends.back() - at;
}

// Called with the state's lock held. Every text that decodes to a secret is masked; where several
// start at one place, the longest.
std::string Redact(const std::string& text, const TLogState& state) {
    if (state.secrets.empty()) {
        return text;
    }
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t longest = 0;
        for (const auto& entry : state.secrets) {
            longest = std::max(longest, MatchAt(text, at, entry.first));
        }
        if (longest > 0) {
            result += kMask;
            at += longest;
        } else {
            result += text[at++];
        }
    }
    return result;
}

} // namespace

bool DebugMode() {
    return gDebugMode.load();
}

void SetDebugMode(bool on) {
    gDebugMode.store(on);
}

bool HasDebugSwitch(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& argument) { return AsciiLower(argument) == "-debug"; });
}

void SetDebugSink(TDebugSink sink, TMainThread* mainThread) {
    auto& state = LogState();
    std::lock_guard lock(state.mutex);
    state.sink = std::move(sink);
    state.mainThread = mainThread;
}

std::string FormatLogTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto fraction = when.time_since_epoch() % std::chrono::seconds(1);
    const bool midnight =
        local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0 && fraction.count() == 0;
    char text[128];
    const TLocale locale = UserTimeLocale();
    const std::size_t length = strftime_l(text, sizeof text, midnight ? "%x" : "%x %X", &local, locale.get());
    return std::string(text, length);
}

void DebugLog(const std::string& message) {
    if (!DebugMode()) {
        return;
    }
    auto& state = LogState();
    // One lock from time stamp to hand-over keeps lines in the order they were produced.
    std::lock_guard lock(state.mutex);
    if (!state.sink) {
        return;
    }
    std::string text = Redact("[" + FormatLogTime(std::chrono::system_clock::now()) + "] " + message, state);
    if (state.mainThread) {
        state.mainThread->Post([sink = state.sink, line = std::move(text)] { sink(line); });
    } else {
        state.sink(text);
    }
}

void RegisterSecret(const std::string& secret) {
    if (secret.empty()) {
        return;
    }
    auto& state = LogState();
    std::lock_guard lock(state.mutex);
    ++state.secrets[secret];
}

void ForgetSecret(const std::string& secret) {
    if (secret.empty()) {
        return;
    }
    auto& state = LogState();
    std::lock_guard lock(state.mutex);
    const auto found = state.secrets.find(secret);
    if (found != state.secrets.end() && --found->second == 0) {
        state.secrets.erase(found);
    }
}

std::string RedactSecrets(std::string text) {
    auto& state = LogState();
    std::lock_guard lock(state.mutex);
    return Redact(text, state);
}

} // namespace quillora
