/*
 * Turns dropped files into queue rows, one per file and website, in file order and then website
 * order. Each item is adjusted by the caller, completed from the catalogue and appended to the
 * queue, and its row is returned with the reason completion gave.
 */
#include "mainwindow/uDropFiles.h"

#include "catalogue/uUploadXMLInterface.h"
#include "dataentry/uDroppedFiles.h"

namespace quillora {

std::vector<TDroppedRow> DropFiles(TUploadQueue& queue, const std::vector<std::string>& paths,
                                   const std::vector<std::string>& websites,
                                   const TUploadXMLInterface& catalogue,
                                   const std::function<void(TUploadItem&)>& adjust) {
    std::vector<TDroppedRow> dropped;
    for (const std::string& path : paths) {
        for (const std::string& website : websites) {
            // Two files dropped for three websites give six items, with both websites of the first
            // file ahead of the second file.
            auto item = std::make_shared<TUploadItem>(DroppedItem(path, website));
            if (adjust) {
                adjust(*item);
            }
            std::string reason;
            // Runs after the caller's adjustment, so completion sees the adjusted item.
            CompleteDroppedItem(*item, catalogue, &reason);
            dropped.push_back({queue.AppendItem(item), std::move(reason)});
        }
    }
    return dropped;
}

} // namespace quillora
