/*
 * Reads and writes the container format: the bytes of kMagic, a little-endian 32-bit flag word, a
 * method word when encrypted, then a payload that is either a 4-byte length plus a zlib stream, or
 * enciphered in a chained block mode of its own, or both. Writing compresses first and then
 * enciphers; reading deciphers first and then inflates. Ciphers are chosen by method number and
 * keyed from hexadecimal key text; an empty text falls back to the "CatalogueKey" setting or to
 * the built-in key. Failures inside are TFault messages, which the public functions turn into
 * EContainerError with the file's name.
 */
#include "catalogue/Encryption.h"

#include "common/uFileUtils.h"
#include "settings/uSettings.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <nettle/aes.h>
#include <nettle/blowfish.h>
#include <nettle/nettle-meta.h>
#include <nettle/twofish.h>
#include <new>
#include <span>
#include <vector>

#define ZLIB_CONST
#include <zlib.h>

namespace quillora {

namespace {

// Input that does not begin with these bytes is not a container and is returned unchanged when
// read.
constexpr std::string_view kMagic = "BINARYSTREAM";
constexpr std::uint32_t kFlagCompressed = 1;
constexpr std::uint32_t kFlagEncrypted = 2;
// Chain works in portions of this size; because it is a multiple of both 8 and 16, only the last
// portion of the data can end in a part shorter than a block.
constexpr std::size_t kPortionSize = 4096;
// The block size of AES and Twofish; Blowfish uses 8, so a TBlock holds one block of any cipher
// here.
constexpr std::size_t kMaxBlockSize = 16;
constexpr const char* kNoCipherMessage = "OK, who forgot to create the cipher?";

// Deflate never packs more than 1032 bytes into one byte of its output, so a stated length beyond
// that is damage (or a wrong key), not data; and nothing is reserved ahead beyond this much.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// What is wrong, without the file's name; the public functions add it.
class TFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TBlock = std::array<std::uint8_t, kMaxBlockSize>;
using TBytes = std::vector<std::uint8_t>;

// One keyed block cipher; Chain needs only its block size and the two single-block transforms.
class TBlockCipher {
public:
    virtual ~TBlockCipher() = default;
    virtual std::size_t BlockSize() const = 0;
    // `in` and `out` may be the same block.
    virtual void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const = 0;
    virtual void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const = 0;
};

// Key schedules are wiped before their memory is returned.
struct TContextDeleter {
    std::size_t Size;
    void operator()(void* context) const {
        explicit_bzero(context, Size);
        ::operator delete(context);
    }
};
using TCipherContext = std::unique_ptr<void, TContextDeleter>;

// Uninitialised storage of the algorithm's context size, which the deleter wipes and frees; the
// key setup functions fill it.
TCipherContext NewContext(const nettle_cipher& algorithm) {
    return TCipherContext(::operator new(algorithm.context_size), TContextDeleter{algorithm.context_size});
}

// Twofish and AES through nettle's fixed-key-size variants.
class TNettleCipher final : public TBlockCipher {
public:
    // Both schedules are needed even for reading, because Chain calls EncryptBlock while
    // decrypting, for the starting feedback and for short tails.
    TNettleCipher(const nettle_cipher& algorithm, const TBytes& key)
        : FAlgorithm(algorithm), FEncryptContext(NewContext(algorithm)),
          FDecryptContext(NewContext(algorithm)) {
        algorithm.set_encrypt_key(FEncryptContext.get(), key.data());
        algorithm.set_decrypt_key(FDecryptContext.get(), key.data());
    }
    std::size_t BlockSize() const override { return FAlgorithm.block_size; }
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const override {
        FAlgorithm.encrypt(FEncryptContext.get(), FAlgorithm.block_size, out, in);
    }
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const override {
        FAlgorithm.decrypt(FDecryptContext.get(), FAlgorithm.block_size, out, in);
    }

private:
    // One of nettle's static algorithm descriptors, such as nettle_aes256, which outlives the
    // object.
    const nettle_cipher& FAlgorithm;
    TCipherContext FEncryptContext;
    TCipherContext FDecryptContext;
};

class TBlowfishCipher final : public TBlockCipher {
public:
    explicit TBlowfishCipher(const TBytes& key) {
        // nettle reports a weak key but sets the schedule up all the same; writers of this format do
        // not avoid weak keys, so they are not refused here either.
        static_cast<void>(blowfish_set_key(&FContext, key.size(), key.data()));
    }
    ~TBlowfishCipher() override { explicit_bzero(&FContext, sizeof FContext); }
    TBlowfishCipher(const TBlowfishCipher&) = delete;
    TBlowfishCipher& operator=(const TBlowfishCipher&) = delete;

