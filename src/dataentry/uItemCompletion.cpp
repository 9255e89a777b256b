/*
 * Completes and checks an upload item for its website's form without showing the form. PrepareItem
 * trims the website name, loads the form, then runs FormItem, CleanUpItemKeywords and
 * InvalidItemField in that order on a new item, which replaces the caller's once the form has
 * loaded, pass or fail; CompleteItem adds the status. FormItem and InvalidItemField skip the same
 * fields, those without a control kind, so custom fields are read back in the order they were
 * stored.
 */
#include "dataentry/uItemCompletion.h"

#include "common/uFileUtils.h"
#include "common/uFormat.h"
#include "dataentry/uDropDownChoices.h"
#include "diagnostics/uDebug.h"
#include "localization/uCodePages.h"
#include "localization/uLanguage.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace quillora {

namespace {

constexpr std::int64_t kBytesPerMebibyte = 1048576;

// Three steps: the entry RememberedEntry finds for the website, else the item's value when an
// entry holds it, else the first entry's value. Without a dictionary an empty list is searched, so
// the later steps give the empty string.
std::string DropDownValue(const TFormBuilderItem& field, const std::string& itemValue,
                          const std::string& website) {
    static const TStringWithValueList kNoEntries;
    const TStringWithValueList& entries = field.Dictionary ? field.Dictionary->Entries() : kNoEntries;
    if (const auto remembered = RememberedEntry(website, field, entries)) {
        return entries[*remembered].Value;
    }
    const bool offered = std::any_of(entries.begin(), entries.end(),
                                     [&](const TStringWithValue& entry) { return entry.Value == itemValue; });
    if (offered) {
        return itemValue;
    }
    return entries.empty() ? std::string() : entries.front().Value;
}

// The value of the `occurrence`-th pair named `name`; empty without one.
std::string PairValue(const TStringWithValueList& pairs, const std::string& name, std::size_t occurrence) {
    for (const TStringWithValue& pair : pairs) {
        // The counter drops only on a name match: with pairs (A,x), (B,y), (A,z), name A and
        // occurrence 1, the first A brings it to 0, B is passed over and the second A gives z.
        if (pair.Name == name && occurrence-- == 0) {
            return pair.Value;
        }
    }
    return {};
}

// The error_code overloads do not throw, so a missing, unreadable or non-regular path ends in the
// not-found message.
bool CheckUploadFile(const std::string& path, std::int64_t maxFileSize, std::string& message) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        message = TranslateUtf8("cSFileNotFound");
        return false;
    }
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        message = TranslateUtf8("cSFileNotFound");
        return false;
    }
    // A negative limit is a form without one.
    if (maxFileSize >= 0 && size > static_cast<std::uintmax_t>(maxFileSize)) {
        // Whole mebibytes by integer division: a limit of 1572864 bytes reads as 1.
        message =
            FormatText(TranslateUtf8("cSMaxFileSize"), {std::to_string(maxFileSize / kBytesPerMebibyte)});
        return false;
    }
    return true;
}

bool NotPrepared(const std::string& why, std::string* reason) {
    DebugLog("PrepareItem: " + why);
    if (reason) {
        *reason = why;
    }
    return false;
}

// The message of a failed check, with the field's caption in front unless it names the field already.
std::string NamingTheField(const TFormBuilderItem& field, const std::string& message) {
    std::string caption = field.GetDisplayName();
    if (caption.empty()) {
        caption = field.Name;
    }
    // Substring search: caption Title turns "Too long" into "Title: Too long" but keeps "Title is
    // too long". With an empty caption find gives 0, so the message is returned as is.
    return message.find(caption) == std::string::npos ? caption + ": " + message : message;
}

} // namespace

