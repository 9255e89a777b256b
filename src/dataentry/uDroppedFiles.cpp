/*
 * Turns dropped files into upload items without showing a dialog. DroppedItem seeds an item from
 * the file name. PrepareDroppedItem builds the website's form on an off-screen panel and passes
 * the item through it, so defaults, remembered drop-down choices and keyword clean-up apply, then
 * checks every field. CompleteDroppedItem adds the ready or edit-first status, and
 * MakeDroppedItems repeats this for every file and website pair, letting a caller adjust each item
 * first.
 */
#include "dataentry/uDroppedFiles.h"

#include "common/uFileUtils.h"
#include "dataentry/uDropDownChoices.h"
#include "dataentry/uFormBuilder.h"
#include "dataentry/uStringUtils.h"
#include "diagnostics/uDebug.h"
#include "localization/uLanguage.h"
#include "settings/uSettings.h"

#include <filesystem>

namespace quillora {

namespace {

// The size of the add/edit dialog's panel; a form built for a drop is never shown.
constexpr int kDropPanelWidth = 361;
constexpr int kDropPanelHeight = 298;

// Logs the reason, copies it out when asked, and returns false so callers can return its result
// directly.
bool NotPrepared(const std::string& why, std::string* reason) {
    DebugLog("PrepareDroppedItem: " + why);
    if (reason) {
        *reason = why;
    }
    return false;
}

// The message of a failed check, with the field's caption in front unless it names the field already.
std::string NamingTheField(const TFormBuilderItem& field, const std::string& message) {
    // A field without a display name, such as a custom field with none, is named by its Name.
    std::string caption = field.GetDisplayName();
    if (caption.empty()) {
        caption = field.Name;
    }
    // A case-sensitive search: caption "Title" with "Title is too long" stays as it is, while "too
    // long" becomes "Title: too long".
    return message.find(caption) == std::string::npos ? caption + ": " + message : message;
}

} // namespace

TDropWebsites ChooseDropWebsites() {
    // The dialog setting wins, and the website list is left empty.
    if (ReadRegBool(kSettingsKey, "SelWebsitesDialog")) {
        return {true, {}};
    }
    std::vector<std::string> websites = ReadRegStringList(kSettingsKey, "SelWebsites");
    if (websites.empty()) {
        // Can add an empty name; PrepareDroppedItem then reports that the item names no website.
        websites.push_back(ReadRegString(kSettingsKey, "LastUsedWebsite"));
    }
    return {false, std::move(websites)};
}

bool PrepareDroppedItem(TUploadItem& item, const TUploadXMLInterface& catalogue, std::string* reason) {
    const std::string website = TrimBlank(item.Website);
    if (website.empty()) {
        return NotPrepared("the item names no website", reason);
    }
    TFormBuilder builder;
    try {
        const TCatalogueNode form = catalogue.GetFormBuilderNode(website);
        // Without a form the item is left untouched and is not ready.
        if (!form) {
            return NotPrepared("the catalogue has no form for the website \"" + website + "\"", reason);
        }
        builder.LoadFromNode(form.Node, website);
    } catch (const ECatalogueError& error) {
        return NotPrepared(error.what(), reason);
    } catch (const EFormBuilderError& error) {
        return NotPrepared(error.what(), reason);
    }

    TFormPanel panel{kDropPanelWidth, kDropPanelHeight};
    // keepHeight is true: the panel is never shown, so its height does not matter.
    builder.Build(panel, false, true);
    FillPanelFromItem(&item, panel);
    // Runs after the fill, so a remembered choice that is still offered replaces the item's own
    // drop-down value.
    RestoreDropDownChoices(panel, website);
    // Only values with a control on the panel reach the new item; any other member stays as a new
    // TUploadItem has it.
    TUploadItem completed = ReadItemFromPanel(panel);
    completed.Website = website;
    // A cleaned keyword text replaces the tags read from the panel.
    if (const auto keywords = CleanUpKeywordField(panel)) {
        completed.Tags = *keywords;
    }
    std::string message;
    const TFormBuilderItem* invalid = InvalidPanelField(panel, builder, message);
    // Replaced whether or not a field failed, so an item that is not ready still carries the
    // completed values.
    item = std::move(completed);
    if (invalid && reason) {
        *reason = NamingTheField(*invalid, message);
    }
    return invalid == nullptr;
}

TUploadItem DroppedItem(const std::string& path, const std::string& website) {
    TUploadItem item;
    item.Filename = path;
    // Example: "/videos/My Trip.mp4" gives the file name "My Trip.mp4" and the title "My Trip".
    item.Title = FileNameWithoutExt(std::filesystem::path(path).filename().string());
    item.Description = item.Title;
    item.Tags = item.Title;
    item.Website = website;
    return item;
}

bool CompleteDroppedItem(TUploadItem& item, const TUploadXMLInterface& catalogue, std::string* reason) {
    const bool valid = PrepareDroppedItem(item, catalogue, reason);
    // The status is set on every item, ready or not; the reason was filled in by
    // PrepareDroppedItem.
    item.Results.SetStatus(valid ? TRowKind::Ready : TRowKind::EditFirst,
                           Translate(valid ? "cSReadyToUpload" : "cSEditFirst"));
    return valid;
}

TUploadItem MakeDroppedItem(const std::string& path, const std::string& website,
                            const TUploadXMLInterface& catalogue) {
    TUploadItem item = DroppedItem(path, website);
    // The result is not needed here, because the status already records it.
    CompleteDroppedItem(item, catalogue);
    return item;
}

std::vector<TDroppedItem> MakeDroppedItems(const std::vector<std::string>& paths,
                                           const std::vector<std::string>& websites,
                                           const TUploadXMLInterface& catalogue,
                                           const TDroppedItemAdjuster& adjust) {
    std::vector<TDroppedItem> items;
    for (const std::string& path : paths) {
        // File-major order: 2 files and 3 websites give 6 items, the first three for the first
        // file. No websites give no items, and `i` lets the adjuster apply per-website options.
        for (std::size_t i = 0; i < websites.size(); ++i) {
            TDroppedItem dropped{DroppedItem(path, websites[i]), {}};
            if (adjust) {
                adjust(dropped.Item, i);
            }
            CompleteDroppedItem(dropped.Item, catalogue, &dropped.Reason);
            items.push_back(std::move(dropped));
        }
    }
    return items;
}

} // namespace quillora
