/*
 * Keeps one process-wide copy of the connection settings behind a mutex and moves it to and from
 * the settings store. Reading builds the settings from the store and installs them through
 * SetConnectionSettings. Writing saves a copy of the current settings, with the proxy password
 * going to the secret store instead of the settings store.
 */
#include "settings/uConnectionSettings.h"

#include "diagnostics/uDebug.h"
#include "settings/uSecretStore.h"
#include "settings/uSettings.h"

#include <mutex>

namespace quillora {

namespace {

constexpr int kInetAccessDirect = 1;
constexpr int kInetAccessProxy = 2;

// Sessions copy the settings from worker threads while the main thread may replace them.
struct TConnectionState {
    std::mutex Mutex;
    TConnectionSettings Settings;
};

TConnectionState& ConnectionState() {
    // A function-local static is built once, on first use, even when threads race to it.
    static TConnectionState state;
    return state;
}

} // namespace

TConnectionSettings GetConnectionSettings() {
    auto& state = ConnectionState();
    const std::lock_guard lock(state.Mutex);
    // Returned by value, so a caller's copy is not touched by a later SetConnectionSettings.
    return state.Settings;
}

void SetConnectionSettings(const TConnectionSettings& settings) {
    RegisterSecret(settings.ProxyPassword);
    auto& state = ConnectionState();
    const std::lock_guard lock(state.Mutex);
    state.Settings = settings;
}

void ReadConnectionSettings() {
    TConnectionSettings settings;
    // Only 2 reads as proxy; a missing or unknown value gives direct.
    settings.Mode = ReadRegInteger(kSettingsKey, "Inet Access") == kInetAccessProxy ? cmProxy : cmDirect;
    settings.ProxyHost = ReadRegString(kSettingsKey, "ProxyHost");
    settings.ProxyPort = ReadRegInteger(kSettingsKey, "ProxyPort");
    settings.ProxyUsername = ReadRegString(kSettingsKey, "ProxyUsername");
    // An account with no stored password reads as an empty password.
    settings.ProxyPassword = LookupPassword(kProxySecretAccount).value_or("");
    SetConnectionSettings(settings);
}

void WriteConnectionSettings() {
    // Taken under the lock once, so every field written comes from the same settings.
    const TConnectionSettings settings = GetConnectionSettings();
    WriteRegInteger(kSettingsKey, "Inet Access",
                    settings.Mode == cmProxy ? kInetAccessProxy : kInetAccessDirect);
    WriteRegString(kSettingsKey, "ProxyHost", settings.ProxyHost);
    WriteRegInteger(kSettingsKey, "ProxyPort", settings.ProxyPort);
    WriteRegString(kSettingsKey, "ProxyUsername", settings.ProxyUsername);
    StorePassword(kProxySecretAccount, settings.ProxyPassword);
}

} // namespace quillora
