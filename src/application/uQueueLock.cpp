#include "application/uQueueLock.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora {

namespace {

std::runtime_error LockError(const std::filesystem::path& lockFile) {
    return std::runtime_error("cannot lock the queue with " + lockFile.string() + ": " +
                              std::strerror(errno));
}

std::string ReadHolder(int descriptor) {
    char buffer[512];
    const ssize_t length = ::pread(descriptor, buffer, sizeof buffer - 1, 0);
    std::string holder(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r')) {
        holder.pop_back();
    }
    return holder.empty() ? "another program" : holder;
}

std::string HolderText(const std::string& program) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char since[32];
    std::strftime(since, sizeof since, "%Y-%m-%d %H:%M:%S", &local);
    return program + " (process " + std::to_string(::getpid()) + ") since " + since + "\n";
}

// The locked file is still the one the path names: a holder that let go removed its file, and a file
// made after that is a new lock.
bool StillNamed(int descriptor, const std::filesystem::path& lockFile) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(lockFile.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

std::filesystem::path QueueLockFileName(const std::filesystem::path& queueFile) {
    // Named after the file itself, not the path given: every link to the queue, and every link among
    // its folders, leads to the one lock.
    std::filesystem::path lockFile = std::filesystem::weakly_canonical(std::filesystem::absolute(queueFile));
    lockFile += ".lock";
    return lockFile;
}

TQueueLock::~TQueueLock() {
    Release();
}

bool TQueueLock::Acquire(const std::filesystem::path& queueFile, const std::string& program,
                         std::string& heldBy) {
    const std::filesystem::path lockFile = QueueLockFileName(queueFile);
    Release();
    for (;;) {
        const int descriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            throw LockError(lockFile);
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            heldBy = busy ? ReadHolder(descriptor) : std::string();
            ::close(descriptor);
            if (!busy) {
                throw LockError(lockFile);
            }
            return false;
        }
        if (!StillNamed(descriptor, lockFile)) {
            ::close(descriptor);
            continue;
        }
        const std::string holder = HolderText(program);
        if (::ftruncate(descriptor, 0) != 0 ||
            ::pwrite(descriptor, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
            const std::runtime_error error = LockError(lockFile);
            ::unlink(lockFile.c_str());
            ::close(descriptor);
            throw error;
        }
        FDescriptor = descriptor;
        FLockFile = lockFile;
        return true;
    }
}

void TQueueLock::Release() {
    if (!Held()) {
        return;
    }
    // Removed while still locked, so that nobody locks a file that is about to go.
    ::unlink(FLockFile.c_str());
    ::close(FDescriptor);
    FDescriptor = -1;
}

} // namespace quillora
