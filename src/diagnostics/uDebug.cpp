/*
 * Keeps one process-wide log state behind a mutex: the sink, an optional main thread and a counted
 * set of secrets. DebugLog tests the atomic flag without the lock, then under the lock stamps the
 * time, masks secrets with MaskSecrets and posts the line to the main thread or calls the sink
 * directly. Each RegisterSecret needs its own ForgetSecret before the secret stops being masked.
 */
#include "diagnostics/uDebug.h"

#include "common/uFileUtils.h"
#include "common/uMainThread.h"
#include "diagnostics/uSecretMask.h"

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

// Atomic so the flag can be read from any thread without the mutex.
std::atomic<bool> gDebugMode{false};

struct TLogState {
    std::mutex mutex;
    TDebugSink sink;
    TMainThread* mainThread = nullptr;
    std::map<std::string, int> secrets; // with how many registrations use each
};

TLogState& LogState() {
    // Created on first use; a function-local static is initialized once even when threads race.
    static TLogState state;
    return state;
}

const std::string kMask = "********";

// Locales from newlocale must be released with freelocale.
struct TLocaleDeleter {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using TLocale = std::unique_ptr<std::remove_pointer_t<locale_t>, TLocaleDeleter>;

// The date and time conventions of the user's environment (LC_ALL, LC_TIME or LANG), or the C
// locale's when the named locale is not installed. Read afresh, as the settings are.
TLocale UserTimeLocale() {
    // The empty name takes the locale from the environment; newlocale gives null when it is not
    // installed.
    if (locale_t user = newlocale(LC_TIME_MASK, "", nullptr)) {
        return TLocale(user);
    }
    return TLocale(newlocale(LC_TIME_MASK, "C", nullptr));
}

// Called with the state's lock held.
std::string Redact(const std::string& text, const TLogState& state) {
    std::vector<std::string> secrets;
    for (const auto& entry : state.secrets) {
        secrets.push_back(entry.first);
    }
    return MaskSecrets(text, secrets, kMask);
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
    // Sub-second part: 00:00:00.001 is not midnight and keeps its time.
    const auto fraction = when.time_since_epoch() % std::chrono::seconds(1);
    const bool midnight =
        local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0 && fraction.count() == 0;
    char text[128];
    const TLocale locale = UserTimeLocale();
    // strftime_l returns 0 when the text does not fit the buffer, giving an empty stamp.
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
    // Without a sink the line is dropped even in debug mode.
    if (!state.sink) {
        return;
    }
    std::string text = Redact("[" + FormatLogTime(std::chrono::system_clock::now()) + "] " + message, state);
    if (state.mainThread) {
        // The sink is copied into the task, so a later SetDebugSink does not redirect lines
        // already posted.
        state.mainThread->Post([sink = state.sink, line = std::move(text)] { sink(line); });
    } else {
        // Runs with the lock held; the mutex is not recursive, so the sink must not log or
        // register secrets itself.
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
    // Forgetting a secret that was never registered does nothing.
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
