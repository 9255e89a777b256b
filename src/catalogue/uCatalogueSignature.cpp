/*
 * Creates, reads and checks Ed25519 signatures of catalogue files through nettle. TSigningKey
 * holds a key pair and writes key and signature files. ParseSignature reads a signature file back.
 * VerifySignature first checks its key against the trusted list, then checks the signature over
 * SignedMessage or, for a file without a version line, over the bytes alone. Trusted keys are the
 * built-in ones followed by those of the setting.
 */
#include "catalogue/uCatalogueSignature.h"

#include "common/uFileUtils.h"
#include "settings/uSettings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <nettle/eddsa.h>
#include <span>
#include <sys/random.h>

namespace quillora {
namespace {

// The parsers compare these prefixes and headers exactly, so changing any of them makes existing
// files unreadable.
const std::string kSignatureHeader = "Quillora catalogue signature";
const std::string kKeyFileHeader = "Quillora catalogue signing key (keep this file secret)";
const std::string kKeyField = "key: ";
const std::string kSignatureField = "ed25519: ";
const std::string kSecretField = "secret: ";
const std::string kVersionField = "version: ";

// The public halves of the release signing keys, put in by the build (data/keys).
constexpr std::string_view kReleaseSigningKeys = QUILLORA_RELEASE_SIGNING_KEYS;

// The nettle calls read and write these arrays through bare pointers of fixed length, so their
// sizes must match nettle's.
static_assert(sizeof(TPublicKey) == ED25519_KEY_SIZE);
static_assert(sizeof(TSignatureBytes) == ED25519_SIGNATURE_SIZE);

// Two lowercase digits per byte, high half first: 0xA7 becomes "a7".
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
    // A wrong length is refused before any digit is read.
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
    // Example: "a\r\nb\n" gives "a" and "b", and "a\n\nb" gives "a", "" and "b"; the views point
    // into `text`.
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
    // The prefix must match with its one blank, and the rest must be exactly the digit count, so a
    // trailing blank fails the line.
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

// The decimal digits of a "version: " line into `version`; false when the line is not that.
bool ReadVersion(std::string_view line, std::uint64_t& version) {
    if (!line.starts_with(kVersionField)) {
        return false;
    }
    const std::string_view digits = line.substr(kVersionField.size());
    const char* end = digits.data() + digits.size();
    // from_chars takes digits only and reports values past 2^64 - 1 as out of range; with the
    // other checks, the whole rest of the line must be digits.
    const auto [stop, error] = std::from_chars(digits.data(), end, version);
    return !digits.empty() && digits.front() != '+' && error == std::errc() && stop == end;
}

// What is signed: the catalogue's bytes behind a line that names the version. No catalogue file begins
// with the signature's header, so a versioned signature never passes for one of the first format (which
// signed the bytes alone) over other bytes, nor the other way round.
std::string SignedMessage(std::string_view bytes, std::uint64_t version) {
    // Example: bytes B at version 7 give the header line, then "version: 7", then B.
    return kSignatureHeader + "\n" + kVersionField + std::to_string(version) + "\n" + std::string(bytes);
}

bool Verifies(const TPublicKey& key, std::string_view message, const TSignatureBytes& signature) {
    return ed25519_sha512_verify(key.data(), message.size(), Data(message), signature.data()) == 1;
}

} // namespace

TSigningKey TSigningKey::Generate() {
    TSigningKey key;
    std::size_t filled = 0;
    // getrandom may fill fewer bytes than asked or stop on EINTR, so the loop asks again until all
    // 32 are filled; other failures throw rather than leave a partly random key.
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
    // Exactly three lines in this order; an extra line, even a blank one, refuses the file, though
    // a last line end is allowed.
    if (lines.size() != 3 || lines[0] != kKeyFileHeader || !ReadField(lines[1], kSecretField, key.FSecret) ||
        !ReadField(lines[2], kKeyField, stated)) {
        throw ESignatureError("\"" + sourceName + "\" is not a catalogue signing key file");
    }
    // Rederiving the public half catches secret digits that were changed but still parse.
    ed25519_sha512_public_key(key.FPublic.data(), key.FSecret.data());
    if (key.FPublic != stated) {
        throw ESignatureError("The signing key file \"" + sourceName +
                              "\" is damaged: its public key does not belong to its secret key");
    }
    return key;
}

TSigningKey::~TSigningKey() {
    // explicit_bzero is not dropped as a dead store the way a plain clear could be; copies wipe
    // their own secret when they go.
    explicit_bzero(FSecret.data(), FSecret.size());
}

std::string TSigningKey::FileText() const {
    return kKeyFileHeader + "\n" + kSecretField + HexText(FSecret) + "\n" + kKeyField + HexText(FPublic) +
           "\n";
}

std::string TSigningKey::Sign(std::string_view bytes, std::uint64_t version) const {
    const std::string message = SignedMessage(bytes, version);
    TSignatureBytes signature{};
    // The signature covers SignedMessage, binding the version line written below; Sign always
    // writes the four-line versioned format.
    ed25519_sha512_sign(FPublic.data(), FSecret.data(), message.size(), Data(message), signature.data());
    return kSignatureHeader + "\n" + kVersionField + std::to_string(version) + "\n" + kKeyField +
           HexText(FPublic) + "\n" + kSignatureField + HexText(signature) + "\n";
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
    std::vector<std::string_view> lines = Lines(text);
    // The first format had no version line; its catalogue counts as the oldest.
    const bool versioned = lines.size() == 4 && ReadVersion(lines[1], signature.Version);
    // Only a four-line file whose second line reads as a version is versioned; dropping that line
    // lets both formats share the three-line check below.
    if (versioned) {
        lines.erase(lines.begin() + 1);
    }
    // The size limit is checked here as well, for text that did not come through
    // ReadSignatureFile.
    if (text.size() > kMaxSignatureFileSize || lines.size() != 3 || lines[0] != kSignatureHeader ||
        !ReadField(lines[1], kKeyField, signature.Key) ||
        !ReadField(lines[2], kSignatureField, signature.Signature)) {
        throw ESignatureError("\"" + sourceName + "\" is not a catalogue signature");
    }
    // An unversioned file that gets here had three lines, so ReadVersion never ran and Version is
    // still 0.
    signature.Versioned = versioned;
    return signature;
}

TCatalogueSignature VerifySignature(std::string_view bytes, std::string_view signatureText,
                                    const std::vector<TPublicKey>& trustedKeys,
                                    const std::string& sourceName) {
    const TCatalogueSignature signature =
        ParseSignature(signatureText, sourceName + std::string(kSignatureSuffix));
    // Trust comes first, so a file by an unknown key is reported as untrusted whether or not its
    // signature is valid.
    if (std::find(trustedKeys.begin(), trustedKeys.end(), signature.Key) == trustedKeys.end()) {
        throw ESignatureError(
            "The catalogue \"" + sourceName + "\" is signed with the key " + PublicKeyText(signature.Key) +
            ", not with a trusted key. Only catalogues signed by the program's release key or by a key in "
            "the setting \"CatalogueSigningKey\" are used; to trust this publisher, add their public key "
            "to that setting (several keys are separated by blanks or commas)");
    }
    // For a versioned file the stated version is part of what is checked, so editing the version
    // line makes the signature invalid.
    const bool valid = signature.Versioned ? Verifies(signature.Key, SignedMessage(bytes, signature.Version),
                                                      signature.Signature)
                                           : Verifies(signature.Key, bytes, signature.Signature);
    if (!valid) {
        throw ESignatureError("The signature of the catalogue \"" + sourceName +
                              "\" is not valid: the file was changed after it was signed");
    }
    return signature;
}

std::string ReadSignatureFile(const std::filesystem::path& file) {
    const std::filesystem::path signatureFile = file.string() + std::string(kSignatureSuffix);
    std::error_code error;
    // A missing or unreachable signature file makes file_size fail and is reported as an unsigned
    // catalogue.
    const auto size = std::filesystem::file_size(signatureFile, error);
    if (error) {
        throw ESignatureError("The catalogue \"" + file.string() + "\" has no signature: \"" +
                              signatureFile.string() + "\" cannot be read (" + error.message() +
                              "). Only a catalogue signed by a trusted key is used; put its publisher's "
                              "signature file beside it");
    }
    // Checked before reading, so an oversized file is never loaded.
    if (size > kMaxSignatureFileSize) {
        throw ESignatureError("\"" + signatureFile.string() + "\" is not a catalogue signature");
    }
    return ReadWholeFile(signatureFile);
}

TCatalogueSignature VerifySignatureFile(const std::filesystem::path& file,
                                        const std::vector<TPublicKey>& trustedKeys) {
    const std::string signature = ReadSignatureFile(file);
    return VerifySignature(ReadWholeFile(file), signature, trustedKeys, file.string());
}

std::uint64_t SignedVersion(const std::filesystem::path& file) {
    try {
        // Any failure gives 0, the same version a first-format file states.
        return ParseSignature(ReadSignatureFile(file), file.string()).Version;
    } catch (const std::exception&) {
        return 0;
    }
}

std::uint64_t VersionOfTime(std::chrono::system_clock::time_point time) {
    // gmtime_r gives UTC; for a four-digit year strftime writes 14 digits, which fit in 64 bits.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char digits[32];
    std::strftime(digits, sizeof digits, "%Y%m%d%H%M%S", &utc);
    return std::stoull(digits);
}

std::vector<TPublicKey> SigningKeysFromText(std::string_view text) {
    std::vector<TPublicKey> keys;
    // Any byte up to the space also separates: "k1, k2\n" yields two entries, and separators alone
    // yield none.
    const auto isSeparator = [](char c) { return c == ',' || static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty()) {
        const auto start = std::find_if_not(text.begin(), text.end(), isSeparator);
        const auto stop = std::find_if(start, text.end(), isSeparator);
        if (start != stop) {
            // An entry that is no key throws with the entry quoted, refusing the whole setting.
            keys.push_back(ParsePublicKey(std::string_view(start, stop),
                                          "\"" + std::string(start, stop) +
                                              "\" in the setting \"CatalogueSigningKey\""));
        }
        // When only separators remained, start and stop reach the end together and the loop ends.
        text = std::string_view(stop, text.end());
    }
    return keys;
}

std::vector<TPublicKey> BuiltInSigningKeys() {
    return SigningKeysFromText(kReleaseSigningKeys);
}

std::vector<TPublicKey> TrustedSigningKeys(std::string_view settingText) {
    // Built-in keys come first; a key in both places appears twice, which the membership test in
    // VerifySignature tolerates.
    std::vector<TPublicKey> keys = BuiltInSigningKeys();
    const std::vector<TPublicKey> added = SigningKeysFromText(settingText);
    keys.insert(keys.end(), added.begin(), added.end());
    return keys;
}

std::vector<TPublicKey> TrustedSigningKeys() {
    return TrustedSigningKeys(ReadRegString(kSettingsKey, "CatalogueSigningKey"));
}

} // namespace quillora
