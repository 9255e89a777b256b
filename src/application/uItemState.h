#pragma once

#include "engine/uTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quillora {

// The texts of the current language that a stored status is recognised by.
struct TStatusTexts {
    std::string ReadyToUpload; // "cSReadyToUpload"
    std::string EditFirst;     // "cSEditFirst"
    std::string OK;            // "cSOK"
    std::string Error;         // "cSError"
    std::string Terminated;    // "cSTerminated"
    std::string Interrupted;   // "cSUploadInterrupted"

    static TStatusTexts Current();
};

// The kind of a status read from a batch file, which stores only the text: the text compared exactly
// with the current language's texts (an interrupted upload is stopped), any other text (also one of
// another language) being in progress.
// This is the one place a kind is worked out from a text; everywhere else the kind is set with the
// status.
TRowKind StoredStatusKind(const std::string& status, const TStatusTexts& texts = TStatusTexts::Current());

// The item can be uploaded: it names a website and an existing file, and its status is not of the
// edit-first kind (an item without a status passes). False for no item.
bool IsItemReady(const TUploadItem* item);
// The same with the file's existence already looked up.
bool IsItemReady(const TUploadItem& item, bool fileExists);

// The item was uploaded: its status is of the uploaded kind and it has a video URL. False for no item.
bool IsItemUploaded(const TUploadItem* item);

// The item is one of the rows that a run's total bar counts: not uploaded and not waiting to be edited,
// whether or not the run will find its file. False for no item.
bool CountsInTotalBar(const TUploadItem* item);

// The item's upload began and its end was never saved (the program was killed or crashed meanwhile):
// the website may hold the video. A run saves this status for a row before its first byte goes
// (InterruptedUploadItem), so it is what a batch file says after such an end: a stopped row with the
// "cSUploadInterrupted" text. False for no item.
bool IsUploadInterrupted(const TUploadItem* item);
// A copy of the item with that status.
std::shared_ptr<TUploadItem> InterruptedUploadItem(const TUploadItem& item);

// Why a run passes over a row instead of uploading it.
enum class TRowSkip {
    None,         // the row is uploaded
    Uploaded,     // it was uploaded before
    NeedsEditing, // no website or no file name, or its status is of the edit-first kind
    Interrupted,  // an upload of it was cut off: it is sent again only once the user resets it, unless
                  // the website keeps the upload's session (TResumePoint), where the rest is sent
    MissingFile,  // its file is gone
};

// Why a run passes over the item; None when it is ready and not uploaded. Nothing is no item to upload.
TRowSkip SkipReasonOf(const TUploadItem* item);

// A name for the reason that does not change with the language: "uploaded", "needs-editing",
// "missing-file", "interrupted"; empty for None.
std::string RowSkipName(TRowSkip skip);

// The size of the file in bytes; 0 when there is no such file.
std::int64_t FileSizeOf(const std::string& fileName);
// A file's size in whole kilobytes followed by " kb".
std::string FileSizeText(std::uint64_t bytes);

// The file name part of a path: the text after the last "/".
std::string FileNamePart(const std::string& path);

} // namespace quillora
