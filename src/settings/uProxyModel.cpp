/*
 * Converts between the connection settings and the proxy dialog's text fields in both directions.
 * ApplyProxyFields starts from the current settings, so anything the dialog does not cover keeps
 * its value, and it stores the result at once.
 */
#include "settings/uProxyModel.h"

#include "common/uFormat.h"

#include <algorithm>

namespace quillora {

namespace {

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

TProxyFields ProxyFieldsFromSettings(const TConnectionSettings& settings) {
    TProxyFields fields;
    fields.UseProxy = settings.Mode == cmProxy;
    fields.Host = settings.ProxyHost;
    fields.Port = std::to_string(settings.ProxyPort);
    fields.Username = settings.ProxyUsername;
    fields.Password = settings.ProxyPassword;
    // A user name of only spaces, tabs or control characters, such as " \t", counts as no
    // authentication.
    fields.Authentication = !std::all_of(fields.Username.begin(), fields.Username.end(), IsBlankOrControl);
    return fields;
}

bool ApplyProxyFields(const TProxyFields& fields) {
    TConnectionSettings settings = GetConnectionSettings();
    settings.ProxyHost = fields.Host;
    settings.Mode = fields.UseProxy ? cmProxy : cmDirect;
    const auto port = ParseWholeNumber(fields.Port.empty() ? "0" : fields.Port);
    if (port) {
        settings.ProxyPort = *port;
    }
    settings.ProxyUsername = fields.Authentication ? fields.Username : std::string();
    settings.ProxyPassword = fields.Authentication ? fields.Password : std::string();
    SetConnectionSettings(settings);
    // The other fields have been stored even when the port fails to parse.
    return port.has_value();
}

} // namespace quillora
