#pragma once

#include <string>

namespace quillora {

// A website's account: the user name lives in the settings file ("Username" under the website's
// subkey), the password in the secret store (settings/uSecretStore.h), never in the settings file.
struct TSiteAccount {
    std::string Username;
    std::string Password;

    // Both are there: the website can be logged in to without asking.
    bool Complete() const { return !Username.empty() && !Password.empty(); }
    bool operator==(const TSiteAccount&) const = default;
};

// The account typed into a login question, and whether the user asked to store it.
struct TLoginAnswer {
    TSiteAccount Account;
    bool Save = false;
};

// The stored account, empty parts where nothing is stored; reads the settings file once and the secret
// store once. The password becomes a secret of the debug log.
TSiteAccount ReadSiteAccount(const std::string& website);
// The stored user name alone, from the settings file: the keyring is not asked (it may ask the user to
// unlock it), so that commands that only read can say whether an account is there.
std::string SavedUsername(const std::string& website);
// Stores the account as the login dialogs, the run's login question and the command line do: the user
// name first, then the password, so that a password goes to the secret store only once the website's
// key is in the settings file. When either cannot be saved, the error is thrown (EFileError for the
// file) and the settings file keeps the user name it had, so that the file and the secret store never
// disagree. An empty password is stored as such. The password becomes a secret of the debug log.
void SaveSiteAccount(const std::string& website, const TSiteAccount& account);
// Leaves an empty password and the user name (a rejected login): the next attempt asks again.
void ClearSitePassword(const std::string& website);
// Forgets the website: its subkey with everything below it (the remembered choices too), and its
// password (only once the settings file is written; EFileError otherwise).
void ForgetWebsite(const std::string& website);

} // namespace quillora
