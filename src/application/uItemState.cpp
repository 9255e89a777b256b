/*
 * Works out the state of a queue item from its fields and from whether its file exists on disk,
 * the existence and size both coming from SizeOfFileAt. StoredStatusKind is the one path from a
 * saved status text back to a row kind, matching the current language's texts. IsUploadInterrupted
 * recognises the status that InterruptedUploadItem sets, and SkipReasonOf combines the other
 * checks in a fixed order to say why a run passes over a row.
 */
#include "application/uItemState.h"

#include "common/uFileUtils.h"
#include "localization/uLanguage.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace quillora {

namespace {

bool FileExists(const std::string& fileName) {
    // A file counts as existing when its size can be read, the same lookup FileSizeOf uses.
    return SizeOfFileAt(fileName).has_value();
}

// Never empty, so that a language without the text still keeps an interrupted row from going again.
std::string InterruptedText() {
    return TranslateOrKey("cSUploadInterrupted");
}

} // namespace

TStatusTexts TStatusTexts::Current() {
    return {Translate("cSReadyToUpload"), Translate("cSEditFirst"),  Translate("cSOK"),
            Translate("cSError"),         Translate("cSTerminated"), InterruptedText()};
}

TRowKind StoredStatusKind(const std::string& status, const TStatusTexts& texts) {
    // The pairs refer to the strings in `texts` and are tried in order, so the first exact match
    // gives the kind.
    const std::pair<const std::string&, TRowKind> kinds[] = {
        {texts.ReadyToUpload, TRowKind::Ready}, {texts.EditFirst, TRowKind::EditFirst},
        {texts.OK, TRowKind::Uploaded},         {texts.Error, TRowKind::Failed},
        {texts.Terminated, TRowKind::Stopped},  {texts.Interrupted, TRowKind::Stopped},
    };
    for (const auto& [text, kind] : kinds) {
        // An empty status is no state at all, also when the language lacks the text.
        if (!status.empty() && status == text) {
            return kind;
        }
    }
    // Any unmatched text, such as one saved under another language, falls through to here.
    return TRowKind::InProgress;
}

bool IsItemReady(const TUploadItem* item) {
    // A null item returns false before the disk is touched.
    return item != nullptr && IsItemReady(*item, FileExists(item->Filename));
}

bool IsItemReady(const TUploadItem& item, bool fileExists) {
    return !IsBlank(item.Website) && !IsBlank(item.Filename) && fileExists &&
           item.Results.Kind != TRowKind::EditFirst;
}

bool IsItemUploaded(const TUploadItem* item) {
    // An uploaded-kind row without a video URL is not uploaded, so SkipReasonOf goes on to its
    // other checks.
    return item != nullptr && item->Results.Kind == TRowKind::Uploaded && !item->Results.VideoURL.empty();
}

bool CountsInTotalBar(const TUploadItem* item) {
    return item != nullptr && !IsItemUploaded(item) && item->Results.Kind != TRowKind::EditFirst;
}

bool IsUploadInterrupted(const TUploadItem* item) {
    // The text is translated at call time, so a row saved under another language is not recognised
    // here.
    return item != nullptr && item->Results.Kind == TRowKind::Stopped &&
           item->Results.Status == InterruptedText();
}

std::shared_ptr<TUploadItem> InterruptedUploadItem(const TUploadItem& item) {
    auto interrupted = std::make_shared<TUploadItem>(item);
    interrupted->Results.SetStatus(TRowKind::Stopped, InterruptedText());
    return interrupted;
}

TRowSkip SkipReasonOf(const TUploadItem* item) {
    // The order decides the reason: an uploaded row is Uploaded even when its file is gone, and an
    // interrupted row without a resume point is Interrupted even when it lacks a website.
    if (IsItemUploaded(item)) {
        return TRowSkip::Uploaded;
    }
    // An upload the website keeps a session for goes on where it stopped.
    if (IsUploadInterrupted(item) && item->Resume.Empty()) {
        return TRowSkip::Interrupted;
    }
    // Null is first caught here, because both checks above return false for it.
    if (item == nullptr || IsBlank(item->Website) || IsBlank(item->Filename) ||
        item->Results.Kind == TRowKind::EditFirst) {
        return TRowSkip::NeedsEditing;
    }
    // The disk is looked at only after every field check has passed.
    return FileExists(item->Filename) ? TRowSkip::None : TRowSkip::MissingFile;
}

std::string RowSkipName(TRowSkip skip) {
    switch (skip) {
    case TRowSkip::Uploaded:
        return "uploaded";
    case TRowSkip::NeedsEditing:
        return "needs-editing";
    case TRowSkip::MissingFile:
        return "missing-file";
    case TRowSkip::Interrupted:
        return "interrupted";
    case TRowSkip::None:
        break;
    }
    return {};
}

std::int64_t FileSizeOf(const std::string& fileName) {
    return static_cast<std::int64_t>(SizeOfFileAt(fileName).value_or(0));
}

std::string FileSizeText(std::uint64_t bytes) {
    // Integer division drops the remainder: 1536 bytes give "1 kb", and 1023 give "0 kb".
    return std::to_string(bytes / 1024) + " kb";
}

std::string FileNamePart(const std::string& path) {
    // Only '/' separates parts: "a.mp4" comes back whole, and "dir/" gives an empty name.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace quillora
