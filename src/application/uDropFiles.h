#pragma once

#include "application/uUploadQueue.h"
#include "catalogue/uUploadXMLInterface.h"
#include "engine/uTypes.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quillora {

// Files dropped on the queue become one upload item per file and website, completed from the
// website's form without a dialog (CompleteItem), and the queue's new rows.

// Which websites a drop goes to.
struct TDropWebsites {
    // "SelWebsitesDialog" is on: the website selection dialog is to be asked, and the websites it
    // confirms are used; a front end without the dialog decides for itself.
    bool AskUser = false;
    // Otherwise the names remembered in "SelWebsites", or when it names none, the one website of
    // "LastUsedWebsite" (even when that is empty).
    std::vector<std::string> Websites;
};

TDropWebsites ChooseDropWebsites();

// The item a dropped file (a UTF-8 path) starts as for a website, before it is completed: its title,
// description and keywords are the file's name without extension.
TUploadItem DroppedItem(const std::string& path, const std::string& website);

// The item for one dropped file and one website, completed.
TUploadItem MakeDroppedItem(const std::string& path, const std::string& website,
                            const TUploadXMLInterface& catalogue);

// One item of a drop, completed, and why it is not ready (empty when it is).
struct TDroppedItem {
    TUploadItem Item;
    std::string Reason;
};

// Changes an item of a drop before it is completed (the command line's options), told the index of its
// website in the drop's list.
using TDroppedItemAdjuster = std::function<void(TUploadItem& item, std::size_t websiteIndex)>;

// The items of a drop: file by file, each file's items in website order.
std::vector<TDroppedItem> MakeDroppedItems(const std::vector<std::string>& paths,
                                           const std::vector<std::string>& websites,
                                           const TUploadXMLInterface& catalogue,
                                           const TDroppedItemAdjuster& adjust = {});

// One row a drop made, and why it is not ready (empty when it is).
struct TDroppedRow {
    TQueueRowPtr Row;
    std::string Reason;
};

// Files dropped on the queue: one new row per item of MakeDroppedItems, in its order. Also during a run.
std::vector<TDroppedRow> DropFiles(TUploadQueue& queue, const std::vector<std::string>& paths,
                                   const std::vector<std::string>& websites,
                                   const TUploadXMLInterface& catalogue,
                                   const TDroppedItemAdjuster& adjust = {});

} // namespace quillora
