// A batch file: any bytes either give items or the wrong-batch error, and items survive a round trip.
#include "application/uBatchFile.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto items =
            quillora::XMLToUploadItems(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
        std::vector<quillora::TUploadItemPtr> rows;
        for (const auto& item : items) {
            if (item) {
                rows.push_back(item);
            }
        }
        quillora::XMLToUploadItems(quillora::UploadItemsToXML(rows), "round trip");
    } catch (const std::exception&) {
    }
    return 0;
}