TUploadItem FormItem(const TUploadItem& item, const TFormBuilder& form, const std::string& website) {
    TUploadItem formed;
    for (std::size_t i = 0; i < form.Items.Count(); ++i) {
        const TFormBuilderItem& field = form.Items.Get(i);
        const std::optional<TPanelControlKind> kind = ControlKindOf(field);
        if (!kind) {
            continue;
        }
        // A file's name is the file system's bytes, whatever they are; other texts may be stored in the
        // old code page.
        const std::string stored = ItemValueOf(item, field);
        const std::string value = field.Kind == fbkUploadFile ? stored : DecodeStoredText(stored);
        StoreItemValue(formed, field,
                       *kind == TPanelControlKind::DropDown ? DropDownValue(field, value, website)
                                                            : ValueOrDefault(field, value));
    }
    return formed;
}

const TFormBuilderItem* CleanUpItemKeywords(TUploadItem& item, const TFormBuilder& form) {
    for (std::size_t i = 0; i < form.Items.Count(); ++i) {
        const TFormBuilderItem& field = form.Items.Get(i);
        if (field.Kind == fbkTags && ControlKindOf(field) == TPanelControlKind::Edit) {
            item.Tags = CleanUpKeywords(field, item.Tags);
            return &field;
        }
    }
    return nullptr;
}

const TFormBuilderItem* InvalidItemField(const TUploadItem& item, const TFormBuilder& form,
                                         std::string& message) {
    std::map<std::string, std::size_t> pairsTaken; // per custom field name
    for (std::size_t i = 0; i < form.Items.Count(); ++i) {
        const TFormBuilderItem& field = form.Items.Get(i);
        const std::optional<TPanelControlKind> kind = ControlKindOf(field);
        if (!kind) {
            continue;
        }
        // The counter moves before the drop-down skip below, so a drop-down custom field still
        // uses up its pair and the next field of the name reads the next one.
        const std::string value = field.Kind == fbkCustomField
                                      ? PairValue(item.CustomFields, field.Name, pairsTaken[field.Name]++)
                                      : ItemValueOf(item, field);
        if (*kind == TPanelControlKind::DropDown) {
            continue;
        }
        // Tested before the kind checks, so an empty upload path gets the all-fields-required
        // message.
        if (IsBlank(value)) {
            message = TranslateUtf8("cSAllFieldsRequired");
            return &field;
        }
        if (field.Kind == fbkUploadFile) {
            // Only an upload field shown as an edit is looked up on disk; neither kind of upload
            // field reaches field.Validate.
            if (*kind == TPanelControlKind::Edit && !CheckUploadFile(value, form.MaxFileSize, message)) {
                return &field;
            }
            continue;
        }
        if (!field.Validate(value, message)) {
            return &field;
        }
    }
    return nullptr;
}

bool PrepareItem(TUploadItem& item, const TUploadXMLInterface& catalogue, std::string* reason) {
    const std::string website = TrimBlank(item.Website);
    if (website.empty()) {
        return NotPrepared("the item names no website", reason);
    }
    TFormBuilder form;
    // Only these two error types become the reason; any other exception leaves PrepareItem.
    try {
        const TCatalogueNode node = catalogue.GetFormBuilderNode(website);
        if (!node) {
            return NotPrepared("the catalogue has no form for the website \"" + website + "\"", reason);
        }
        form.LoadFromNode(node.Node, website);
    } catch (const ECatalogueError& error) {
        return NotPrepared(error.what(), reason);
    } catch (const EFormBuilderError& error) {
        return NotPrepared(error.what(), reason);
    }

    // A copy, so every return above leaves the caller's item as it was.
    TUploadItem completed = FormItem(item, form, website);
    completed.Website = website;
    CleanUpItemKeywords(completed, form);
    std::string message;
    const TFormBuilderItem* invalid = InvalidItemField(completed, form, message);
    // Replaced even when a field fails, so the caller keeps the values that were checked.
    item = std::move(completed);
    if (invalid && reason) {
        *reason = NamingTheField(*invalid, message);
    }
    return invalid == nullptr;
}

bool CompleteItem(TUploadItem& item, const TUploadXMLInterface& catalogue, std::string* reason) {
    const bool valid = PrepareItem(item, catalogue, reason);
    item.Results.SetStatus(valid ? TRowKind::Ready : TRowKind::EditFirst,
                           Translate(valid ? "cSReadyToUpload" : "cSEditFirst"));
    return valid;
}

} // namespace quillora
