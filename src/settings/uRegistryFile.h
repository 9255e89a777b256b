#pragma once

#include "common/uFileUtils.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillora {

// The settings file cannot be parsed. The message names the file and the line; the file is left as it
// is, and no change is written over it.
class ERegistryFileDamaged : public EFileError {
public:
    using EFileError::EFileError;
};

// Registry value types as the registry numbers them.
enum : std::uint32_t { kRegString = 1, kRegBinary = 3, kRegDword = 4 };

struct TRegFileValue {
    std::string Name;
    std::uint32_t Type = kRegString;
    // The text for kRegString (UTF-8 bytes as they are), four little-endian bytes for kRegDword, the
    // raw bytes for every other type.
    std::string Data;
};

struct TRegFileKey {
    std::string Path; // below HKEY_CURRENT_USER, in the letter case it was created with
    std::vector<TRegFileValue> Values;

    const TRegFileValue* FindValue(const std::string& name) const;
    void SetValue(TRegFileValue value);
};

// The keys of the current user in the text form of a registry export. Key paths and value names
// compare without regard to ASCII letter case, as the registry does.
class TRegistryDocument {
public:
    // Throws ERegistryFileDamaged naming `fileName` and the line when `text` cannot be parsed.
    static TRegistryDocument Parse(const std::string& text, const std::string& fileName);
    std::string Format() const;

    const TRegFileKey* FindKey(const std::string& path) const;
    // The key, created with every missing key above it.
    TRegFileKey& CreateKey(const std::string& path);
    // Removes the key with all its subkeys.
    void DeleteKey(const std::string& path);

private:
    // Orders a key right before its subkeys.
    struct TPathOrder {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, TRegFileKey, TPathOrder> FKeys; // by lower-cased path
};

// Numbers as registry values hold them: the lowest `count` bytes, least significant first.
std::string LittleEndianBytes(std::uint64_t value, std::size_t count);
std::uint64_t LittleEndianValue(const std::string& bytes);

// True when the path is one or more non-empty names separated by single backslashes, without control
// characters (a line break would end the key's line in the file).
bool IsValidKeyPath(const std::string& path);

} // namespace quillora
