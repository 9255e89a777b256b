/*
 * Stores, looks up and clears passwords in the desktop keyring through libsecret. Each password is
 * kept under a schema with one string attribute, account, so an account names one password. Every
 * call is synchronous, and any libsecret error is turned into ESecretStoreUnavailable.
 */
#include "settings/uSecretStore.h"

#include <libsecret/secret.h>

namespace quillora {

namespace {

const SecretSchema& PasswordSchema() {
    // Built once; the zero-initialised entries after the first attribute end libsecret's attribute
    // list.
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.ostrandel.Quillora.Password";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return schema;
}

// Throws when the call failed; frees the error either way.
void CheckKeyringError(GError* error) {
    if (error == nullptr) {
        return;
    }
    const std::string message = error->message != nullptr ? error->message : "no reason given";
    // The message is copied before the error is freed, so the exception does not point into freed
    // memory.
    g_error_free(error);
    throw ESecretStoreUnavailable("The keyring cannot be used: " + message);
}

class TKeyringSecretStore : public TSecretStore {
public:
    std::optional<std::string> Lookup(const std::string& account) override {
        GError* error = nullptr;
        // Owned before the error check, so a returned password is released with
        // secret_password_free even when the check throws.
        const std::unique_ptr<gchar, decltype(&secret_password_free)> password(
            secret_password_lookup_sync(&PasswordSchema(), nullptr, &error, "account", account.c_str(),
                                        nullptr),
            secret_password_free);
        CheckKeyringError(error);
        // An account with no matching item gives none rather than an error.
        return password ? std::optional<std::string>(password.get()) : std::nullopt;
    }

    void Store(const std::string& account, const std::string& password) override {
        GError* error = nullptr;
        const std::string label = "Quillora password (" + account + ")";
        secret_password_store_sync(&PasswordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   password.c_str(), nullptr, &error, "account", account.c_str(), nullptr);
        CheckKeyringError(error);
    }

    void Clear(const std::string& account) override {
        GError* error = nullptr;
        // Clearing an account that has no password sets no error, so it does not throw.
        secret_password_clear_sync(&PasswordSchema(), nullptr, &error, "account", account.c_str(), nullptr);
        CheckKeyringError(error);
    }
};

} // namespace

std::unique_ptr<TSecretStore> MakeKeyringSecretStore() {
    return std::make_unique<TKeyringSecretStore>();
}

} // namespace quillora
