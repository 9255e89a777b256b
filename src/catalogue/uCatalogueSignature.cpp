#include "catalogue/uCatalogueSignature.h"

#include "common/uFileUtils.h"
#include "settings/uSettings.h"

#include <cerrno>
#include <cstring>
#include <nettle/eddsa.h>
#include <span>
#include <sys/random.h>
#include <vector>

namespace quillora {
namespace {

const std::string kSignatureHeader = "Quillora catalogue signature";
const std::string kKeyFileHeader = "Quillora catalogue signing key (keep this file secret)";
const std::string kKeyField = "key: ";
const std::string kSignatureField = "ed25519: ";
const std::string kSecretField = "secret: ";

static_assert(sizeof(TPublicKey) == ED25519_KEY_SIZE);
static_assert(sizeof(TSignatureBytes) == ED25519_SIGNATURE_SIZE);

std::string HexText(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// Exactly 2 * out.size() hexadecimal digits; false otherwise.
bool ReadHex(std::string_view text, std::span<std::uint8_t> out) {
    if (text.size() != 2 * out.size()) {
        return false;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// The lines of a small text file, each without its line end (LF or CR LF); a last line end adds none.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// The hexadecimal value of a "name: value" line into `out`; false when the line is not that.
bool ReadField(std::string_view line, const std::string& field, std::span<std::uint8_t> out) {
    return line.starts_with(field) && ReadHex(line.substr(field.size()), out);
}

std::string_view TrimmedBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}

const std::uint8_t* Data(std::string_view bytes) {
    return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

} // namespace

TSigningKey TSigningKey::Generate() {
    TSigningKey key;
    std::size_t filled = 0;
    while (filled < key.FSecret.size()) {
        const ssize_t got = ::getrandom(key.FSecret.data() + filled, key.FSecret.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ESignatureError(std::string("Cannot make a key: no random numbers: ") +
                                  std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    ed25519_sha512_public_key(key.FPublic.data(), key.FSecret.data());
    return key;
}

TSigningKey TSigningKey::Parse(std::string_view text, const std::string& sourceName) {
    const std::vector<std::string_view> lines = Lines(text);
    TSigningKey key;
    TPublicKey stated{};
    if (lines.size() != 3 || lines[0] != kKeyFileHeader || !ReadField(lines[1], kSecretField, key.FSecret) ||
        !ReadField(lines[2], kKeyField, stated)) {
        throw ESignatureError("\"" + sourceName + "\" is not a catalogue signing key file");
    }
    ed25519_sha512_public_key(key.FPublic.data(), key.FSecret.data());
    if (key.FPublic != stated) {
        throw ESignatureError("The signing key file \"" + sourceName +
                              "\" is damaged: its public key does not belong to its secret key");
    }
    return key;
}

TSigningKey::~TSigningKey() {
    explicit_bzero(FSecret.data(), FSecret.size());
}

std::string TSigningKey::FileText() const {
    return kKeyFileHeader + "\n" + kSecretField + HexText(FSecret) + "\n" + kKeyField + HexText(FPublic) +
           "\n";
}

std::string TSigningKey::Sign(std::string_view bytes) const {
    TSignatureBytes signature{};
    ed25519_sha512_sign(FPublic.data(), FSecret.data(), bytes.size(), Data(bytes), signature.data());
    return kSignatureHeader + "\n" + kKeyField + HexText(FPublic) + "\n" + kSignatureField +
           HexText(signature) + "\n";
}

std::string PublicKeyText(const TPublicKey& key) {
    return HexText(key);
}

TPublicKey ParsePublicKey(std::string_view text, const std::string& what) {
    TPublicKey key{};
    if (!ReadHex(TrimmedBlanks(text), key)) {
        throw ESignatureError(what + " is not a public key: it must be 64 hexadecimal digits");
    }
    return key;
}

TCatalogueSignature ParseSignature(std::string_view text, const std::string& sourceName) {
    TCatalogueSignature signature;
    const std::vector<std::string_view> lines = Lines(text);
    if (text.size() > kMaxSignatureFileSize || lines.size() != 3 || lines[0] != kSignatureHeader ||
        !ReadField(lines[1], kKeyField, signature.Key) ||
        !ReadField(lines[2], kSignatureField, signature.Signature)) {
        throw ESignatureError("\"" + sourceName + "\" is not a catalogue signature");
    }
    return signature;
}

void VerifySignature(std::string_view bytes, std::string_view signatureText, const TPublicKey& trustedKey,
                     const std::string& sourceName) {
    const TCatalogueSignature signature =
        ParseSignature(signatureText, sourceName + std::string(kSignatureSuffix));
    if (signature.Key != trustedKey) {
        throw ESignatureError("The catalogue \"" + sourceName + "\" is signed with the key " +
                              PublicKeyText(signature.Key) + ", not with the trusted key " +
                              PublicKeyText(trustedKey) + " (setting \"CatalogueSigningKey\")");
    }
    if (ed25519_sha512_verify(trustedKey.data(), bytes.size(), Data(bytes), signature.Signature.data()) !=
        1) {
        throw ESignatureError("The signature of the catalogue \"" + sourceName +
                              "\" is not valid: the file was changed after it was signed");
    }
}

std::string ReadSignatureFile(const std::filesystem::path& file) {
    const std::filesystem::path signatureFile = file.string() + std::string(kSignatureSuffix);
    std::error_code error;
    const auto size = std::filesystem::file_size(signatureFile, error);
    if (error) {
        throw ESignatureError("The catalogue \"" + file.string() + "\" has no signature: \"" +
                              signatureFile.string() + "\" cannot be read (" + error.message() + ")");
    }
    if (size > kMaxSignatureFileSize) {
        throw ESignatureError("\"" + signatureFile.string() + "\" is not a catalogue signature");
    }
    return ReadWholeFile(signatureFile);
}

void VerifySignatureFile(const std::filesystem::path& file, const TPublicKey& trustedKey) {
    const std::string signature = ReadSignatureFile(file);
    VerifySignature(ReadWholeFile(file), signature, trustedKey, file.string());
}

std::optional<TPublicKey> SigningKeyFromText(const std::string& text) {
    if (IsBlank(text)) {
        return std::nullopt;
    }
    return ParsePublicKey(text, "The setting \"CatalogueSigningKey\"");
}

std::optional<TPublicKey> TrustedSigningKey() {
    return SigningKeyFromText(ReadRegString(kSettingsKey, "CatalogueSigningKey"));
}

} // namespace quillora
