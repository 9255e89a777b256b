#include "common/uFileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void ThrowErrno(const std::string& what, const fs::path& path) {
    throw EFileError(what + " \"" + path.string() + "\": " + std::strerror(errno));
}

// Writes the whole buffer, going on after short writes and interrupted calls.
void WriteAll(int fd, const std::string& bytes, const fs::path& path) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("Cannot write", path);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace

std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ThrowErrno("Cannot open", path);
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        ThrowErrno("Cannot read", path);
    }
    return std::move(content).str();
}

void WriteFileAtomically(const fs::path& path, const std::string& bytes, unsigned mode) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        ThrowErrno("Cannot create a temporary file in", folder);
    }
    const fs::path temporary = pattern;
    try {
        if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
            ThrowErrno("Cannot set the mode of", temporary);
        }
        WriteAll(fd, bytes, temporary);
        if (::fsync(fd) != 0) {
            ThrowErrno("Cannot flush", temporary);
        }
        if (::close(fd) != 0) {
            ThrowErrno("Cannot close", temporary);
        }
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        ThrowErrno("Cannot replace", path);
    }
}

std::vector<std::string> ListFiles(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) {
            names.push_back(it->path().filename().string());
        }
    }
    return names;
}

namespace {

// The text from the last dot of the file name part, so ".mp4" alone is all extension; empty without
// a dot. (std::filesystem sees no extension in a name that starts with its only dot.)
std::string FileExtension(const std::string& fileName) {
    const std::string name = fs::path(fileName).filename().string();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

} // namespace

std::string FileNameWithoutExt(const std::string& fileName) {
    const std::string extension = FileExtension(fileName);
    if (extension.empty()) {
        return fileName;
    }
    std::string result;
    std::size_t from = 0;
    for (std::size_t at; (at = fileName.find(extension, from)) != std::string::npos;
         from = at + extension.size()) {
        result.append(fileName, from, at - from);
    }
    result.append(fileName, from);
    return result;
}

namespace {

bool IsBlankChar(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

std::string TrimBlank(const std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlankChar);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlankChar).base();
    return first < last ? std::string(first, last) : std::string();
}

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), IsBlankChar);
}

std::string AsciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

bool SameTextAscii(const std::string& a, const std::string& b) {
    return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

} // namespace quillora
