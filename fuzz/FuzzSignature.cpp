// A signature file as it may arrive beside a downloaded catalogue: any bytes must read as a signature
// and then verify or not, or fail cleanly; the same for a signing key file.
#include "catalogue/uCatalogueSignature.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const quillora::TCatalogueSignature signature = quillora::ParseSignature(text, "fuzz.sig");
        quillora::VerifySignature("catalogue", text, {signature.Key}, "fuzz");
    } catch (const quillora::ESignatureError&) {
    }
    try {
        quillora::TSigningKey::Parse(text, "fuzz.key");
    } catch (const quillora::ESignatureError&) {
    }
    return 0;
}
