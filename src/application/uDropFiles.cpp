#include "application/uDropFiles.h"

#include "catalogue/uUploadXMLInterface.h"
#include "dataentry/uDroppedFiles.h"

namespace quillora {

std::vector<TDroppedRow> DropFiles(TUploadQueue& queue, const std::vector<std::string>& paths,
                                   const std::vector<std::string>& websites,
                                   const TUploadXMLInterface& catalogue, const TDroppedItemAdjuster& adjust) {
    std::vector<TDroppedRow> rows;
    for (auto& [item, reason] : MakeDroppedItems(paths, websites, catalogue, adjust)) {
        rows.push_back({queue.AppendItem(std::make_shared<TUploadItem>(std::move(item))), std::move(reason)});
    }
    return rows;
}

} // namespace quillora
