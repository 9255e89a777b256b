#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillora {

// A catalogue is code: its scripts run with the user's accounts. A catalogue author signs the catalogue
// file with an Ed25519 key; the program installs and loads a catalogue only with a valid signature by
// the key of the "CatalogueSigningKey" setting, when that setting holds one.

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
    // The signature file's text for these bytes.
    std::string Sign(std::string_view bytes) const;

private:
    TSigningKey() = default;

    std::array<std::uint8_t, 32> FSecret{};
    TPublicKey FPublic{};
};

// The 64 hexadecimal digits of a public key, as the setting and the signature file hold it.
std::string PublicKeyText(const TPublicKey& key);
// A public key from its text (blanks around it are ignored); throws ESignatureError naming `what`.
TPublicKey ParsePublicKey(std::string_view text, const std::string& what);

// What a signature file holds: the public key it names and the signature.
struct TCatalogueSignature {
    TPublicKey Key{};
    TSignatureBytes Signature{};
};

// Reads the text of a signature file; throws ESignatureError naming `sourceName` when it is not one.
TCatalogueSignature ParseSignature(std::string_view text, const std::string& sourceName);

// Checks that `signatureText` is a valid signature of `bytes` by `trustedKey`; throws ESignatureError
// saying why not, naming `sourceName` (the catalogue's file or address).
void VerifySignature(std::string_view bytes, std::string_view signatureText, const TPublicKey& trustedKey,
                     const std::string& sourceName);

// The text of the signature file beside `file`; ESignatureError when there is none or it is too large.
std::string ReadSignatureFile(const std::filesystem::path& file);
// VerifySignature for a file and the signature file beside it.
void VerifySignatureFile(const std::filesystem::path& file, const TPublicKey& trustedKey);

// The key of the "CatalogueSigningKey" setting; none when the setting is empty. ESignatureError when it
// holds no valid key.
std::optional<TPublicKey> TrustedSigningKey();
// The same from a setting's text.
std::optional<TPublicKey> SigningKeyFromText(const std::string& text);

} // namespace quillora
