#pragma once

#include "common/uStringWithValue.h"

#include <string>

namespace quillora {

struct TUploadItemResults {
    std::string Status;
    std::string VideoURL;
    std::string EmbedCode;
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
