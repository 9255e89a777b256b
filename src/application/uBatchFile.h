#pragma once

#include "engine/uTypes.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

using TUploadItemPtr = std::shared_ptr<TUploadItem>;

// A file that is not a batch file. Text() is the language's "cSWrongBatch" text (in the language's
// code page, as Translate gives it), FileName() the file; what() holds both.
class EWrongBatch : public std::runtime_error {
public:
    EWrongBatch(const std::string& text, const std::string& fileName);

    const std::string& Text() const { return FText; }
    const std::string& FileName() const { return FFileName; }

private:
    std::string FText;
    std::string FFileName;
};

// The Row element of one item on one line, followed by CR LF: the eleven item attributes in their
// fixed order, then one CustomField child per custom pair. Values are written byte for byte with
// &, <, >, " and the line break and tab characters escaped, so multi-line values come back whole.
// Other control characters cannot appear in an XML document and are left out.
std::string UploadItemToXML(const TUploadItem& item);

// A whole batch: "<Data>", each item's row followed by an empty line, "</Data>", every line ending
// in CR LF and no XML declaration. Empty slots are passed over.
std::string UploadItemsToXML(const std::vector<TUploadItemPtr>& items);

// The items of a batch text, one slot per child node of the document element (whitespace between
// elements is no child; the root's name is not examined); a slot is empty where the child is not a
// "row" element in any letter case. Values come back as the bytes that were written, also when a
// status text is in a single-byte code page. Throws EXMLError when the text is not well-formed, or
// when its root holds elements and not one of them is a row (some other XML document, whose load
// would silently empty the queue).
std::vector<TUploadItemPtr> XMLToUploadItems(std::string_view text, const std::string& sourceName);

// Writes the items to `path` atomically (the old file stays whole when writing fails); EFileError
// names the file.
void SaveBatchFile(const std::filesystem::path& path, const std::vector<TUploadItemPtr>& items);

// The items of a batch file, empty slots left out, each status's kind recognised from its text
// (StoredStatusKind). EFileError when the file cannot be read, EWrongBatch when it is not a batch file
// (the reason goes to the debug log).
std::vector<TUploadItemPtr> LoadBatchFile(const std::filesystem::path& path);

} // namespace quillora
