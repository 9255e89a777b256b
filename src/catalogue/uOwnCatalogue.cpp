/*
 * Reads the user's own catalogue only when nobody but the user or root can have written it.
 * ReadPrivateFile opens the file without following a last link, checks the opened file and its
 * folder for owner, write bits and size, and then reads it; ReadOwnCatalogue parses the bytes.
 * Every refusal throws ECatalogueError with the same "not used" prefix.
 */
#include "catalogue/uOwnCatalogue.h"

#include "catalogue/Encryption.h"
#include "catalogue/uUploadXMLInterface.h"
#include "settings/uPaths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora {
namespace fs = std::filesystem;

namespace {

const std::string kNotUsed = "Your own websites are not used: ";

std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// Closes the descriptor on every way out.
class TOpenFile {
public:
    explicit TOpenFile(int descriptor) : FDescriptor(descriptor) {}
    ~TOpenFile() { ::close(FDescriptor); }
    TOpenFile(const TOpenFile&) = delete;
    TOpenFile& operator=(const TOpenFile&) = delete;

    int Descriptor() const { return FDescriptor; }

private:
    int FDescriptor;
};

// Why a file or folder may hold what someone else wrote; empty when only the user (or root) can have.
std::string ForeignHands(const struct stat& status, const fs::path& path) {
    // A root-owned file passes, since only root or the write bits checked next could let others
    // change it.
    if (status.st_uid != ::geteuid() && status.st_uid != 0) {
        return Quoted(path) + " belongs to another user; it must be yours";
    }
    // Only group and other write bits count; read bits are not checked.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "others may change " + Quoted(path) + "; make it writable by you alone (chmod go-w " +
               Quoted(path) + ")";
    }
    return {};
}

[[noreturn]] void Refuse(const std::string& reason) {
    throw ECatalogueError(kNotUsed + reason);
}

// The file's bytes, when nobody but the user can have written them; refuses otherwise.
std::string ReadPrivateFile(const fs::path& fileName) {
    // O_NOFOLLOW refuses a link at the last step; O_NONBLOCK keeps a named pipe from blocking the open.
    const int descriptor = ::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        Refuse(error == ELOOP ? Quoted(fileName) + " is a symbolic link; put the file itself there"
                              : "cannot open " + Quoted(fileName) + ": " + std::strerror(error));
    }
    const TOpenFile file(descriptor);
    struct stat status {};
    // fstat looks at the opened file, so the checks hold for what is read even if the path is
    // replaced meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        Refuse(Quoted(fileName) + " is not a regular file");
    }
    // A bare file name has an empty parent, meaning the working folder.
    const fs::path folder = fileName.parent_path().empty() ? fs::path(".") : fileName.parent_path();
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0) {
        Refuse("cannot look at the folder " + Quoted(folder) + ": " + std::strerror(errno));
    }
    for (const std::string& reason : {ForeignHands(status, fileName), ForeignHands(folderStatus, folder)}) {
        if (!reason.empty()) {
            Refuse(reason);
        }
    }
    // Checked before allocating: with the 16 MiB limit, 16777216 bytes pass and 16777217 are
    // refused.
    if (static_cast<std::uintmax_t>(status.st_size) > kMaxCatalogueSize) {
        Refuse(Quoted(fileName) + " is " + std::to_string(status.st_size) + " bytes, more than the " +
               std::to_string(kMaxCatalogueSize >> 20) + " MiB a website catalogue may have");
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    // EINTR retries; a file that shrank after fstat ends early and is cut to what was read.
    while (done < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            Refuse("cannot read " + Quoted(fileName) + ": " + std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace

fs::path OwnCatalogueFileName() {
    return fs::path(GetWritableFolder()) / kOwnCatalogueFileName;
}

std::optional<TXMLDocument> ReadOwnCatalogue(const fs::path& fileName) {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link counts as present and is refused by
    // ReadPrivateFile rather than taken as no catalogue.
    if (!fs::exists(fs::symlink_status(fileName, ignored))) {
        return std::nullopt;
    }
    const std::string bytes = ReadPrivateFile(fileName);
    try {
        return TXMLDocument::Parse(bytes, fileName.string());
    } catch (const EXMLError& error) {
        throw ECatalogueError(kNotUsed + error.what());
    }
}

} // namespace quillora
