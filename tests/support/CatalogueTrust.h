#pragma once

#include "catalogue/uCatalogueSignature.h"

#include <cstdint>
#include <filesystem>

namespace quillora::test {

// The signing key that the build made for the tests; the demo catalogue beside the programs is signed
// with it.
const TSigningKey& TestSigningKey();

// Puts the test key into the "CatalogueSigningKey" setting of the settings file that the environment
// names now, so that catalogues signed with it are trusted.
void TrustTestSigningKey();

// Signs the catalogue file `file` with the test key as `version` (the signature file beside it) and
// trusts the key: the program then uses the file as its catalogue.
void SignWithTestKey(const std::filesystem::path& file, std::uint64_t version = 1);

} // namespace quillora::test
