/*
 * Tests the catalogue container format: a "BINARYSTREAM" magic, then a little-endian flags word
 * whose bit 0 means zlib compression and bit 1 encryption, then a method word when encrypted, then
 * the payload. Reference files under the test data folder are checked on both paths: they must
 * read back to catalogue.xml, and writing with each cipher must reproduce them byte for byte.
 * Further tests check the round trip, plain data passed through, how key text becomes key bytes,
 * and the error each damaged, truncated or oversized container gives. The key setting is read from
 * a settings store private to each test, which several tests write to replace the built-in key.
 */
#include "catalogue/Encryption.h"

#include "ChildLimits.h"
#include "common/uFileUtils.h"
#include "settings/uSettings.h"

#include <TestEnvironment.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <tuple>
#include <zlib.h>

namespace quillora {
namespace {

using test::TestDataFolder;
using test::TScopedEnv;
using test::TTempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

// Text that the error for a method without a cipher contains, both when reading and when writing.
constexpr const char* kNoCipher = "OK, who forgot to create the cipher?";
// A second valid hexadecimal key text, used wherever a key other than the built-in one is needed.
constexpr const char* kOtherKey = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDE";

std::string Vector(const std::string& name) {
    return ReadWholeFile(TestDataFolder() / "container" / name);
}

std::string CatalogueXml() {
    return Vector("catalogue.xml");
}

// Little-endian, as the container stores its words: 0xABCD0003 becomes the bytes 03 00 CD AB.
std::string UInt32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i, value >>= 8)
        bytes.push_back(static_cast<char>(value & 0xFF));
    return bytes;
}

// Twelve magic bytes plus the flags give 16 bytes; with a method word the header reaches 20, which
// is where every payload starts.
std::string Header(std::uint32_t flags, std::optional<std::uint32_t> method = std::nullopt) {
    return "BINARYSTREAM" + UInt32(flags) + (method ? UInt32(*method) : "");
}

// Seeded generator, so a case produces the same bytes on every run and any failure can be
// reproduced.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// The error of reading `container` under the name "broken.enc", or "" when it reads.
std::string ReadError(const std::string& container, const TCryptoKey& key = {}) {
    // The key is set on the object directly, so a default-constructed key exercises whatever
    // default the decryptor falls back to.
    TEncryption encryption;
    encryption.EncryptionRecvKey = key;
    try {
        encryption.Decrypt(container, "broken.enc");
    } catch (const EContainerError& error) {
        return error.what();
    }
    return "";
}

// Every test reads the key setting from a settings store of its own, empty unless the test writes it.
class ContainerTest : public ::testing::Test {
protected:
    // Declared before FConfigHome, so the folder exists when the variable is pointed at it and is
    // removed only after the variable is restored.
    TTempFolder FConfigFolder;
    TScopedEnv FConfigHome{"XDG_CONFIG_HOME", FConfigFolder.Path().string()};
};

class ContainerVectorTest : public ContainerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ContainerVectorTest, ReadsBackToTheCatalogue) {
    EXPECT_EQ(ReadContainerFile(TestDataFolder() / "container" / GetParam()), CatalogueXml());
    EXPECT_EQ(DecryptStream(Vector(GetParam()), GetParam()), CatalogueXml());
}

INSTANTIATE_TEST_SUITE_P(Vectors, ContainerVectorTest,
                         ::testing::Values("catalogue.twofish-zlib.enc", "catalogue.twofish-plain.enc",
                                           "catalogue.blowfish-plain.enc", "catalogue.rijndael-plain.enc"));

// Writing with an empty key text must give the same bytes as the built-in key, since both are
// checked against the same reference file.
TEST_F(ContainerTest, WritingWithoutCompressionReproducesTheVectorsByteForByte) {
    const std::vector<std::pair<TEncryptionMethod, std::string>> cases = {
        {tetTwoFish, "catalogue.twofish-plain.enc"},
        {tetBlowfish, "catalogue.blowfish-plain.enc"},
        {tetRijndael, "catalogue.rijndael-plain.enc"},
    };
    for (const auto& [method, file] : cases) {
        EXPECT_EQ(EncryptContainer(CatalogueXml(), {method, false, ""}), Vector(file)) << file;
        EXPECT_EQ(EncryptContainer(CatalogueXml(), {method, false, std::string(kBuiltInCryptoKey)}),
                  Vector(file))
            << file;
    }
}

