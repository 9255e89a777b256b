/*
 * Routes the process's password lookups, stores and clears through one shared store, kept in a
 * function-local static and guarded by one mutex. The keyring store is made on the first operation
 * unless one was installed. The first ESecretStoreUnavailable replaces it with an in-memory store,
 * sets the in-memory flag and takes the notice, and the failed operation is then repeated on the
 * new store. TMemorySecretStore keeps passwords in a map under its own mutex.
 */
#include "settings/uSecretStore.h"

#include "common/uFileUtils.h"
#include "diagnostics/uDebug.h"

namespace quillora {

namespace {

struct TSecretState {
    std::mutex Mutex;
    std::unique_ptr<TSecretStore> Store; // the keyring's, made on first use, when none is installed
    // Set when the keyring has failed; InstallSecretStore resets it.
    bool InMemoryOnly = false;
    std::function<void()> Notice;
};

TSecretState& SecretState() {
    static TSecretState state;
    return state;
}

// Runs the operation on the process's store. When the keyring does not answer, the process goes on
// with passwords in memory and the notice is given; the operation is then done there.
void WithStore(const std::function<void(TSecretStore&)>& operation) {
    auto& state = SecretState();
    std::function<void()> notice;
    {
        const std::lock_guard lock(state.Mutex);
        if (!state.Store) {
            // Made here, under the lock, so that concurrent first calls build only one keyring
            // store.
            state.Store = MakeKeyringSecretStore();
        }
        try {
            operation(*state.Store);
            return;
        } catch (const ESecretStoreUnavailable& error) {
            DebugLog(std::string(error.what()) + "; passwords are kept for this run only");
            // The keyring store is dropped. The memory store starts empty, so a lookup repeated on
            // it finds nothing, and a store repeated on it keeps the password in memory.
            state.Store = std::make_unique<TMemorySecretStore>();
            state.InMemoryOnly = true;
            notice = state.Notice;
        }
        operation(*state.Store);
    }
    // Called after the lock is released: std::mutex is not recursive, so a notice that calls
    // PasswordsKeptInMemoryOnly or a password function would otherwise deadlock.
    if (notice) {
        notice();
    }
}

} // namespace

std::string SiteSecretAccount(const std::string& website) {
    return "site:" + AsciiLower(website);
}

std::optional<std::string> TMemorySecretStore::Lookup(const std::string& account) {
    const std::lock_guard lock(FMutex);
    const auto found = FPasswords.find(account);
    return found == FPasswords.end() ? std::nullopt : std::optional(found->second);
}

void TMemorySecretStore::Store(const std::string& account, const std::string& password) {
    const std::lock_guard lock(FMutex);
    FPasswords[account] = password;
}

void TMemorySecretStore::Clear(const std::string& account) {
    const std::lock_guard lock(FMutex);
    FPasswords.erase(account);
}

std::optional<std::string> LookupPassword(const std::string& account) {
    std::optional<std::string> password;
    WithStore([&](TSecretStore& store) { password = store.Lookup(account); });
    return password;
}

void StorePassword(const std::string& account, const std::string& password) {
    WithStore([&](TSecretStore& store) { store.Store(account, password); });
}

void ClearPassword(const std::string& account) {
    WithStore([&](TSecretStore& store) { store.Clear(account); });
}

void InstallSecretStore(std::unique_ptr<TSecretStore> store) {
    auto& state = SecretState();
    const std::lock_guard lock(state.Mutex);
    state.Store = std::move(store);
    state.InMemoryOnly = false;
}

bool PasswordsKeptInMemoryOnly() {
    auto& state = SecretState();
    const std::lock_guard lock(state.Mutex);
    return state.InMemoryOnly;
}

void SetPasswordsInMemoryNotice(std::function<void()> notice) {
    auto& state = SecretState();
    const std::lock_guard lock(state.Mutex);
    state.Notice = std::move(notice);
}

} // namespace quillora
