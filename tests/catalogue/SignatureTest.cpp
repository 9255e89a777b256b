/*
 * Tests signing and checking catalogues, whose signature files hold a header, an optional version,
 * a key line and an ed25519 line. Verification must succeed only for the signed bytes, version and
 * key. A helper writes the first, versionless format directly with nettle, to check that such
 * files still verify as version 0. Parsing tests list texts that must be refused with the file
 * named. A fixture writes a catalogue into a temporary program folder and trusts a generated key
 * through the CatalogueSigningKey setting, so loading can be checked against missing, changed,
 * foreign and untrusted signatures.
 */
#include "catalogue/Encryption.h"
#include "catalogue/uCatalogueSignature.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "settings/uSettings.h"

#include <TestEnvironment.h>
#include <array>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nettle/eddsa.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::TScopedEnv;
using test::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A catalogue with one service, Signed, that the load tests look for.
const std::string kCatalogue = "<Services><Service name=\"Signed\"/></Services>";

// A signature file as the first format wrote it: no version line, the bytes alone signed.
std::string FirstFormatSignature(const TSigningKey& key, std::string_view bytes) {
    // The key file text holds the secret as 64 hex digits starting eight characters after "secret:
    // " begins; they are read in pairs into 32 bytes.
    const std::string keyFile = key.FileText();
    const std::string secretHex = keyFile.substr(keyFile.find("secret: ") + 8, 64);
    std::array<std::uint8_t, 32> secret{};
    for (std::size_t i = 0; i < secret.size(); ++i) {
        secret[i] = static_cast<std::uint8_t>(std::stoi(secretHex.substr(2 * i, 2), nullptr, 16));
    }
    TSignatureBytes signature{};
    // Signs the bytes alone, with no version, as the first format did.
    ed25519_sha512_sign(key.PublicKey().data(), secret.data(), bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), signature.data());
    std::string hex;
    for (const std::uint8_t byte : signature) {
        // High nibble first, then low, so 0xAB becomes "ab".
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 0x0F];
    }
    return "Quillora catalogue signature\nkey: " + PublicKeyText(key.PublicKey()) + "\ned25519: " + hex +
           "\n";
}

TEST(SignatureTest, ASignatureVerifiesWithItsKeyOnlyAndOnlyForTheSignedBytes) {
    const TSigningKey key = TSigningKey::Generate();
    // Signed as version 7; verification returns that version, and throws for a one-letter change
    // in the bytes or for a different key.
    const std::string signature = key.Sign("catalogue bytes", 7);
    EXPECT_EQ(VerifySignature("catalogue bytes", signature, {key.PublicKey()}, "c.enc").Version, 7u);
    EXPECT_THROW(VerifySignature("catalogue bytez", signature, {key.PublicKey()}, "c.enc"), ESignatureError);
    EXPECT_THROW(
        VerifySignature("catalogue bytes", signature, {TSigningKey::Generate().PublicKey()}, "c.enc"),
        ESignatureError);
}

TEST(SignatureTest, TheVersionIsCoveredByTheSignature) {
    const TSigningKey key = TSigningKey::Generate();
    std::string signature = key.Sign("catalogue bytes", 7);
    // "version: 7" is 10 characters; putting 9 in its place without signing again must break
    // verification.
    signature.replace(signature.find("version: 7"), 10, "version: 9");
    EXPECT_THROW(VerifySignature("catalogue bytes", signature, {key.PublicKey()}, "c.enc"), ESignatureError);
}

TEST(SignatureTest, ASignatureOfTheFirstFormatVerifiesAsTheLowestVersion) {
    const TSigningKey key = TSigningKey::Generate();
    const std::string signature = FirstFormatSignature(key, "catalogue bytes");
    // No version line reads as version 0, the lowest, so any versioned catalogue counts as newer.
    EXPECT_EQ(VerifySignature("catalogue bytes", signature, {key.PublicKey()}, "c.enc").Version, 0u);
    EXPECT_THROW(VerifySignature("catalogue bytez", signature, {key.PublicKey()}, "c.enc"), ESignatureError);
}

TEST(SignatureTest, TheSettingHoldsKeysSeparatedByBlanksOrCommas) {
    const TPublicKey first = TSigningKey::Generate().PublicKey();
    const TPublicKey second = TSigningKey::Generate().PublicKey();
    const std::string a = PublicKeyText(first);
    const std::string b = PublicKeyText(second);
    // Blanks, commas, newlines and tabs separate keys, in any mix and with extra separators at
    // either end; separators alone give no keys, and any word that is no key throws.
    for (const std::string& text : {a + " " + b, a + "," + b, " " + a + " ,\n" + b + ", ", a + "\t" + b}) {
        EXPECT_EQ(SigningKeysFromText(text), (std::vector{first, second})) << text;
    }
    EXPECT_TRUE(SigningKeysFromText(" , ").empty());
    EXPECT_THROW(SigningKeysFromText(a + " xyz"), ESignatureError);
}

