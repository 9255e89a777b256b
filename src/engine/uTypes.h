#pragma once

#include "common/uStringWithValue.h"

#include <cstdint>
#include <string>
#include <utility>

namespace quillora {

// What a status says. It is set together with the status text, which is in the language in use at
// that moment, so that nothing has to recognise the text afterwards.
enum class TRowKind {
    Ready,      // "cSReadyToUpload"
    EditFirst,  // "cSEditFirst"
    Uploaded,   // "cSOK"
    Failed,     // "cSError"
    Stopped,    // "cSTerminated"
    InProgress, // a status an upload script set, or a stored text of another language
};

struct TUploadItemResults {
    std::string Status;
    std::string VideoURL;
    std::string EmbedCode;
    // The kind of Status. An item without a status counts as ready; the queue shows it as ready or
    // edit-first by its fields.
    TRowKind Kind = TRowKind::Ready;

    void SetStatus(TRowKind kind, std::string text) {
        Kind = kind;
        Status = std::move(text);
    }
};

// Where an upload in chunks stands on the website, kept with its row so that a later run, after a stop
// of any kind, sends only what the website does not have yet.
struct TResumePoint {
    std::string Protocol;    // the upload's protocol ("tus", "google"); empty with no upload under way
    std::string Session;     // the upload's address on the website
    std::int64_t Offset = 0; // the bytes the website had at its last answer
    std::string FileStamp;   // the size and time of change of the file that the session receives

    bool Empty() const { return Session.empty(); }
    bool operator==(const TResumePoint&) const = default;
};

// One video file for one website, with what its last upload produced. Every text is UTF-8.
struct TUploadItem {
    std::string Website;
    std::string Title;
    std::string Filename;
    std::string Description;
    std::string Tags;
    std::string Category;
    std::string Language;
    TStringWithValueList CustomFields;
    TUploadItemResults Results;
    std::string ErrorText;
    TResumePoint Resume;
};

// The worker's result code; 0 means no result yet.
enum TUploadResult {
    urNone = 0,
    urOK = 1,
    urLoginIncorrect = 2,
    urGetFailed = 3,
    urPostFailed = 4,
    urNoVideoURL = 5,
    urAborted = 6,
    urUploadFailed = 7,
};

// "urOK" for urOK, and so on; "urNone" for no result.
const char* UploadResultName(TUploadResult result);

} // namespace quillora
