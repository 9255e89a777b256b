#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace quillora {

// The keyring does not answer; the message says why.
class ESecretStoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where passwords are kept, by account: a website's (SiteSecretAccount) or the proxy's.
class TSecretStore {
public:
    virtual ~TSecretStore() = default;
    // The stored password, or nothing when none is stored.
    virtual std::optional<std::string> Lookup(const std::string& account) = 0;
    virtual void Store(const std::string& account, const std::string& password) = 0;
    virtual void Clear(const std::string& account) = 0;
};

// The account of a website's password; website names compare without regard to ASCII letter case, as
// the settings keys do.
std::string SiteSecretAccount(const std::string& website);
inline const std::string kProxySecretAccount = "proxy";

// Passwords for the running process only.
class TMemorySecretStore : public TSecretStore {
public:
    std::optional<std::string> Lookup(const std::string& account) override;
    void Store(const std::string& account, const std::string& password) override;
    void Clear(const std::string& account) override;

private:
    std::mutex FMutex;
    std::map<std::string, std::string> FPasswords;
};

// The desktop keyring through the Secret Service (libsecret), in the default collection. Every
// operation throws ESecretStoreUnavailable when no keyring answers.
std::unique_ptr<TSecretStore> MakeKeyringSecretStore();

// The process's passwords go through these. They use the keyring until it fails once; from then on
// passwords are kept in memory for the rest of the process and the notice is given (once).
std::optional<std::string> LookupPassword(const std::string& account);
void StorePassword(const std::string& account, const std::string& password);
void ClearPassword(const std::string& account);

// Replaces the store behind the functions above (tests install a TMemorySecretStore); nullptr goes
// back to the keyring. Also clears the in-memory state and the notice.
void InstallSecretStore(std::unique_ptr<TSecretStore> store);

// True once the keyring has failed and passwords live only as long as the process.
bool PasswordsKeptInMemoryOnly();
// Called once, on the thread whose password operation found the keyring unavailable, so that the
// front end can tell the user that passwords cannot be saved.
void SetPasswordsInMemoryNotice(std::function<void()> notice);

} // namespace quillora
