/*
 * Keeps a website's account in two places. The user name is in the settings file under the site's
 * subkey, and the password is in the secret store under SiteSecretAccount. Saving writes the user
 * name first and puts the previous name back when the password cannot be stored. Forgetting
 * deletes the subkey before clearing the password.
 */
#include "settings/uSiteAccount.h"

#include "diagnostics/uDebug.h"
#include "settings/uRegistry.h"
#include "settings/uSecretStore.h"
#include "settings/uSettings.h"

namespace quillora {

namespace {

const std::string kUsernameValue = "Username";

} // namespace

std::string SavedUsername(const std::string& website) {
    return ReadRegString(SiteKey(website), kUsernameValue);
}

TSiteAccount ReadSiteAccount(const std::string& website) {
    // A missing password reads as empty.
    TSiteAccount account{SavedUsername(website), LookupPassword(SiteSecretAccount(website)).value_or("")};
    RegisterSecret(account.Password);
    return account;
}

void SaveSiteAccount(const std::string& website, const TSiteAccount& account) {
    RegisterSecret(account.Password);
    const std::string key = SiteKey(website);
    // The returned earlier name is what the rollback below writes back.
    const auto oldUsername = TRegistryKey::ExchangeString(key, kUsernameValue, account.Username);
    try {
        StorePassword(SiteSecretAccount(website), account.Password);
    } catch (...) {
        // The user name goes back, so that it never stands beside another account's password.
        try {
            // With no earlier name, an empty name is written rather than the value removed. A
            // failure here is only logged, so the password error is the one rethrown.
            TRegistryKey::ExchangeString(key, kUsernameValue, oldUsername.value_or(""));
        } catch (const std::exception& error) {
            DebugLog(error.what());
        }
        throw;
    }
}

void ClearSitePassword(const std::string& website) {
    StorePassword(SiteSecretAccount(website), "");
}

void ForgetWebsite(const std::string& website) {
    // Deleted first: when the delete throws, the password stays stored.
    TRegistryKey::Delete(SiteKey(website));
    ClearPassword(SiteSecretAccount(website));
}

} // namespace quillora
