// A catalogue file as it may arrive: any bytes must read as a container, as plain data, or fail cleanly.
#include "catalogue/Encryption.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        quillora::TEncryption reader;
        reader.EncryptionMethod = quillora::tetTwoFish;
        reader.EncryptionRecvKey = std::string(quillora::kBuiltInCryptoKey);
        reader.Decrypt(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const std::exception&) {
    }
    return 0;
}
