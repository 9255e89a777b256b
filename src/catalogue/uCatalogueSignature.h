#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// A catalogue is code: its scripts run with the user's accounts. A catalogue author signs the catalogue
// file with an Ed25519 key; the program installs and loads a catalogue only with a valid signature by
// one of its built-in release keys or by a key the user added in the "CatalogueSigningKey" setting.
// The signature also covers the catalogue's version, so that an update can never bring back an older
// catalogue that the same key once signed.

// The signature of a file lives beside it, in a file of the same name with this suffix added.
inline constexpr std::string_view kSignatureSuffix = ".sig";

// The largest signature file that is read; real ones are about 200 bytes.
inline constexpr std::size_t kMaxSignatureFileSize = 4096;

using TPublicKey = std::array<std::uint8_t, 32>;
using TSignatureBytes = std::array<std::uint8_t, 64>;

// A signature that is missing, unreadable, made by another key or not valid for the bytes; the message
// says which and names the file.
class ESignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A key pair for signing catalogues; the secret half is wiped when the object goes.
class TSigningKey {
public:
    // A new key pair from the system's random source.
    static TSigningKey Generate();
    // The text of a key file written by FileText(); throws ESignatureError naming `sourceName`.
    static TSigningKey Parse(std::string_view text, const std::string& sourceName);

    ~TSigningKey();
    TSigningKey(const TSigningKey&) = default;
    TSigningKey& operator=(const TSigningKey&) = default;

    const TPublicKey& PublicKey() const { return FPublic; }
    // The key file: a header line, the secret key and the public key as hexadecimal text.
    std::string FileText() const;
    // The signature file's text for these bytes as the catalogue's `version`.
    std::string Sign(std::string_view bytes, std::uint64_t version) const;

private:
    TSigningKey() = default;

    std::array<std::uint8_t, 32> FSecret{};
    TPublicKey FPublic{};
};

// The 64 hexadecimal digits of a public key, as the setting and the signature file hold it.
std::string PublicKeyText(const TPublicKey& key);
// A public key from its text (blanks around it are ignored); throws ESignatureError naming `what`.
TPublicKey ParsePublicKey(std::string_view text, const std::string& what);

// What a signature file holds: the catalogue's version (0 in a file of the first format, which has
// none), the public key it names and the signature.
struct TCatalogueSignature {
    std::uint64_t Version = 0;
    bool Versioned = false; // whether the file has the version line, which the signature then covers
    TPublicKey Key{};
    TSignatureBytes Signature{};
};

// Reads the text of a signature file; throws ESignatureError naming `sourceName` when it is not one.
TCatalogueSignature ParseSignature(std::string_view text, const std::string& sourceName);

// Checks that `signatureText` is a valid signature of `bytes` by one of `trustedKeys` and returns it
// (the key and the signed version); throws ESignatureError saying why not and what to do, naming
// `sourceName` (the catalogue's file or address).
TCatalogueSignature VerifySignature(std::string_view bytes, std::string_view signatureText,
                                    const std::vector<TPublicKey>& trustedKeys,
                                    const std::string& sourceName);

// The text of the signature file beside `file`; ESignatureError when there is none or it is too large.
std::string ReadSignatureFile(const std::filesystem::path& file);
// VerifySignature for a file and the signature file beside it.
TCatalogueSignature VerifySignatureFile(const std::filesystem::path& file,
                                        const std::vector<TPublicKey>& trustedKeys);

// The version that the signature file beside `file` states; 0 when there is none or it cannot be read.
std::uint64_t SignedVersion(const std::filesystem::path& file);

// The version a catalogue packed at `time` gets unless its author chooses one: the UTC date and time
// as the digits YYYYMMDDhhmmss.
std::uint64_t VersionOfTime(std::chrono::system_clock::time_point time);

// The release keys built into the program.
std::vector<TPublicKey> BuiltInSigningKeys();
// The keys of a "CatalogueSigningKey" setting's text: public keys separated by blanks or commas; none
// when it is empty. ESignatureError when an entry is no key.
std::vector<TPublicKey> SigningKeysFromText(std::string_view text);
// The keys a catalogue may be signed with: the built-in ones and those of "CatalogueSigningKey".
std::vector<TPublicKey> TrustedSigningKeys();
// The same with the setting's text given.
std::vector<TPublicKey> TrustedSigningKeys(std::string_view settingText);

} // namespace quillora
