#pragma once

#include "catalogue/uUploadXMLInterface.h"
#include "engine/uTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace quillora {

// Files dropped on the queue become one upload item per file and website, completed from the
// website's form without a dialog.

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

// Completes an item for its website: the form is built (never shown), filled from the item, given the
// remembered drop-down choices, read back into a new item that replaces `item`, its keywords cleaned
// up and every field checked. True when the item is ready to upload. An item without a website, and
// one whose website has no usable form in the catalogue, stays as it was and is not ready; `reason`,
// when given, then says why, as it does for a failed check.
bool PrepareDroppedItem(TUploadItem& item, const TUploadXMLInterface& catalogue,
                        std::string* reason = nullptr);

// The item a dropped file (a UTF-8 path) starts as for a website, before it is completed: its title,
// description and keywords are the file's name without extension.
TUploadItem DroppedItem(const std::string& path, const std::string& website);

// PrepareDroppedItem, and the status that follows: the "cSReadyToUpload" or the "cSEditFirst" language
// text. True when the item is ready.
bool CompleteDroppedItem(TUploadItem& item, const TUploadXMLInterface& catalogue,
                         std::string* reason = nullptr);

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

} // namespace quillora