TEST(SignatureTest, TheProgramCarriesAReleaseKey) {
    EXPECT_FALSE(BuiltInSigningKeys().empty());
    // An empty setting trusts exactly the built-in keys.
    EXPECT_EQ(TrustedSigningKeys("").size(), BuiltInSigningKeys().size());
}

TEST(SignatureTest, AKeyFileReadsBackAsTheSameKey) {
    const TSigningKey key = TSigningKey::Generate();
    // Parsing the key file gives back a key that signs identically, and public key text parses
    // with surrounding whitespace.
    const TSigningKey read = TSigningKey::Parse(key.FileText(), "k");
    EXPECT_EQ(read.PublicKey(), key.PublicKey());
    EXPECT_EQ(read.Sign("x", 1), key.Sign("x", 1));
    EXPECT_EQ(ParsePublicKey(" " + PublicKeyText(key.PublicKey()) + "\n", "k"), key.PublicKey());
    // Two generated keys differ.
    EXPECT_NE(TSigningKey::Generate().PublicKey(), key.PublicKey());
}

// Texts that are no signature file, each refused with a message naming the file.
class BrokenSignatureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(BrokenSignatureTest, IsRefusedNamingTheFile) {
    try {
        ParseSignature(GetParam(), "c.enc.sig");
        // Reached only if parsing accepted the text; a thrown ESignatureError must name the file.
        FAIL() << "accepted";
    } catch (const ESignatureError& error) {
        EXPECT_THAT(error.what(), HasSubstr("\"c.enc.sig\" is not a catalogue signature"));
    }
}

// Well-formed lines built from repeated hex letters, so their bytes are known without a real key.
const std::string kKeyLine = "key: " + std::string(64, 'a');
const std::string kSignatureLine = "ed25519: " + std::string(128, 'b');

// Refused texts: empty, header only, no signature line, a miscapitalised header, lines out of
// order, an extra hex digit, an extra line, non-hex key digits, thousands of trailing newlines,
// and version lines that are empty, not digits, negative, too large for 64 bits or placed after
// the key.
INSTANTIATE_TEST_SUITE_P(
    Texts, BrokenSignatureTest,
    ::testing::Values(
        "", "Quillora catalogue signature\n", "Quillora catalogue signature\n" + kKeyLine + "\n",
        "Quillora catalogue signaturE\n" + kKeyLine + "\n" + kSignatureLine + "\n",
        "Quillora catalogue signature\n" + kSignatureLine + "\n" + kKeyLine + "\n",
        "Quillora catalogue signature\n" + kKeyLine + "\n" + kSignatureLine + "0\n",
        "Quillora catalogue signature\n" + kKeyLine + "\n" + kSignatureLine + "\nmore\n",
        "Quillora catalogue signature\nkey: " + std::string(64, 'g') + "\n" + kSignatureLine,
        "Quillora catalogue signature\n" + kKeyLine + "\n" + kSignatureLine + "\n" + std::string(5000, '\n'),
        "Quillora catalogue signature\nversion: \n" + kKeyLine + "\n" + kSignatureLine + "\n",
        "Quillora catalogue signature\nversion: 1x\n" + kKeyLine + "\n" + kSignatureLine + "\n",
        "Quillora catalogue signature\nversion: -1\n" + kKeyLine + "\n" + kSignatureLine + "\n",
        "Quillora catalogue signature\nversion: 99999999999999999999\n" + kKeyLine + "\n" + kSignatureLine +
            "\n",
        "Quillora catalogue signature\n" + kKeyLine + "\nversion: 1\n" + kSignatureLine + "\n"));

TEST(SignatureTest, AWellFormedSignatureFileReads) {
    const TCatalogueSignature signature =
        ParseSignature("Quillora catalogue signature\r\n" + kKeyLine + "\r\n" + kSignatureLine, "c.enc.sig");
    // Hex "aa" gives 0xAA in the key and "bb" gives 0xBB through the 64th signature byte; with no
    // version line Version is 0.
    EXPECT_EQ(signature.Key[0], 0xAA);
    EXPECT_EQ(signature.Signature[63], 0xBB);
    EXPECT_EQ(signature.Version, 0u);
    const TCatalogueSignature versioned = ParseSignature(
        "Quillora catalogue signature\nversion: 20261213120000\n" + kKeyLine + "\n" + kSignatureLine,
        "c.enc.sig");
    // A 14-digit version line reads back as the same number, with the key still parsed.
    EXPECT_EQ(versioned.Version, 20261213120000u);
    EXPECT_EQ(versioned.Key[0], 0xAA);
}

