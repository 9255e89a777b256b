/*
 * Keeps the user's settings as a registry-style text file on Linux. Each Open parses the whole
 * file and keeps a copy of one key, so reads come from that snapshot and miss later changes by
 * others. Every change goes through ChangeRegistry: create the folder, take an exclusive flock on
 * a sibling ".lock" file, reparse, apply the change, write the file atomically, then release the
 * lock. Write refreshes the snapshot from the key as written, so it holds its own writes and
 * whatever else the file held for that key.
 */
#include "settings/uRegistry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void ThrowErrno(const std::string& what, const fs::path& path) {
    // This reads errno as the call left it, so a caller that cleans up first must restore errno,
    // as TFileLock does.
    throw EFileError(what + " \"" + path.string() + "\": " + std::strerror(errno));
}

fs::path HomeFolder() {
    const char* home = std::getenv("HOME");
    // An empty HOME is treated as unset, and the password database is asked instead.
    if (home != nullptr && *home != '\0') {
        return home;
    }
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr) {
        throw EFileError("Cannot find the home folder for the settings file");
    }
    return entry->pw_dir;
}

fs::path ConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts; a relative one falls back to ~/.config.
    if (config != nullptr && config[0] == '/') {
        return config;
    }
    return HomeFolder() / ".config";
}

// Creates the folder and any missing folder above it, readable by the user only.
void CreateFolderPrivately(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return;
    }
    // Recursion stops at the root, whose parent path is itself, or at a relative path with no
    // parent.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        CreateFolderPrivately(folder.parent_path());
    }
    // EEXIST is accepted because another process may create the folder between the check and
    // mkdir; folders that already existed keep their own modes.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        ThrowErrno("Cannot create the folder", folder);
    }
}

// An exclusive advisory lock on a file, held for the object's lifetime.
class TFileLock {
public:
    explicit TFileLock(const fs::path& lockFile) {
        // Never through a link planted at its place: that would create or lock a file elsewhere.
        FFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (FFd < 0) {
            ThrowErrno("Cannot open the lock file", lockFile);
        }
        // flock blocks until the lock is free; a signal interrupting the wait makes it retry
        // rather than fail.
        while (::flock(FFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int saved = errno;
                ::close(FFd);
                errno = saved;
                ThrowErrno("Cannot lock", lockFile);
            }
        }
    }
    // Closing the descriptor releases the flock.
    ~TFileLock() { ::close(FFd); }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    int FFd = -1;
};

// The registry as the file holds it now; empty when there is no file yet.
TRegistryDocument LoadRegistry(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // status reports a missing file as not_found with the error code set, so that case is checked
    // before the error.
    if (status.type() == fs::file_type::not_found) {
        return {};
    }
    if (error) {
        throw EFileError("Cannot read \"" + file.string() + "\": " + error.message());
    }
    return TRegistryDocument::Parse(ReadWholeFile(file), file.string());
}

// Reads, changes and writes back the registry under the lock, so that changes from other threads and
// processes are never lost. A damaged file stops the change before anything is written.
template <class TChange>
void ChangeRegistry(TChange&& change) {
    const fs::path file = RegistryFileName();
    // The folder must exist before the lock file can be created beside the settings file.
    CreateFolderPrivately(file.parent_path());
    const TFileLock lock(file.string() + ".lock");
    // Loading only after the lock is taken keeps concurrent changes: each change starts from the
    // file as the previous holder wrote it. A parse failure throws here, before the change or the
    // write.
    TRegistryDocument registry = LoadRegistry(file);
    change(registry);
    // The lock is still held here and is released when lock leaves scope, after the new file is in
    // place.
    WriteFileAtomically(file, registry.Format(), 0600);
}

} // namespace

fs::path RegistryFileName() {
    return ConfigFolder() / "Ostrandel" / "Quillora.reg";
}

