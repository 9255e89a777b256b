#include "catalogue/Encryption.h"
#include "catalogue/uCatalogueSignature.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "settings/uSettings.h"

#include <TestEnvironment.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::TScopedEnv;
using test::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kCatalogue = "<Services><Service name=\"Signed\"/></Services>";

TEST(SignatureTest, ASignatureVerifiesWithItsKeyOnlyAndOnlyForTheSignedBytes) {
    const TSigningKey key = TSigningKey::Generate();
    const std::string signature = key.Sign("catalogue bytes");
    EXPECT_NO_THROW(VerifySignature("catalogue bytes", signature, key.PublicKey(), "c.enc"));
    EXPECT_THROW(VerifySignature("catalogue bytez", signature, key.PublicKey(), "c.enc"), ESignatureError);
    EXPECT_THROW(VerifySignature("catalogue bytes", signature, TSigningKey::Generate().PublicKey(), "c.enc"),
                 ESignatureError);
}

TEST(SignatureTest, AKeyFileReadsBackAsTheSameKey) {
    const TSigningKey key = TSigningKey::Generate();
    const TSigningKey read = TSigningKey::Parse(key.FileText(), "k");
    EXPECT_EQ(read.PublicKey(), key.PublicKey());
    EXPECT_EQ(read.Sign("x"), key.Sign("x"));
    EXPECT_EQ(ParsePublicKey(" " + PublicKeyText(key.PublicKey()) + "\n", "k"), key.PublicKey());
    EXPECT_NE(TSigningKey::Generate().PublicKey(), key.PublicKey());
}

// Texts that are no signature file, each refused with a message naming the file.
class BrokenSignatureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(BrokenSignatureTest, IsRefusedNamingTheFile) {
    try {
        ParseSignature(GetParam(), "c.enc.sig");
        FAIL() << "accepted";
    } catch (const ESignatureError& error) {
        EXPECT_THAT(error.what(), HasSubstr("\"c.enc.sig\" is not a catalogue signature"));
    }
}

const std::string kKeyLine = "key: " + std::string(64, 'a');
const std::string kSignatureLine = "ed25519: " + std::string(128, 'b');

INSTANTIATE_TEST_SUITE_P(
    Texts, BrokenSignatureTest,
    ::testing::Values("", "Quillora catalogue signature\n",
                      "Quillora catalogue signature\n" + kKeyLine + "\n",
                      "Quillora catalogue signaturE\n" + kKeyLine + "\n" + kSignatureLine + "\n",
                      "Quillora catalogue signature\n" + kSignatureLine + "\n" + kKeyLine + "\n",
                      "Quillora catalogue signature\n" + kKeyLine + "\n" + kSignatureLine + "0\n",
                      "Quillora catalogue signature\n" + kKeyLine + "\n" + kSignatureLine + "\nmore\n",
                      "Quillora catalogue signature\nkey: " + std::string(64, 'g') + "\n" + kSignatureLine,
                      "Quillora catalogue signature\n" + kKeyLine + "\n" + kSignatureLine + "\n" +
                          std::string(5000, '\n')));

TEST(SignatureTest, AWellFormedSignatureFileReads) {
    const TCatalogueSignature signature =
        ParseSignature("Quillora catalogue signature\r\n" + kKeyLine + "\r\n" + kSignatureLine, "c.enc.sig");
    EXPECT_EQ(signature.Key[0], 0xAA);
    EXPECT_EQ(signature.Signature[63], 0xBB);
}

// The catalogue file of the program, with "CatalogueSigningKey" naming the key that must have signed it.
class SignedCatalogueTest : public ::testing::Test {
protected:
    SignedCatalogueTest() {
        fs::create_directories(FProgram);
        WriteContainerFile(CatalogueFile(), kCatalogue, {});
        WriteRegString(kSettingsKey, "CatalogueSigningKey", PublicKeyText(FKey.PublicKey()));
    }

public:
    fs::path CatalogueFile() const { return FProgram / kCatalogueFileName; }
    fs::path SignatureFile() const { return CatalogueFile().string() + ".sig"; }
    void Sign(const TSigningKey& key) const {
        WriteFileAtomically(SignatureFile(), key.Sign(ReadWholeFile(CatalogueFile())));
    }

protected:
    TTempFolder FFolder;
    fs::path FProgram = FFolder.Path() / "program";
    TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", FProgram.string()};
    TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
    TSigningKey FKey = TSigningKey::Generate();
};

TEST_F(SignedCatalogueTest, ACatalogueSignedWithTheTrustedKeyLoads) {
    Sign(FKey);
    const TUploadXMLInterface catalogue;
    EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre("Signed"));
}

struct TUnsignedCase {
    std::string Name;
    std::function<void(const SignedCatalogueTest&)> Spoil;
    std::string Why;
};

class UnsignedCatalogueTest : public SignedCatalogueTest,
                              public ::testing::WithParamInterface<TUnsignedCase> {};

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
                          WriteContainerFile(test.CatalogueFile(),
                                             "<Services><Service name=\"Evil\"/></Services>", {});
                      },
                      "the file was changed after it was signed"},
        TUnsignedCase{"SignedByAnotherKey", [](const auto& test) { test.Sign(TSigningKey::Generate()); },
                      "not with the trusted key"},
        TUnsignedCase{"SettingIsNoKey",
                      [](const auto&) { WriteRegString(kSettingsKey, "CatalogueSigningKey", "xyz"); },
                      "is not a public key"}),
    [](const auto& row) { return row.param.Name; });

TEST_F(SignedCatalogueTest, WithoutASigningKeyNoSignatureIsAskedFor) {
    WriteRegString(kSettingsKey, "CatalogueSigningKey", "");
    const TUploadXMLInterface catalogue;
    EXPECT_THAT(catalogue.GetServiceNames(), ElementsAre("Signed"));
}

} // namespace
} // namespace quillora
