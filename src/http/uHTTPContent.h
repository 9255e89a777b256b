#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Reads a text's lines one after the other without copying them: split at CR, LF or CR LF, a line
// break at the very end closes the last line and adds no empty one.
class TLineReader {
public:
    explicit TLineReader(std::string_view text) : FText(text) {}
    // The next line; false after the last one. The line points into the text.
    bool Next(std::string_view& line);

private:
    std::string_view FText;
    std::size_t FAt = 0;
};

// The lines of TLineReader, each a string of its own.
std::vector<std::string> SplitLines(const std::string& text);
// How many lines TLineReader finds.
std::size_t CountLines(std::string_view text);

// The body of a url-encoded POST made from a query's lines: in every line the text after the first "="
// is encoded with EncodeFormValue, the lines are joined with "&" and blanks and line breaks are trimmed
// from both ends. A one-line query "a=1&b=2" is thus one value: its "&" and "=" stay as they are.
std::string BuildURLEncodedBody(const std::string& query);

// The content type a browser gives a file part, from the file name's extension (letter case ignored);
// "application/octet-stream" for an unknown one.
std::string ContentTypeForFileName(const std::string& fileName);

// The parts of a multipart form-data body, in order. A file part names a file on disk; it is read while
// the body is sent, so the body never lives in memory.
class TMultipartFormData {
public:
    struct TPart {
        std::string Name;
        std::string Value; // a form field's value, or a file part's path (UTF-8)
        bool IsFile = false;
        std::int64_t Offset = 0;  // a file part: the first byte sent
        std::int64_t Length = -1; // a file part: bytes from Offset; -1 = to the end of the file
    };

    void AddFormField(const std::string& name, const std::string& value);
    void AddFile(const std::string& fieldName, const std::string& path);
    // A file part that sends `length` bytes of the file from `offset` (-1: to the end), for uploads in
    // chunks. The range is checked against the file when the body is sent.
    void AddFileRange(const std::string& fieldName, const std::string& path, std::int64_t offset,
                      std::int64_t length);

    const std::vector<TPart>& Parts() const { return FParts; }

private:
    std::vector<TPart> FParts;
};

} // namespace quillora