std::optional<TRegistryKey> TRegistryKey::Open(const std::string& path) {
    if (!IsValidKeyPath(path)) {
        return std::nullopt;
    }
    // Reading takes no lock and parses the whole file for each open.
    const TRegistryDocument registry = LoadRegistry(RegistryFileName());
    const TRegFileKey* key = registry.FindKey(path);
    if (key == nullptr) {
        return std::nullopt;
    }
    return TRegistryKey(*key);
}

TRegistryKey TRegistryKey::OpenOrCreate(const std::string& path) {
    if (!IsValidKeyPath(path)) {
        throw std::invalid_argument("Invalid registry key name \"" + path + "\"");
    }
    // When the key already exists, Open avoids both the lock and a write. If another process
    // creates the key in between, CreateKey inside the change simply finds it.
    if (auto existing = Open(path)) {
        return std::move(*existing);
    }
    TRegFileKey created;
    // created is copied out inside the change, while the document still exists.
    ChangeRegistry([&](TRegistryDocument& registry) { created = registry.CreateKey(path); });
    return TRegistryKey(std::move(created));
}

void TRegistryKey::Delete(const std::string& path) {
    // Checking first avoids rewriting the file when there is nothing to delete.
    if (!Open(path)) {
        return;
    }
    ChangeRegistry([&](TRegistryDocument& registry) { registry.DeleteKey(path); });
}

std::optional<std::string> TRegistryKey::ExchangeString(const std::string& path, const std::string& name,
                                                        const std::string& value) {
    if (!IsValidKeyPath(path)) {
        throw std::invalid_argument("Invalid registry key name \"" + path + "\"");
    }
    std::optional<std::string> replaced;
    ChangeRegistry([&](TRegistryDocument& registry) {
        TRegFileKey& key = registry.CreateKey(path);
        // Only a string value is reported as replaced; a value of another type under that name is
        // overwritten and nothing is returned.
        if (const TRegFileValue* old = key.FindValue(name); old != nullptr && old->Type == kRegString) {
            replaced = old->Data;
        }
        key.SetValue({name, kRegString, value});
    });
    return replaced;
}

const TRegFileValue* TRegistryKey::Find(const std::string& name, std::uint32_t type) const {
    const TRegFileValue* value = FKey.FindValue(name);
    return value != nullptr && value->Type == type ? value : nullptr;
}

bool TRegistryKey::ValueExists(const std::string& name) const {
    return FKey.FindValue(name) != nullptr;
}

std::optional<std::string> TRegistryKey::ReadString(const std::string& name) const {
    const TRegFileValue* value = Find(name, kRegString);
    return value != nullptr ? std::optional(value->Data) : std::nullopt;
}

std::optional<std::uint32_t> TRegistryKey::ReadDword(const std::string& name) const {
    const TRegFileValue* value = Find(name, kRegDword);
    // A stored DWORD must be exactly four bytes; any other length reads as missing.
    if (value == nullptr || value->Data.size() != 4) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(LittleEndianValue(value->Data));
}

std::optional<std::string> TRegistryKey::ReadBinary(const std::string& name) const {
    const TRegFileValue* value = Find(name, kRegBinary);
    return value != nullptr ? std::optional(value->Data) : std::nullopt;
}

void TRegistryKey::WriteString(const std::string& name, const std::string& value) {
    Write({name, kRegString, value});
}

void TRegistryKey::WriteDword(const std::string& name, std::uint32_t value) {
    Write({name, kRegDword, LittleEndianBytes(value, 4)});
}

void TRegistryKey::WriteBinary(const std::string& name, const std::string& bytes) {
    Write({name, kRegBinary, bytes});
}

void TRegistryKey::Write(TRegFileValue value) {
    TRegFileKey written;
    ChangeRegistry([&](TRegistryDocument& registry) {
        // CreateKey recreates the key if another process has deleted it since this object was
        // opened.
        TRegFileKey& key = registry.CreateKey(FKey.Path);
        key.SetValue(std::move(value));
        // The whole key is copied as written, including values others added, so FKey can be
        // refreshed after the lock is released.
        written = key;
    });
    FKey = std::move(written);
}

} // namespace quillora
