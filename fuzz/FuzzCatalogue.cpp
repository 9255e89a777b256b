// A catalogue document: parsing, the author's check and every lookup must cope with any document.
#include "catalogue/uUploadXMLInterface.h"
#include "engine/uCatalogueCheck.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto document = quillora::TXMLDocument::Parse(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
        quillora::CheckCatalogue(document);
        for (const auto& service : document.Root().ChildElements()) {
            quillora::SelectNode(service, "Service/Uploader/@name");
            quillora::GetAttributeValue(service, "name", "");
        }
    } catch (const std::exception&) {
    }
    return 0;
}
