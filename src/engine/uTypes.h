#pragma once

#include <string>
#include <vector>

namespace quillora {

// One website-specific field of an item: the field's name as the website's form names it, and its
// UTF-8 value.
struct TStringWithValue {
    std::string Name;
    std::string Value;
};

// In order; several pairs may share a name.
using TStringWithValueList = std::vector<TStringWithValue>;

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
