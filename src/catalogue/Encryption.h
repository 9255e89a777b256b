#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillora {

// The cipher of a container, as its method field stores it.
enum TEncryptionMethod : std::uint8_t {
    tetNone = 0,
    tetDES = 1, // a 24-byte-block triple-DES of no standard; neither read nor written
    tetBlowfish = 2,
    tetTwoFish = 3,
    tetRijndael = 4,
};

// A key as hexadecimal text; pairs of digits give the key bytes, a lone last digit is dropped.
using TCryptoKey = std::string;

// The key text used when none is given and the "CatalogueKey" setting is empty.
inline constexpr std::string_view kBuiltInCryptoKey =
    "AD9BA301B9EE5457602380A3492E9F1A1540757A0D812ECA493FC29503E0BFD";

// The largest catalogue: its file, its download and the content its container may state (a larger
// stated length is refused before anything is inflated). Real catalogues are well under 1 MiB.
inline constexpr std::uint32_t kMaxCatalogueSize = 16u << 20;

// The "CatalogueKey" setting, or kBuiltInCryptoKey when it is empty.
TCryptoKey DefaultCryptoKey();

// A container that cannot be read or written; the message names the file and what is wrong.
class EContainerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and writes the catalogue's container: "BINARYSTREAM", the flags, the method when encrypted,
// then the payload (optionally a 4-byte length and a zlib stream, optionally encrypted).
class TEncryption {
public:
    TEncryptionMethod EncryptionMethod = tetNone; // used when writing; reading follows the header
    TCryptoKey EncryptionSendKey;                 // empty: DefaultCryptoKey()
    TCryptoKey EncryptionRecvKey;                 // empty: DefaultCryptoKey()
    bool UseCompression = false;

    // The container's content. Bytes without the magic are plain data and come back unchanged.
    // `sourceName` (a path or an address) names the input in error messages.
    std::string Decrypt(std::string_view source, const std::string& sourceName) const;

    // `source` as a container. An empty source gives an empty output; without compression and
    // encryption the bytes are copied without a header.
    std::string Encrypt(std::string_view source) const;
};

// How a container is written.
struct TContainerOptions {
    TEncryptionMethod Method = tetTwoFish;
    bool Compress = true;
    TCryptoKey KeyText; // empty: DefaultCryptoKey()
};

// Reads the catalogue's way: with the receive key left empty, so always with DefaultCryptoKey().
std::string DecryptStream(std::string_view source, const std::string& sourceName);

// The content of the container file at `path`, read with `keyText` (empty: DefaultCryptoKey()).
// A file that cannot be read throws EFileError; a damaged container EContainerError.
std::string ReadContainerFile(const std::filesystem::path& path, const TCryptoKey& keyText = {});

std::string EncryptContainer(std::string_view plain, const TContainerOptions& options);

// Writes `plain` as a container to `path`, atomically.
void WriteContainerFile(const std::filesystem::path& path, std::string_view plain,
                        const TContainerOptions& options);

} // namespace quillora