// The catalogue file of the program, with "CatalogueSigningKey" naming the key that must have signed it.
class SignedCatalogueTest : public ::testing::Test {
protected:
    // Runs after every member is built, so the setting goes into the temporary config; the
    // catalogue stays unsigned until a test calls Sign.
    SignedCatalogueTest() {
        fs::create_directories(FProgram);
        WriteContainerFile(CatalogueFile(), kCatalogue, {});
        WriteRegString(kSettingsKey, "CatalogueSigningKey", PublicKeyText(FKey.PublicKey()));
    }

public:
    fs::path CatalogueFile() const { return FProgram / kCatalogueFileName; }
    fs::path SignatureFile() const { return CatalogueFile().string() + ".sig"; }
    // Const so the parameter rows, which receive a const fixture, can sign again with another key;
    // it always signs as version 1.
    void Sign(const TSigningKey& key) const {
        WriteFileAtomically(SignatureFile(), key.Sign(ReadWholeFile(CatalogueFile()), 1));
    }

protected:
    TTempFolder FFolder;
    fs::path FProgram = FFolder.Path() / "program";
    TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", FProgram.string()};
    TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
    // Generated per test and named as trusted in the setting by the constructor.
    TSigningKey FKey = TSigningKey::Generate();
};

TEST_F(SignedCatalogueTest, ACatalogueSignedWithTheTrustedKeyLoads) {
    Sign(FKey);
    const TUploadXMLInterface catalogue;
    EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre("Signed"));
}

struct TUnsignedCase {
    std::string Name;
    // Changes the signed setup so loading must fail; it takes the fixture as const, hence Sign
    // being const.
    std::function<void(const SignedCatalogueTest&)> Spoil;
    std::string Why;
};

class UnsignedCatalogueTest : public SignedCatalogueTest,
                              public ::testing::WithParamInterface<TUnsignedCase> {};

// The interface is built after spoiling, and both GetServiceNames and FindService must throw the
// load error.
TEST_P(UnsignedCatalogueTest, IsNotLoadedAndEveryLookupSaysWhy) {
    Sign(FKey);
    GetParam().Spoil(*this);
    const TUploadXMLInterface catalogue;
    try {
        catalogue.GetServiceNames();
        FAIL() << "loaded";
    } catch (const ECatalogueError& error) {
        EXPECT_THAT(error.what(), HasSubstr("The website catalogue is not loaded: "));
        EXPECT_THAT(error.what(), HasSubstr(GetParam().Why));
    }
    EXPECT_THROW(catalogue.FindService("Signed"), ECatalogueError);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnsignedCatalogueTest,
    ::testing::Values(
        TUnsignedCase{"NoSignature", [](const auto& test) { fs::remove(test.SignatureFile()); },
                      "has no signature"},
        TUnsignedCase{"ChangedAfterSigning",
                      [](const auto& test) {
                          // New content left under the old signature.
                          WriteContainerFile(test.CatalogueFile(),
                                             "<Services><Service name=\"Evil\"/></Services>", {});
                      },
                      "the file was changed after it was signed"},
        TUnsignedCase{"SignedByAnotherKey", [](const auto& test) { test.Sign(TSigningKey::Generate()); },
                      "not with a trusted key"},
        // With nothing in the setting only the built-in release keys are trusted.
        TUnsignedCase{"NoSignatureAndNoKeyInTheSetting",
                      [](const auto& test) {
                          fs::remove(test.SignatureFile());
                          WriteRegString(kSettingsKey, "CatalogueSigningKey", "");
                      },
                      "has no signature"},
        TUnsignedCase{"SignedByAKeyNotInTheSetting",
                      [](const auto&) { WriteRegString(kSettingsKey, "CatalogueSigningKey", ""); },
                      "add their public key to that setting"},
        TUnsignedCase{"SettingIsNoKey",
                      [](const auto&) { WriteRegString(kSettingsKey, "CatalogueSigningKey", "xyz"); },
                      "is not a public key"}),
    [](const auto& row) { return row.param.Name; });

// The trusted key, placed between two copies of an unknown one with comma and blank separators, is
// still found.
TEST_F(SignedCatalogueTest, AKeyAmongSeveralInTheSettingIsTrusted) {
    Sign(FKey);
    const std::string other = PublicKeyText(TSigningKey::Generate().PublicKey());
    WriteRegString(kSettingsKey, "CatalogueSigningKey",
                   other + ", " + PublicKeyText(FKey.PublicKey()) + " " + other);
    const TUploadXMLInterface catalogue;
    EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre("Signed"));
}

TEST_F(SignedCatalogueTest, ASignatureFileWithoutAVersionStillLoads) {
    // A versionless signature of the current bytes still lets the catalogue load.
    WriteFileAtomically(SignatureFile(), FirstFormatSignature(FKey, ReadWholeFile(CatalogueFile())));
    const TUploadXMLInterface catalogue;
    EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre("Signed"));
}

// No signature file is written here: the UnsignedDraft trust loads the file anyway, while
// SignedOnly on the same file throws.
TEST_F(SignedCatalogueTest, ADraftNamedByItsAuthorLoadsUnsigned) {
    WriteRegString(kSettingsKey, "CatalogueSigningKey", "");
    const TUploadXMLInterface draft(CatalogueFile(), TCatalogueTrust::UnsignedDraft);
    EXPECT_THAT(draft.GetServiceNames(), ElementsAre("Signed"));
    const TUploadXMLInterface named(CatalogueFile(), TCatalogueTrust::SignedOnly);
    EXPECT_THROW(named.GetServiceNames(), ECatalogueError);
}

} // namespace
} // namespace quillora
