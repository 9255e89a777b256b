/*
 * Turns a queue row into the texts and JSON the command line shows: a kind name that does not
 * depend on the language, a file name with invalid UTF-8 replaced, the coloured status, the reason
 * a row is passed over, and the video length. Durations come through one cache that lives for the
 * whole process, so every caller shares it.
 */
#include "cli/uRowText.h"

#include "cli/uConsole.h"
#include "cli/uJson.h"
#include "dataentry/uItemCompletion.h"
#include "engine/uJsonAnswer.h"
#include "localization/uLanguage.h"
#include "media/uDurationCache.h"

#include <filesystem>

namespace quillora::cli {

std::string RowKindName(TRowKind kind) {
    switch (kind) {
    case TRowKind::Ready:
        return "ready";
    case TRowKind::EditFirst:
        return "needs-editing";
    case TRowKind::Uploaded:
        return "uploaded";
    case TRowKind::Failed:
        return "failed";
    case TRowKind::Stopped:
        return "stopped";
    case TRowKind::InProgress:
        break;
    }
    // InProgress leaves the switch, so it and any value outside the listed ones read as
    // in-progress.
    return "in-progress";
}

std::string FileNameShown(const std::string& path) {
    return WithValidUtf8(FileNamePart(path));
}

std::string StatusText(const TQueueRow& row) {
    // Indexed by the enum's integer value, so reordering TRowKind or adding a kind needs this
    // array changed to match.
    const char* colours[] = {"36", "33", "32", "31", "35", "34"}; // in the order of TRowKind
    return Coloured(DisplayText(row.Cells().Status), colours[static_cast<int>(row.Kind())]);
}

std::string SkipText(const TUploadItem& item, TRowSkip skip, const TUploadXMLInterface* catalogue,
                     const std::string& resetCommand) {
    switch (skip) {
    case TRowSkip::Uploaded:
        return "uploaded before: " + item.Results.VideoURL;
    case TRowSkip::MissingFile:
        return "the file " + WithValidUtf8(item.Filename) + " is gone";
    case TRowSkip::Interrupted:
        return "an earlier upload of it was cut off, so the website may have it already; look there, and "
               "reset the row (" +
               resetCommand + ") to upload it again";
    case TRowSkip::NeedsEditing: {
        std::string reason;
        if (catalogue) {
            // The check runs on a copy, because the row's item is const here; only the reason it
            // writes is kept.
            TUploadItem checked = item;
            PrepareItem(checked, *catalogue, &reason);
        }
        // With no catalogue, or when the check finds no reason, a general text asks the person to
        // edit the row.
        return reason.empty() ? "needs editing (edit it to check it again)" : DisplayText(reason);
    }
    case TRowSkip::None:
        break;
    }
    return {};
}

TVideoDuration RowDuration(const TQueueRow& row) {
    // A function-local static, so it lives for the whole process and a file that several rows
    // share is measured only once.
    static TDurationCache durations;
    return durations.DurationOf(row.Item()->Filename);
}

std::string RowJson(const TQueueRow& row, std::size_t number) {
    const TUploadItem& item = *row.Item();
    TJsonObject fields;
    for (const auto& field : item.CustomFields) {
        fields.Add(field.Name, field.Value);
    }
    const TVideoDuration duration = RowDuration(row);
    TJsonObject json;
    json.Add("row", number)
        .Add("website", item.Website)
        .Add("file", item.Filename)
        .Add("title", item.Title)
        .Add("description", item.Description)
        .Add("tags", item.Tags)
        .Add("category", item.Category)
        .Add("language", item.Language)
        .AddJson("fields", fields.Text());
    // The error_code overload keeps a missing or unreadable file from throwing; such a row gets a
    // null size.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(item.Filename, error);
    error ? json.AddNull("size") : json.Add("size", static_cast<std::int64_t>(size));
    // A duration that cannot be found is written as null rather than left out, so every row object
    // has the same keys.
    duration ? json.Add("duration", *duration) : json.AddNull("duration");
    return json.Add("status", DisplayText(row.Cells().Status))
        .Add("kind", RowKindName(row.Kind()))
        .Add("error", DisplayText(item.ErrorText))
        .Add("url", item.Results.VideoURL)
        .Add("embed", item.Results.EmbedCode)
        .Text();
}

} // namespace quillora::cli
