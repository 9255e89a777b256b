/*
 * Loads the build's test key once, trusts its public key in the settings and signs catalogue files
 * with it.
 */
#include "CatalogueTrust.h"

#include "common/uFileUtils.h"
#include "settings/uSettings.h"

namespace quillora::test {

const TSigningKey& TestSigningKey() {
    // Read and parsed on the first call only; later calls share it.
    static const TSigningKey key =
        TSigningKey::Parse(ReadWholeFile(QUILLORA_TEST_SIGNING_KEY), QUILLORA_TEST_SIGNING_KEY);
    return key;
}

void TrustTestSigningKey() {
    WriteRegString(kSettingsKey, "CatalogueSigningKey", PublicKeyText(TestSigningKey().PublicKey()));
}

void SignWithTestKey(const std::filesystem::path& file, std::uint64_t version) {
    WriteFileAtomically(file.string() + std::string(kSignatureSuffix),
                        TestSigningKey().Sign(ReadWholeFile(file), version));
    TrustTestSigningKey();
}

} // namespace quillora::test