    std::size_t BlockSize() const override { return BLOWFISH_BLOCK_SIZE; }
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const override {
        blowfish_encrypt(&FContext, BLOWFISH_BLOCK_SIZE, out, in);
    }
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const override {
        blowfish_decrypt(&FContext, BLOWFISH_BLOCK_SIZE, out, in);
    }

private:
    blowfish_ctx FContext{};
};

// Twofish and AES take keys of 16, 24 or 32 bytes; a shorter key is padded with zero bytes to the
// next of these sizes (31 bytes become a 256-bit key).
std::unique_ptr<TBlockCipher> NewPaddedKeyCipher(const nettle_cipher& cipher128,
                                                 const nettle_cipher& cipher192,
                                                 const nettle_cipher& cipher256, TBytes key) {
    // The smallest variant that holds the key: 20 key bytes choose the 192-bit variant and get 4
    // zero bytes appended.
    const nettle_cipher& algorithm = key.size() <= 16 ? cipher128 : key.size() <= 24 ? cipher192 : cipher256;
    key.resize(algorithm.key_size, 0);
    return std::make_unique<TNettleCipher>(algorithm, key);
}

struct TCipherKind {
    std::size_t MaxKeyLength;
    // Receives key bytes already cut to MaxKeyLength by KeyBytes, at least one byte long.
    std::unique_ptr<TBlockCipher> (*Create)(TBytes key);
};

const TCipherKind kBlowfish{BLOWFISH_MAX_KEY_SIZE, [](TBytes key) -> std::unique_ptr<TBlockCipher> {
                                return std::make_unique<TBlowfishCipher>(key);
                            }};
const TCipherKind kTwofish{TWOFISH_MAX_KEY_SIZE, [](TBytes key) {
                               return NewPaddedKeyCipher(nettle_twofish128, nettle_twofish192,
                                                         nettle_twofish256, std::move(key));
                           }};
const TCipherKind kRijndael{AES256_KEY_SIZE, [](TBytes key) {
                                return NewPaddedKeyCipher(nettle_aes128, nettle_aes192, nettle_aes256,
                                                          std::move(key));
                            }};

// Maps the method number from a header or from TEncryption to its cipher; DES and every other
// number throw TFault, naming the number.
const TCipherKind& CipherKind(unsigned method) {
    switch (method) {
    case tetBlowfish:
        return kBlowfish;
    case tetTwoFish:
        return kTwofish;
    case tetRijndael:
        return kRijndael;
    case tetDES:
        throw TFault(std::string(kNoCipherMessage) +
                     " (method 1, a triple-DES with 24-byte blocks, is not supported)");
    default:
        throw TFault(std::string(kNoCipherMessage) + " (unknown encryption method " + std::to_string(method) +
                     ")");
    }
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The first min(maxLength, digits / 2) bytes of the hexadecimal key text.
TBytes KeyBytes(const TCryptoKey& keyText, const std::string& keyName, std::size_t maxLength) {
    // The whole text is checked, including digits beyond those that are used.
    if (!std::all_of(keyText.begin(), keyText.end(), [](char c) { return HexDigitValue(c) >= 0; }))
        throw TFault(keyName + " holds a character that is not a hexadecimal digit");
    // An odd last digit is dropped: "abc" gives the single byte 0xAB, and 70 digits for Twofish
    // give min(32, 35) = 32 bytes.
    const std::size_t length = std::min(maxLength, keyText.size() / 2);
    if (length == 0)
        throw TFault(keyName + " has fewer than two hexadecimal digits");
    TBytes key(length);
    for (std::size_t i = 0; i < length; ++i)
        key[i] =
            static_cast<std::uint8_t>(HexDigitValue(keyText[2 * i]) * 16 + HexDigitValue(keyText[2 * i + 1]));
    return key;
}

std::unique_ptr<TBlockCipher> CreateCipher(unsigned method, const TCryptoKey& keyText) {
    const TCipherKind& kind = CipherKind(method);
    // An empty key text means the configured default key, so errors then name the setting instead.
    if (!keyText.empty())
        return kind.Create(KeyBytes(keyText, "the key text", kind.MaxKeyLength));
    return kind.Create(KeyBytes(DefaultCryptoKey(), "the \"CatalogueKey\" setting", kind.MaxKeyLength));
}

enum class TDirection { Encrypt, Decrypt };

void XorInto(std::uint8_t* target, const std::uint8_t* mask, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        target[i] ^= mask[i];
}

// The container's own chaining mode, in place. The feedback starts as the encrypted all-ones block and
// follows every block; a short last part of a portion is masked with the encrypted feedback.
void Chain(const TBlockCipher& cipher, std::span<std::uint8_t> data, TDirection direction) {
    // The block size decides how much of the 16-byte feedback and work blocks is used.
    const std::size_t n = cipher.BlockSize();
    TBlock feedback;
    feedback.fill(0xFF);
    cipher.EncryptBlock(feedback.data(), feedback.data());
    TBlock work;
    // The feedback is not reset per portion: it carries across portions, and portions only decide
    // where a short tail falls.
    for (std::size_t start = 0; start < data.size(); start += kPortionSize) {
        const auto portion = data.subspan(start, std::min(kPortionSize, data.size() - start));
        std::size_t pos = 0;
        for (; pos + n <= portion.size(); pos += n) {
            std::uint8_t* block = portion.data() + pos;
            // Encrypting: the plaintext is XORed with the feedback and enciphered, then the
            // ciphertext is folded into the feedback.
            if (direction == TDirection::Encrypt) {
                XorInto(block, feedback.data(), n);
                cipher.EncryptBlock(block, block);
                XorInto(feedback.data(), block, n);
            } else {
                // The ciphertext is kept before deciphering in place, because the feedback is
                // folded with ciphertext in both directions; this keeps reader and writer in step.
                std::copy_n(block, n, work.begin());
                cipher.DecryptBlock(block, block);
                XorInto(block, feedback.data(), n);
                XorInto(feedback.data(), work.data(), n);
            }
        }
        // The tail is XORed with the enciphered feedback in both directions alike, so it
        // round-trips without DecryptBlock.
        if (pos < portion.size()) {
            cipher.EncryptBlock(feedback.data(), work.data());
            XorInto(portion.data() + pos, work.data(), portion.size() - pos);
            XorInto(feedback.data(), work.data(), n);
        }
    }
}

// Lets Chain change a string's bytes in place.
std::span<std::uint8_t> Bytes(std::string& text) {
    return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}

// Little-endian: the bytes 01 00 00 00 read as 1; only the first four bytes of `bytes` are looked
// at.
std::uint32_t ReadUInt32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

void AppendUInt32(std::string& target, std::uint32_t value) {
    for (int i = 0; i < 4; ++i, value >>= 8)
        target.push_back(static_cast<char>(value & 0xFF));
}

// Makes inflateEnd run on every way out of Inflate, a throw included.
struct TInflateEnd {
    void operator()(z_stream* stream) const { inflateEnd(stream); }
};

// The 4-byte length and the zlib stream after it, inflated to exactly that length.
std::string Inflate(std::string_view payload, bool encrypted) {
    const std::string cause =
        encrypted ? "; the key is wrong or the file is damaged" : "; the file is damaged";
    if (payload.size() < 4)
        throw TFault("the compressed data are cut short before their length" + cause);
    const std::uint32_t expected = ReadUInt32(payload);
    const std::string_view compressed = payload.substr(4);
    // Example: 10 compressed bytes allow a stated length of at most 10320; these two checks also
    // bound the reserve below.
    if (expected > compressed.size() * kMaxDeflateRatio)
        throw TFault("the stated length of " + std::to_string(expected) + " bytes cannot come from " +
                     std::to_string(compressed.size()) + " bytes of compressed data" + cause);
    if (expected > kMaxCatalogueSize)
        throw TFault("the stated length of " + std::to_string(expected) + " bytes is more than the " +
                     std::to_string(kMaxCatalogueSize) + " bytes a container may hold" + cause);

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw std::bad_alloc();
    const std::unique_ptr<z_stream, TInflateEnd> streamOwner(&stream);

    std::string output;
    output.reserve(expected);
    std::array<char, 65536> chunk;
    std::size_t fed = 0;
    for (;;) {
        // avail_in is a uInt, so input larger than UINT_MAX is fed in slices once the last slice
        // is used up.
        if (stream.avail_in == 0 && fed < compressed.size()) {
            const std::size_t slice = std::min<std::size_t>(compressed.size() - fed, UINT_MAX);
            stream.next_in = reinterpret_cast<const Bytef*>(compressed.data() + fed);
            stream.avail_in = static_cast<uInt>(slice);
            fed += slice;
        }
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = chunk.size() - stream.avail_out;
        // The output never exceeds `expected`, so this subtraction cannot wrap; more bytes than
        // stated is a fault at once.
        if (produced > expected - output.size())
            throw TFault("the compressed data hold more than the stated " + std::to_string(expected) +
                         " bytes" + cause);
        output.append(chunk.data(), produced);
        if (result == Z_STREAM_END)
            break;
        // With a fresh output chunk each turn, Z_BUF_ERROR means the input ran out; when every
        // stated byte has arrived, only the zlib trailer is missing.
        if (result == Z_BUF_ERROR && output.size() == expected)
            throw TFault("the compressed data end before their checksum, after all " +
                         std::to_string(expected) + " stated bytes" + cause);
        if (result == Z_BUF_ERROR)
            throw TFault("the compressed data end after " + std::to_string(output.size()) +
                         " of the stated " + std::to_string(expected) + " bytes" + cause);
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (result != Z_OK)
            throw TFault(std::string("the compressed data are damaged (zlib: ") +
                         (stream.msg ? stream.msg : "error " + std::to_string(result)) + ")" + cause);
    }
    // Reached when the stream ends before the stated length.
    if (output.size() != expected)
        throw TFault("the compressed data hold " + std::to_string(output.size()) +
                     " bytes instead of the stated " + std::to_string(expected) + cause);
    return output;
}

// The 4-byte length and the zlib stream of `source` at the highest level.
std::string Deflate(std::string_view source) {
    // The length in front of the stream has only 32 bits.
    if (source.size() > UINT32_MAX)
        throw TFault("the data are larger than the 4 GiB a compressed container can hold");
    std::string payload;
    AppendUInt32(payload, static_cast<std::uint32_t>(source.size()));
    // compressBound gives the worst case; the buffer is shrunk to the real size after compression.
    uLongf compressedLength = compressBound(static_cast<uLong>(source.size()));
    payload.resize(4 + compressedLength);
    const int result = compress2(reinterpret_cast<Bytef*>(payload.data() + 4), &compressedLength,
                                 reinterpret_cast<const Bytef*>(source.data()),
                                 static_cast<uLong>(source.size()), Z_BEST_COMPRESSION);
    if (result == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (result != Z_OK)
        throw TFault("the data cannot be compressed (zlib error " + std::to_string(result) + ")");
    payload.resize(4 + compressedLength);
    return payload;
}

std::string ReadContainer(std::string_view source, const TCryptoKey& keyText) {
    if (!source.starts_with(kMagic))
        return std::string(source);
    std::string_view rest = source.substr(kMagic.size());
    if (rest.size() < 4)
        throw TFault("its header is cut short");
    const std::uint32_t flags = ReadUInt32(rest);
    rest.remove_prefix(4);
    // Only the compressed and encrypted bits are defined; any other bit set is a fault.
    if ((flags & ~(kFlagCompressed | kFlagEncrypted)) != 0)
        throw TFault("it is not a valid container (flags " + std::to_string(flags) + ")");
    const bool encrypted = (flags & kFlagEncrypted) != 0;
    unsigned method = tetNone;
    if (encrypted) {
        if (rest.size() < 4)
            throw TFault("its header is cut short");
        // Only the low byte of the method word counts, while WriteContainer writes the whole
        // number.
        method = ReadUInt32(rest) & 0xFF;
        rest.remove_prefix(4);
    }
    // A header with no payload reads as empty data, whatever its flags say.
    if (rest.empty())
        return {};

    // A copy, because Chain deciphers in place.
    std::string payload(rest);
    if (encrypted)
        Chain(*CreateCipher(method, keyText), Bytes(payload), TDirection::Decrypt);
    if ((flags & kFlagCompressed) != 0)
        return Inflate(payload, encrypted);
    return payload;
}

std::string WriteContainer(std::string_view source, TEncryptionMethod method, bool compress,
                           const TCryptoKey& keyText) {
    // Empty input, or neither step asked for, gives a plain copy without a header, which
    // ReadContainer returns unchanged when it lacks kMagic.
    if (source.empty() || (!compress && method == tetNone))
        return std::string(source);
    std::unique_ptr<TBlockCipher> cipher;
    // The cipher is made before compressing, so a bad key or method fails before any work is done.
    if (method != tetNone)
        cipher = CreateCipher(method, keyText);

    std::string payload = compress ? Deflate(source) : std::string(source);
    if (cipher)
        Chain(*cipher, Bytes(payload), TDirection::Encrypt);

    std::string container(kMagic);
    // The flags name exactly the steps applied; the method word follows only when enciphered.
    AppendUInt32(container, (compress ? kFlagCompressed : 0) | (cipher ? kFlagEncrypted : 0));
    if (cipher)
        AppendUInt32(container, method);
    container += payload;
    return container;
}

// The result of `work`, or EContainerError("failure: what is wrong.").
template <class TWork>
std::string Reporting(const std::string& failure, TWork&& work) {
    // Only TFault is rewritten; bad_alloc and any other exception pass through unchanged.
    try {
        return work();
    } catch (const TFault& fault) {
        throw EContainerError(failure + ": " + fault.what() + ".");
    }
}

} // namespace

// An empty setting falls back to the built-in key.
TCryptoKey DefaultCryptoKey() {
    TCryptoKey key = ReadRegString(kSettingsKey, "CatalogueKey");
    return key.empty() ? TCryptoKey(kBuiltInCryptoKey) : key;
}

// The container's header names its cipher; the key is EncryptionRecvKey, or the default key when
// that is empty.
std::string TEncryption::Decrypt(std::string_view source, const std::string& sourceName) const {
    return Reporting("Cannot read the container \"" + sourceName + "\"",
                     [&] { return ReadContainer(source, EncryptionRecvKey); });
}

// The method, compression and EncryptionSendKey come from the object's fields.
std::string TEncryption::Encrypt(std::string_view source) const {
    return Reporting("Cannot write a container", [&] {
        return WriteContainer(source, EncryptionMethod, UseCompression, EncryptionSendKey);
    });
}

// When reading, the header's method decides the cipher, and the key is whatever EncryptionRecvKey
// a fresh TEncryption holds.
std::string DecryptStream(std::string_view source, const std::string& sourceName) {
    TEncryption encryption;
    encryption.EncryptionMethod = tetTwoFish;
    return encryption.Decrypt(source, sourceName);
}

// The whole file is read into memory before parsing; errors name the path.
std::string ReadContainerFile(const std::filesystem::path& path, const TCryptoKey& keyText) {
    TEncryption encryption;
    encryption.EncryptionRecvKey = keyText;
    return encryption.Decrypt(ReadWholeFile(path), path.string());
}

// The container is built in memory from the options; errors carry no file name.
std::string EncryptContainer(std::string_view plain, const TContainerOptions& options) {
    TEncryption encryption;
    encryption.EncryptionMethod = options.Method;
    encryption.UseCompression = options.Compress;
    encryption.EncryptionSendKey = options.KeyText;
    return encryption.Encrypt(plain);
}

void WriteContainerFile(const std::filesystem::path& path, std::string_view plain,
                        const TContainerOptions& options) {
    // The container is built in full before WriteFileAtomically is called, so a TFault throws
    // before anything is written.
    WriteFileAtomically(path, Reporting("Cannot write the container \"" + path.string() + "\"", [&] {
                            return WriteContainer(plain, options.Method, options.Compress, options.KeyText);
                        }));
}

} // namespace quillora
