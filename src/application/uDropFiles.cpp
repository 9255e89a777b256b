/*
 * Turns dropped file paths into upload items and appends them to the queue. ChooseDropWebsites
 * decides whether a dialog should pick the websites or gives the stored choice. Every path is
 * paired with every website, each item is named from its file, optionally adjusted, and completed
 * against the catalogue.
 */
#include "application/uDropFiles.h"

#include "common/uFileUtils.h"
#include "dataentry/uItemCompletion.h"
#include "settings/uSettings.h"

#include <filesystem>

namespace quillora {

TDropWebsites ChooseDropWebsites() {
    // When the setting asks for the dialog, the result is true with no websites.
    if (ReadRegBool(kSettingsKey, "SelWebsitesDialog")) {
        return {true, {}};
    }
    std::vector<std::string> websites = ReadRegStringList(kSettingsKey, "SelWebsites");
    // Without a stored selection, the last used website is the only one.
    if (websites.empty()) {
        websites.push_back(ReadRegString(kSettingsKey, "LastUsedWebsite"));
    }
    return {false, std::move(websites)};
}

TUploadItem DroppedItem(const std::string& path, const std::string& website) {
    TUploadItem item;
    item.Filename = path;
    // The title is the file name without its folders; description and tags start as the same text.
    item.Title = FileNameWithoutExt(std::filesystem::path(path).filename().string());
    item.Description = item.Title;
    item.Tags = item.Title;
    item.Website = website;
    return item;
}

TUploadItem MakeDroppedItem(const std::string& path, const std::string& website,
                            const TUploadXMLInterface& catalogue) {
    TUploadItem item = DroppedItem(path, website);
    CompleteItem(item, catalogue);
    return item;
}

std::vector<TDroppedItem> MakeDroppedItems(const std::vector<std::string>& paths,
                                           const std::vector<std::string>& websites,
                                           const TUploadXMLInterface& catalogue,
                                           const TDroppedItemAdjuster& adjust) {
    std::vector<TDroppedItem> items;
    for (const std::string& path : paths) {
        // Items are ordered by path first: 2 paths and 3 websites give 6 items, the first path's
        // three leading. `adjust` gets the website's index before completion, so what it changes
        // is completed too.
        for (std::size_t i = 0; i < websites.size(); ++i) {
            TDroppedItem dropped{DroppedItem(path, websites[i]), {}};
            if (adjust) {
                adjust(dropped.Item, i);
            }
            CompleteItem(dropped.Item, catalogue, &dropped.Reason);
            items.push_back(std::move(dropped));
        }
    }
    return items;
}

std::vector<TDroppedRow> DropFiles(TUploadQueue& queue, const std::vector<std::string>& paths,
                                   const std::vector<std::string>& websites,
                                   const TUploadXMLInterface& catalogue, const TDroppedItemAdjuster& adjust) {
    std::vector<TDroppedRow> rows;
    for (auto& [item, reason] : MakeDroppedItems(paths, websites, catalogue, adjust)) {
        // Each item is moved into a new shared item and appended, and the queue's result is paired
        // with the completion's reason.
        rows.push_back({queue.AppendItem(std::make_shared<TUploadItem>(std::move(item))), std::move(reason)});
    }
    return rows;
}

} // namespace quillora
