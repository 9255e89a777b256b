#pragma once

#include <filesystem>
#include <string>

namespace quillora {

// A queue (the autosave file or a batch file) is changed by one program at a time: the one that holds
// its lock, a file beside it ("queue.xml.lock", QueueLockFileName) locked with flock and holding who holds
// it. The system lets go of the lock when its process ends, also when it is killed, so a lock left behind
// never blocks the next program.
class TQueueLock {
public:
    TQueueLock() = default;
    ~TQueueLock();
    TQueueLock(const TQueueLock&) = delete;
    TQueueLock& operator=(const TQueueLock&) = delete;

    // Takes the lock of the queue in `queueFile` for `program`, letting go of one held before. False
    // when another holds it (another object or process), with `heldBy` saying who: "quillora-cli (process
    // 123) since 2026-12-13 14:05:00". Throws with the reason when the lock file cannot be made.
    bool Acquire(const std::filesystem::path& queueFile, const std::string& program, std::string& heldBy);
    bool Held() const { return FDescriptor >= 0; }
    void Release();

private:
    int FDescriptor = -1;
    std::filesystem::path FLockFile;
};

// The lock file of a queue file: beside the file that the path leads to, links followed, so that two
// paths to one queue share one lock.
std::filesystem::path QueueLockFileName(const std::filesystem::path& queueFile);

} // namespace quillora