// The result must be smaller than the plain XML, proving compression happened before encryption.
TEST_F(ContainerTest, CompressedTwofishHasTheCatalogueHeader) {
    const std::string container = EncryptContainer(CatalogueXml(), {tetTwoFish, true, ""});
    EXPECT_EQ(container.substr(0, 20), Header(3, 3));
    EXPECT_LT(container.size(), CatalogueXml().size());
    EXPECT_EQ(DecryptStream(container, "written"), CatalogueXml());
}

using TRoundTrip = std::tuple<TEncryptionMethod, bool, std::size_t>;
class ContainerRoundTripTest : public ContainerTest, public ::testing::WithParamInterface<TRoundTrip> {};

TEST_P(ContainerRoundTripTest, ReadsBackWhatWasWritten) {
    const auto [method, compress, size] = GetParam();
    const std::string plain = RandomBytes(size, static_cast<unsigned>(size));
    // Written with kOtherKey and read back with it, so the round trip never depends on the
    // built-in key.
    const std::string container = EncryptContainer(plain, {method, compress, kOtherKey});

    EXPECT_EQ(ReadContainerFile(FConfigFolder.Write("round.enc", container), kOtherKey), plain);
    // An empty input or plain storage yields the input itself with no header; in all other cases a
    // header is written.
    if (size == 0 || (method == tetNone && !compress)) {
        EXPECT_EQ(container, plain);
    } else if (!compress) {
        // Without compression the cipher output is exactly as long as the plain text, so for size
        // 9 under Blowfish the container is 29 bytes, with no block padding.
        ASSERT_EQ(container.size(), 20 + size) << "the cipher text has the length of the plain text";
        EXPECT_NE(container.substr(20), plain);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MethodsCompressionAndSizes, ContainerRoundTripTest,
    ::testing::Combine(::testing::Values(tetNone, tetBlowfish, tetTwoFish, tetRijndael), ::testing::Bool(),
                       ::testing::Values(0, 1, 7, 8, 9, 15, 16, 17, 4095, 4096, 4097, 8192 + 5)));

TEST_F(ContainerTest, DataWithoutTheMagicAreTakenAsTheyAre) {
    // Each case lacks the exact twelve-byte magic at offset 0: it is absent, too short, in lower
    // case, or one byte late.
    const std::vector<std::string> cases = {
        CatalogueXml(),
        "",
        "BINARY",
        "BINARYSTREA",
        "binarystream" + UInt32(3) + UInt32(3) + "xyz",
        "XBINARYSTREAM" + UInt32(0),
    };
    for (const std::string& plain : cases) {
        EXPECT_EQ(DecryptStream(plain, "plain.xml"), plain) << plain;
    }
    EXPECT_EQ(ReadContainerFile(TestDataFolder() / "container" / "catalogue.xml"), CatalogueXml());
}

TEST_F(ContainerTest, HeadersWithoutEncryption) {
    // Flags 0 declare neither compression nor encryption, so the bytes after the 16-byte header
    // come back unchanged.
    EXPECT_EQ(DecryptStream(Header(0) + "<x/>", "flags0"), "<x/>");

    const std::string compressed = EncryptContainer(CatalogueXml(), {tetNone, true, ""});
    EXPECT_EQ(compressed.substr(0, 16), Header(1));
    EXPECT_EQ(compressed.substr(16, 4), UInt32(static_cast<std::uint32_t>(CatalogueXml().size())));
    // 0x78 is the first byte of a standard zlib stream header.
    EXPECT_EQ(compressed[20], '\x78') << "a zlib stream follows the length";
    EXPECT_EQ(DecryptStream(compressed, "flags1"), CatalogueXml());
}

TEST_F(ContainerTest, AnEmptyPayloadAfterTheHeaderGivesEmptyOutput) {
    // Whatever the flags and method, an empty payload reads as empty output without any error.
    for (const std::string& container : {Header(0), Header(1), Header(2, 3), Header(3, 3), Header(3, 9)}) {
        EXPECT_EQ(DecryptStream(container, "empty.enc"), "");
    }
}

TEST_F(ContainerTest, OnlyTheLowByteOfTheMethodFieldCounts) {
    std::string container = Vector("catalogue.twofish-zlib.enc");
    // Bytes 16 to 19 hold the method word; setting its upper three bytes to junk must still select
    // method 3.
    container.replace(16, 4, UInt32(0xABCD0003));
    EXPECT_EQ(DecryptStream(container, "method.enc"), CatalogueXml());
}

TEST_F(ContainerTest, FlagsAboveBitOneAreRejectedBeforeDecrypting) {
    // The method of each case is unknown and the key setting is not hexadecimal: neither may be looked at.
    WriteRegString(kSettingsKey, "CatalogueKey", "not a key");
    // Any flag bit above bit 1 makes the container invalid, whether alone, combined with the known
    // bits, or all set.
    for (std::uint32_t flags : {4u, 6u, 7u, 8u, 0x100u, 0x80000000u, 0xFFFFFFFFu}) {
        const std::string error = ReadError(Header(flags, 5) + "payload");
        EXPECT_THAT(error, HasSubstr("\"broken.enc\"")) << flags;
        EXPECT_THAT(error, HasSubstr("not a valid container")) << flags;
    }
}

TEST_F(ContainerTest, MethodsOutsideOneToFourHaveNoCipher) {
    // With the encryption flag set, methods 0, 5, 6 and 255 must all fail with the no-cipher
    // error.
    for (std::uint32_t method : {0u, 5u, 6u, 255u}) {
        for (std::uint32_t flags : {2u, 3u}) {
            const std::string error = ReadError(Header(flags, method) + RandomBytes(40, method));
            EXPECT_THAT(error, HasSubstr(kNoCipher)) << method;
            EXPECT_THAT(error, HasSubstr("\"broken.enc\"")) << method;
        }
    }
    // Method 1 is named in the error as triple-DES, which the reader does not support.
    const std::string tripleDes = ReadError(Header(2, 1) + RandomBytes(48, 1));
    EXPECT_THAT(tripleDes, HasSubstr(kNoCipher));
    EXPECT_THAT(tripleDes, HasSubstr("triple-DES"));
    EXPECT_THAT(tripleDes, HasSubstr("not supported"));
}

TEST_F(ContainerTest, WritingWithAnUnsupportedMethodFailsAndWritesNothing) {
    TTempFolder folder;
    const auto path = folder.Path() / "out.enc";
    // tetDES and the out-of-range value 7 both lack a cipher; the error must name the target path,
    // and the file check after the loop proves nothing was created.
    for (TEncryptionMethod method : {tetDES, static_cast<TEncryptionMethod>(7)}) {
        try {
            WriteContainerFile(path, CatalogueXml(), {method, true, ""});
            ADD_FAILURE() << "no error for method " << int(method);
        } catch (const EContainerError& error) {
            EXPECT_THAT(error.what(), HasSubstr(path.string()));
            EXPECT_THAT(error.what(), HasSubstr(kNoCipher));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ContainerTest, AWrongKeyFailsInTheDecompressor) {
    // Decrypting with the wrong key yields random bytes, which zlib then refuses, so the error
    // blames the key.
    const std::string error = ReadError(Vector("catalogue.twofish-zlib.enc"), kOtherKey);
    EXPECT_THAT(error, HasSubstr("\"broken.enc\""));
    EXPECT_THAT(error, HasSubstr("the key is wrong"));
}

// The uncompressed form carries no check value, so a wrong key cannot be told from the right one:
// the output is garbage of the same length, and only the XML parser can notice.
TEST_F(ContainerTest, AWrongKeyOnAnUncompressedContainerGoesUnnoticed) {
    TEncryption encryption;
    encryption.EncryptionRecvKey = kOtherKey;
    const std::string garbage = encryption.Decrypt(Vector("catalogue.twofish-plain.enc"), "plain.enc");
    EXPECT_EQ(garbage.size(), CatalogueXml().size());
    EXPECT_NE(garbage, CatalogueXml());
}

TEST_F(ContainerTest, TheKeySettingReplacesTheBuiltInKey) {
    // With the setting store still empty, the default key is the built-in one.
    EXPECT_EQ(DefaultCryptoKey(), kBuiltInCryptoKey);
    const std::string packedWithOtherKey = EncryptContainer(CatalogueXml(), {tetTwoFish, true, kOtherKey});

    WriteRegString(kSettingsKey, "CatalogueKey", kOtherKey);
    EXPECT_EQ(DefaultCryptoKey(), kOtherKey);
    EXPECT_EQ(DecryptStream(packedWithOtherKey, "other.enc"), CatalogueXml());
    EXPECT_THROW(DecryptStream(Vector("catalogue.twofish-zlib.enc"), "catalogue"), EContainerError);
    // Once the setting is written, an empty key text in the options means the setting's key.
    EXPECT_EQ(EncryptContainer(CatalogueXml(), {tetTwoFish, false, ""}),
              EncryptContainer(CatalogueXml(), {tetTwoFish, false, kOtherKey}));

    // An empty setting brings the built-in key back.
    WriteRegString(kSettingsKey, "CatalogueKey", "");
    EXPECT_EQ(DecryptStream(Vector("catalogue.twofish-zlib.enc"), "catalogue"), CatalogueXml());
}

TEST_F(ContainerTest, KeyTextToKeyBytes) {
    const std::string key64 = std::string(kBuiltInCryptoKey) + "7";
    const std::string key112 = key64 + key64.substr(0, 48);
    struct TCase {
        TEncryptionMethod Method;
        std::string KeyA;
        std::string KeyB;
        bool Same;
    };
    // Each case states whether two key texts must encrypt identically: case does not matter, hex
    // digits beyond a cipher's key length are ignored, Blowfish reads further than Twofish and
    // Rijndael, and short keys are padded with zero bytes.
    const std::vector<TCase> cases = {
        {tetTwoFish, std::string(kBuiltInCryptoKey), std::string(kBuiltInCryptoKey.substr(0, 62)), true},
        {tetTwoFish, AsciiLower(std::string(kBuiltInCryptoKey)), std::string(kBuiltInCryptoKey), true},
        {tetTwoFish, key64, std::string(kBuiltInCryptoKey), false},
        {tetTwoFish, key64 + "ABCD", key64, true},
        {tetRijndael, key64 + "ABCD", key64, true},
        {tetRijndael, key64, std::string(kBuiltInCryptoKey), false},
        {tetBlowfish, key64 + "ABCD", key64, false},
        {tetBlowfish, key112 + "ABCD", key112, true},
        {tetTwoFish, "0102", "010200", true}, // short keys are padded with zero bytes
        {tetRijndael, "0102", "010200", true},
    };
    const std::string plain = RandomBytes(100, 5);
    for (const TCase& c : cases) {
        EXPECT_EQ(EncryptContainer(plain, {c.Method, false, c.KeyA}) ==
                      EncryptContainer(plain, {c.Method, false, c.KeyB}),
                  c.Same)
            << int(c.Method) << " " << c.KeyA << " / " << c.KeyB;
    }
}

TEST_F(ContainerTest, AKeyTextThatIsNotHexadecimalIsRefused) {
    // Texts with a non-hex digit, a single digit, a space or a 0x prefix are refused both when
    // reading and when writing.
    for (const std::string key : {"AD9G", "A", "AD 9B", "0x1234"}) {
        EXPECT_THAT(ReadError(Vector("catalogue.twofish-plain.enc"), key), HasSubstr("the key text")) << key;
        EXPECT_THROW(EncryptContainer("data", {tetBlowfish, false, key}), EContainerError) << key;
    }
    WriteRegString(kSettingsKey, "CatalogueKey", "xyz");
    // When the bad text comes from the settings store, the error names the CatalogueKey setting
    // rather than the text.
    EXPECT_THAT(ReadError(Vector("catalogue.twofish-plain.enc")), HasSubstr("\"CatalogueKey\" setting"));
}

TEST_F(ContainerTest, TruncatedContainersFailWithTheFileName) {
    const std::string container = Vector("catalogue.twofish-zlib.enc");
    for (std::size_t cut = 0; cut < container.size(); ++cut) {
        const std::string part = container.substr(0, cut);
        // Below 12 bytes the magic cannot match, so the data are plain; 12 to 19 bytes form a cut
        // header and give an error.
        if (cut < 12) {
            EXPECT_EQ(DecryptStream(part, "cut.enc"), part) << "too short for the magic: plain data";
        } else if (cut == 20) {
            EXPECT_EQ(DecryptStream(part, "cut.enc"), "") << "the header alone";
        } else {
            EXPECT_THAT(ReadError(part), HasSubstr("\"broken.enc\"")) << cut;
        }
    }
}

TEST_F(ContainerTest, EveryFlippedBitOfACompressedPayloadIsNoticed) {
    const std::string container = Vector("catalogue.twofish-zlib.enc");
    // Starts at bit 160, the first payload bit, so only the encrypted zlib stream is damaged and
    // never the header.
    for (std::size_t bit = 20 * 8; bit < container.size() * 8; ++bit) {
        std::string damaged = container;
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_THAT(ReadError(damaged), HasSubstr("\"broken.enc\"")) << "bit " << bit;
    }
}

TEST_F(ContainerTest, AStatedLengthThatDoesNotMatchTheCompressedData) {
    const std::string xml = CatalogueXml();
    // Bytes 16 to 19 hold the stated length, so from byte 20 on this is the bare zlib stream,
    // which each case below pairs with a false length.
    const std::string zlibStream = EncryptContainer(xml, {tetNone, true, ""}).substr(20);
    const auto size = static_cast<std::uint32_t>(xml.size());
    // Dropping the last 10 bytes cuts off the end of the deflated data as well as the trailing
    // checksum.
    const std::string cutStream = zlibStream.substr(0, zlibStream.size() - 10);
    const std::vector<std::tuple<std::uint32_t, std::string, std::string>> cases = {
        {size + 1, zlibStream, "instead of the stated"},
        {size - 1, zlibStream, "more than the stated"},
        {0, zlibStream, "more than the stated"},
        {0xFFFFFFFF, zlibStream, "cannot come from"},
        {size, cutStream, "end after"},
    };
    for (const auto& [stated, stream, reason] : cases) {
        const std::string error = ReadError(Header(1) + UInt32(stated) + stream);
        EXPECT_THAT(error, HasSubstr(reason)) << stated;
        EXPECT_THAT(error, HasSubstr("the file is damaged")) << stated;
    }
    // Only one of the four length bytes follows the header.
    EXPECT_THAT(ReadError(Header(1) + "\x05"), HasSubstr("cut short"));
    EXPECT_THAT(ReadError(Header(1) + UInt32(size) + "not zlib at all"), HasSubstr("damaged (zlib:"));
}

TEST_F(ContainerTest, ACatalogueCutShortByOneByteSaysItsChecksumIsMissing) {
    const std::string xml = CatalogueXml();
    const std::string container = EncryptContainer(xml, {tetNone, true, ""});
    const std::string error = ReadError(container.substr(0, container.size() - 1));
    // The last four bytes of a zlib stream are its checksum, so removing one byte leaves all the
    // content inflated but the checksum incomplete; the error must say so and not claim the data
    // ended early.
    EXPECT_THAT(error, HasSubstr("end before their checksum, after all " + std::to_string(xml.size())));
    EXPECT_THAT(error, Not(HasSubstr("end after")));
}

// A container that truthfully states 1 GiB of content, in about 1 MiB.
std::string OneGibibyteContainer() {
    // 1 << 30 bytes is 1 GiB, fed as 1024 chunks of the same 1 MiB of zeros.
    constexpr std::uint32_t kStated = 1u << 30;
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const std::string zeros(1u << 20, '\0');
    // deflateBound sizes the output for the whole input, so deflate never runs out of room and one
    // pass produces the stream.
    std::string compressed(deflateBound(&stream, kStated), '\0');
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = static_cast<uInt>(compressed.size());
    for (std::uint32_t fed = 0; fed < kStated; fed += static_cast<std::uint32_t>(zeros.size())) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        // Z_FINISH goes with the 1024th chunk only, when fed + 1 MiB reaches the stated length;
        // the stream is then closed and its checksum written.
        deflate(&stream, fed + zeros.size() < kStated ? Z_NO_FLUSH : Z_FINISH);
    }
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    return Header(1) + UInt32(kStated) + compressed;
}

TEST_F(ContainerTest, AStatedLengthOverTheLimitIsRefusedBeforeInflating) {
    const std::string container = OneGibibyteContainer();
    // 400 MiB more than the child starts with: far less than the stated content.
    const test::TChildOutcome outcome = test::RunInChild(
        {400u << 20}, [&] { return std::to_string(DecryptStream(container, "big.enc").size()); });
    // Exited is false when the child was ended by a signal, which is then reported.
    ASSERT_TRUE(outcome.Exited) << outcome.Signal;
    EXPECT_THAT(outcome.Output, HasSubstr("\"big.enc\""));
    EXPECT_THAT(outcome.Output, HasSubstr("the stated length of 1073741824 bytes is more than the " +
                                          std::to_string(kMaxCatalogueSize)));
}

TEST_F(ContainerTest, ShortHeadersAreDamage) {
    // 13 bytes hold only one flags byte; Header(2) has the encryption flag but no method word; 19
    // bytes lack the last method byte.
    for (const std::string& container : {Header(0).substr(0, 13), Header(2), Header(3, 3).substr(0, 19)}) {
        EXPECT_THAT(ReadError(container), HasSubstr("header is cut short")) << container.size();
    }
}

TEST_F(ContainerTest, WrittenFilesReadBack) {
    TTempFolder folder;
    const auto path = folder.Path() / "UploadServices.enc";
    WriteContainerFile(path, CatalogueXml(), {});
    // Default options write a compressed Twofish container, so the header reads flags 3 and method
    // 3.
    EXPECT_EQ(ReadWholeFile(path).substr(0, 20), Header(3, 3));
    EXPECT_EQ(ReadContainerFile(path), CatalogueXml());
    EXPECT_THROW(ReadContainerFile(folder.Path() / "missing.enc"), EFileError);
}

} // namespace
} // namespace quillora
