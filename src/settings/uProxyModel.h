#pragma once

#include "settings/uConnectionSettings.h"

#include <string>

namespace quillora {

// What the proxy dialog's fields hold.
struct TProxyFields {
    bool UseProxy = false;
    std::string Host;
    std::string Port;
    bool Authentication = false;
    std::string Username;
    std::string Password;
};

// The fields as the dialog shows the connection settings: authentication is on exactly when the user
// name holds more than blanks and control characters.
TProxyFields ProxyFieldsFromSettings(const TConnectionSettings& settings);

// Puts the fields into the connection settings at once: an empty port is 0; without authentication
// the user name and password are empty. False when the port is not a whole number; the port then
// keeps its value.
bool ApplyProxyFields(const TProxyFields& fields);

} // namespace quillora
