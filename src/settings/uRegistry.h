#pragma once

#include "settings/uRegistryFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

// The current user's registry. On Linux it is one file, $XDG_CONFIG_HOME/Ostrandel/Quillora.reg
// (default ~/.config/Ostrandel/Quillora.reg), read afresh by every open and changed under a lock on a
// file beside it, replaced atomically with mode 0600. A Windows build puts the real registry behind
// the same class.
//
// Errors: ERegistryFileDamaged when the file cannot be parsed (nothing is written over it), EFileError
// when it cannot be read or written, std::invalid_argument for a key path that no key can have.
class TRegistryKey {
public:
    // The key below HKEY_CURRENT_USER (names separated by backslashes, letter case ignored), or
    // nothing when it does not exist.
    static std::optional<TRegistryKey> Open(const std::string& path);
    // The key, created with the keys above it when missing.
    static TRegistryKey OpenOrCreate(const std::string& path);
    // Removes the key with all its subkeys and values; nothing happens when it does not exist.
    static void Delete(const std::string& path);
    // Writes a string value, creating the key when missing, with a single reading of the file; gives
    // the value it replaced (nothing when there was none or it had another registry type).
    static std::optional<std::string> ExchangeString(const std::string& path, const std::string& name,
                                                     const std::string& value);

    bool ValueExists(const std::string& name) const;
    // Nothing when the value is missing or has another registry type.
    std::optional<std::string> ReadString(const std::string& name) const;
    std::optional<std::uint32_t> ReadDword(const std::string& name) const;
    std::optional<std::string> ReadBinary(const std::string& name) const;

    void WriteString(const std::string& name, const std::string& value);
    void WriteDword(const std::string& name, std::uint32_t value);
    void WriteBinary(const std::string& name, const std::string& bytes);

private:
    explicit TRegistryKey(TRegFileKey snapshot) : FKey(std::move(snapshot)) {}
    const TRegFileValue* Find(const std::string& name, std::uint32_t type) const;
    void Write(TRegFileValue value);

    TRegFileKey FKey; // as the file held it when opened or last written
};

// The file behind the registry.
std::filesystem::path RegistryFileName();

} // namespace quillora
