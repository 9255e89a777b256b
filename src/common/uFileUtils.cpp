#include "common/uFileUtils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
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
    // Read at once into room of the file's size; what tells no size (a pipe, a file of /proc) or grew
    // meanwhile follows.
    std::string content;
    std::error_code error;
    if (const std::uintmax_t size = fs::file_size(path, error); !error && size > 0) {
        content.resize(size);
        in.read(content.data(), static_cast<std::streamsize>(size));
        content.resize(static_cast<std::size_t>(in.gcount()));
    }
    std::array<char, 65536> buffer;
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        content.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        ThrowErrno("Cannot read", path);
    }
    return content;
}

std::optional<std::uint64_t> SizeOfFileAt(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

namespace {

constexpr int kMaxSymlinkHops = 40;
constexpr int kNameAttempts = 100;

// The file a path stands for: a symbolic link is followed to its target, so that writing through it
// keeps the link and replaces the file it points to.
fs::path FollowSymlinks(fs::path path) {
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) {
            return path;
        }
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            throw EFileError("Cannot read the link \"" + path.string() + "\": " + error.message());
        }
        path = (target.is_absolute() ? target : path.parent_path() / target).lexically_normal();
    }
    errno = ELOOP;
    ThrowErrno("Cannot follow the links of", path);
}

// Temporary files beside `path` are named ".<name>.<process id>.<six characters>", so that one left by
// a process that has ended can be told from one being written.
std::string TemporaryPrefix(const fs::path& path) {
    return "." + path.filename().string() + ".";
}

bool IsStaleTemporary(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix) || name.size() < prefix.size() + 8 || name[name.size() - 7] != '.') {
        return false;
    }
    const std::string pid = name.substr(prefix.size(), name.size() - 7 - prefix.size());
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        pid.size() > 9) {
        return false;
    }
    return ::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH;
}

// Removes what writes of `path` by ended processes left behind (where unnamed files are not available,
// or from a kill between naming the file and renaming it).
void RemoveStaleTemporaries(const fs::path& folder, const fs::path& path) {
    const std::string prefix = TemporaryPrefix(path);
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (IsStaleTemporary(it->path().filename().string(), prefix)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

std::string RandomSuffix() {
    static const char characters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    const std::lock_guard lock(mutex);
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += characters[std::uniform_int_distribution<std::size_t>(0, sizeof characters - 2)(generator)];
    }
    return suffix;
}

// Calls `make` with fresh temporary names beside `path` until one is free.
fs::path WithFreeTemporaryName(const fs::path& folder, const fs::path& path,
                               const std::function<bool(const fs::path&)>& make) {
    const std::string prefix = TemporaryPrefix(path) + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path name = folder / (prefix + RandomSuffix());
        if (make(name)) {
            return name;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    ThrowErrno("Cannot create a temporary file in", folder);
}

// A file without a name in the folder: nothing is left of it when the process dies before it is
// named. -1 when the file system has no such files.
int OpenUnnamed(const fs::path& folder, unsigned mode) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        ThrowErrno("Cannot create a temporary file in", folder);
    }
    return fd;
}

// A file that is replaced is never opened wider than it was: a private file stays private, and a
// file that must be private becomes so.
unsigned ReplacementMode(const fs::path& path, unsigned mode) {
    struct stat old {};
    if (::stat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
        return mode;
    }
    return mode & static_cast<unsigned>(old.st_mode) & 07777u;
}

} // namespace

void WriteFileAtomically(const fs::path& requested, const std::string& bytes, unsigned requestedMode) {
    const fs::path path = FollowSymlinks(requested);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const unsigned mode = ReplacementMode(path, requestedMode);
    RemoveStaleTemporaries(folder, path);

    int fd = OpenUnnamed(folder, mode);
    fs::path temporary;
    if (fd < 0) {
        temporary = WithFreeTemporaryName(folder, path, [&](const fs::path& name) {
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
            return fd >= 0;
        });
    }
    try {
        // Errors name the file being saved: the temporary file is no name the user knows.
        if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
            ThrowErrno("Cannot set the mode of", path);
        }
        WriteAll(fd, bytes, path);
        if (::fsync(fd) != 0) {
            ThrowErrno("Cannot write", path);
        }
        if (temporary.empty()) {
            const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
            temporary = WithFreeTemporaryName(folder, path, [&](const fs::path& name) {
                return ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
            });
        }
        const int closing = fd;
        fd = -1;
        if (::close(closing) != 0) {
            ThrowErrno("Cannot write", path);
        }
    } catch (...) {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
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

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace quillora
