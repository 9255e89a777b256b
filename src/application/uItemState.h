#pragma once

#include "engine/uTypes.h"

#include <cstdint>
#include <string>

namespace quillora {

// The texts of the current language that the states of a row are recognised by. A row's state is
// its status text compared exactly with these; a text of another language is an intermediate status.
struct TStatusTexts {
    std::string ReadyToUpload; // "cSReadyToUpload"
    std::string EditFirst;     // "cSEditFirst"
    std::string OK;            // "cSOK"
    std::string Error;         // "cSError"
    std::string Terminated;    // "cSTerminated"

    static TStatusTexts Current();
};

// What a row is, so that a view picks its icon and colours without comparing texts.
enum class TRowKind {
    Ready,      // "cSReadyToUpload"
    EditFirst,  // "cSEditFirst"
    Uploaded,   // "cSOK"
    Failed,     // "cSError"
    Stopped,    // "cSTerminated"
    InProgress, // any other text: a status an upload script set, or a text of another language
};

// The kind of a row whose status cell shows `status`.
TRowKind RowKindOf(const std::string& status, const TStatusTexts& texts = TStatusTexts::Current());

// True when `status` is the state text `text`. An empty status is no state at all, also when the
// language lacks the text.
bool IsStatus(const std::string& status, const std::string& text);

// The item can be uploaded: it names a website and an existing file, and its status is not the
// edit-first text (an empty status passes). False for no item.
bool IsItemReady(const TUploadItem* item, const TStatusTexts& texts = TStatusTexts::Current());

// The item was uploaded: its status is the "cSOK" text and it has a video URL. False for no item.
bool IsItemUploaded(const TUploadItem* item, const TStatusTexts& texts = TStatusTexts::Current());

// Why a run passes over a row instead of uploading it.
enum class TRowSkip {
    None,         // the row is uploaded
    Uploaded,     // it was uploaded before
    NeedsEditing, // no website or no file name, or its status is the edit-first text
    MissingFile,  // its file is gone
};

// Why a run passes over the item; None when it is ready and not uploaded. Nothing is no item to upload.
TRowSkip SkipReasonOf(const TUploadItem* item, const TStatusTexts& texts = TStatusTexts::Current());

// A name for the reason that does not change with the language: "uploaded", "needs-editing",
// "missing-file"; empty for None.
std::string RowSkipName(TRowSkip skip);

// The size of the file in bytes; 0 when there is no such file.
std::int64_t FileSizeOf(const std::string& fileName);
// The size of the file in whole kilobytes followed by " kb"; "0 kb" when there is no such file.
std::string FileSizeText(const std::string& fileName);

// The file name part of a path: the text after the last "/".
std::string FileNamePart(const std::string& path);

} // namespace quillora
