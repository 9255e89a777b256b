#pragma once

#include <string>

namespace quillora {

enum TConnectionMode { cmDirect, cmProxy };

// The process-wide connection settings; every HTTP session copies them when it is created.
struct TConnectionSettings {
    TConnectionMode Mode = cmDirect;
    std::string ProxyHost;
    int ProxyPort = 0;
    std::string ProxyUsername;
    std::string ProxyPassword;
};

// A copy of the settings in memory (direct, empty, 0, empty, empty until read from the settings store).
TConnectionSettings GetConnectionSettings();
// Replaces the settings in memory; the proxy password becomes a secret of the debug log.
void SetConnectionSettings(const TConnectionSettings& settings);

// The settings store's form: "Inet Access" (1 direct, 2 proxy; every other value reads as direct),
// "ProxyHost", "ProxyPort", "ProxyUsername"; the proxy password lives in the secret store.
void ReadConnectionSettings();
void WriteConnectionSettings();

} // namespace quillora
