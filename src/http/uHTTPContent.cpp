/*
 * Splits text into lines, builds url-encoded POST bodies, maps file extensions to content types
 * and collects multipart parts for the HTTP layer. SplitLines, CountLines and BuildURLEncodedBody
 * all read through TLineReader, so they agree on where lines break. TMultipartFormData only
 * records the parts, with file parts as paths; the wrapper opens and checks those files when it
 * builds the body.
 */
#include "http/uHTTPContent.h"

#include "common/uFileUtils.h"
#include "common/uFormEncoding.h"

#include <map>

namespace quillora {

bool TLineReader::Next(std::string_view& line) {
    // Empty text yields no lines, so CountLines("") is 0.
    if (FAt >= FText.size()) {
        return false;
    }
    const std::size_t end = FText.find_first_of("\r\n", FAt);
    if (end == std::string_view::npos) {
        line = FText.substr(FAt);
        FAt = FText.size();
        return true;
    }
    line = FText.substr(FAt, end - FAt);
    // CR LF is skipped as one break. For "a\r\nb\n", FAt goes 0→3 and then 3→5, which equals the
    // size, so no empty third line follows. "\n\n" gives two empty lines.
    FAt = end + (FText.substr(end, 2) == "\r\n" ? 2 : 1);
    return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    TLineReader reader(text);
    for (std::string_view line; reader.Next(line);) {
        lines.emplace_back(line);
    }
    return lines;
}

std::size_t CountLines(std::string_view text) {
    std::size_t count = 0;
    TLineReader reader(text);
    for (std::string_view line; reader.Next(line);) {
        ++count;
    }
    return count;
}

std::string BuildURLEncodedBody(const std::string& query) {
    std::string body;
    bool first = true;
    for (const std::string& line : SplitLines(query)) {
        if (!first) {
            body += '&';
        }
        first = false;
        // Only the first "=" divides a line. The name is kept raw, and a line with no "=" goes in
        // unencoded. "a=1\n\nb=2" becomes "a=1&&b=2".
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            body += line;
        } else {
            body += line.substr(0, equals + 1);
            body += EncodeFormValue(line.substr(equals + 1));
        }
    }
    // Blanks, line breaks and other control bytes go from both ends.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t begin = 0;
    std::size_t end = body.size();
    while (begin < end && isBlank(body[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(body[end - 1])) {
        --end;
    }
    return body.substr(begin, end - begin);
}

std::string ContentTypeForFileName(const std::string& fileName) {
    static const std::map<std::string, std::string> kTypes = {
        {"3g2", "video/3gpp2"},     {"3gp", "video/3gpp"},  {"asf", "video/x-ms-asf"},
        {"avi", "video/x-msvideo"}, {"bmp", "image/bmp"},   {"flv", "video/x-flv"},
        {"gif", "image/gif"},       {"htm", "text/html"},   {"html", "text/html"},
        {"jpeg", "image/jpeg"},     {"jpg", "image/jpeg"},  {"m2ts", "video/mp2t"},
        {"m2v", "video/mpeg"},      {"m4v", "video/x-m4v"}, {"mkv", "video/x-matroska"},
        {"mov", "video/quicktime"}, {"mp3", "audio/mpeg"},  {"mp4", "video/mp4"},
        {"mpe", "video/mpeg"},      {"mpeg", "video/mpeg"}, {"mpg", "video/mpeg"},
        {"mts", "video/mp2t"},      {"ogv", "video/ogg"},   {"png", "image/png"},
        {"qt", "video/quicktime"},  {"ts", "video/mp2t"},   {"txt", "text/plain"},
        {"wav", "audio/wav"},       {"webm", "video/webm"}, {"webp", "image/webp"},
        {"wmv", "video/x-ms-wmv"},  {"xml", "text/xml"},
    };
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    // Only a dot after the last "/" starts an extension. "dir.v2/file" has none and gets
    // octet-stream, "clips/A.MP4" looks up "mp4", and a trailing "." looks up "".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const auto found = kTypes.find(AsciiLower(fileName.substr(dot + 1)));
        if (found != kTypes.end()) {
            return found->second;
        }
    }
    return "application/octet-stream";
}

void TMultipartFormData::AddFormField(const std::string& name, const std::string& value) {
    FParts.push_back({name, value, false});
}

void TMultipartFormData::AddFile(const std::string& fieldName, const std::string& path) {
    // Offset 0 and length -1 send the whole file, however large it is when the body is sent.
    AddFileRange(fieldName, path, 0, -1);
}

void TMultipartFormData::AddFileRange(const std::string& fieldName, const std::string& path,
                                      std::int64_t offset, std::int64_t length) {
    // Only the path is stored here; no file is opened until the body is built.
    FParts.push_back({fieldName, path, true, offset, length});
}

} // namespace quillora
