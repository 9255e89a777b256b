/*
 * Checks TQueueLock, the lock a program takes on a queue file before using it. A second holder is
 * refused and told who holds the queue, and different queue files lock separately. Paths that
 * reach one queue through symbolic links share its lock file. A lock left by a killed process does
 * not block. A link placed where the lock file goes makes Acquire throw. Each test works in the
 * fixture's temporary folder.
 */
#include "TestEnvironment.h"
#include "application/uQueueLock.h"
#include "common/uFileUtils.h"

#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Gives each test a queue path in a fresh temporary folder; the queue file itself is not created,
// and the first test shows Acquire succeeds without it.
class QueueLockTest : public ::testing::Test {
protected:
    test::TTempFolder FFolder;
    fs::path FQueue = FFolder.Path() / "queue.xml";
};

// Both locks live in this one process, yet the second is refused; heldBy then names the first
// caller's program, this process id and a start time as YYYY-MM-DD HH:MM:SS.
TEST_F(QueueLockTest, ASecondHolderIsRefusedAndToldWhoHoldsTheQueue) {
    TQueueLock first;
    std::string heldBy;
    ASSERT_TRUE(first.Acquire(FQueue, "quillora-cli", heldBy));
    EXPECT_TRUE(fs::exists(QueueLockFileName(FQueue)));

    TQueueLock second;
    EXPECT_FALSE(second.Acquire(FQueue, "quillora", heldBy));
    EXPECT_FALSE(second.Held());
    EXPECT_THAT(heldBy, MatchesRegex("quillora-cli \\(process " + std::to_string(::getpid()) +
                                     "\\) since [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}"));

    // Release deletes the lock file, after which the lock object refused above can take the queue.
    first.Release();
    EXPECT_FALSE(fs::exists(QueueLockFileName(FQueue)));
    EXPECT_TRUE(second.Acquire(FQueue, "quillora", heldBy));
}

// A lock covers only its own queue path; a second file in the same folder can be locked at once.
TEST_F(QueueLockTest, OtherQueuesAreNotHeld) {
    TQueueLock first;
    TQueueLock other;
    std::string heldBy;
    ASSERT_TRUE(first.Acquire(FQueue, "quillora-cli", heldBy));
    EXPECT_TRUE(other.Acquire(FFolder.Path() / "other.xml", "quillora-cli", heldBy));
}

// The queue file must exist so the links resolve; each path reaches queue.xml through a file link,
// a folder link or both, and each must map to the same lock file name.
TEST_F(QueueLockTest, TwoPathsToOneQueueShareItsLock) {
    FFolder.Write("queue.xml", "<Data>\r\n</Data>\r\n");
    fs::create_symlink(FQueue, FFolder.Path() / "linked.xml");
    fs::create_symlink(FFolder.Path(), FFolder.Path() / "linked folder");
    const fs::path otherPaths[] = {
        FFolder.Path() / "linked.xml",
        FFolder.Path() / "linked folder" / "queue.xml",
        FFolder.Path() / "linked folder" / "linked.xml",
    };
    // The loop relies on each first lock being given up when it leaves scope at the end of an
    // iteration; otherwise the next ASSERT_TRUE would be refused.
    for (const fs::path& other : otherPaths) {
        TQueueLock first;
        std::string heldBy;
        ASSERT_TRUE(first.Acquire(FQueue, "quillora-cli", heldBy));
        TQueueLock second;
        EXPECT_FALSE(second.Acquire(other, "quillora", heldBy)) << other;
        EXPECT_THAT(heldBy, HasSubstr("quillora-cli (process ")) << other;
        EXPECT_EQ(QueueLockFileName(other), QueueLockFileName(FQueue));
    }
}

// A forked child takes the lock, reports 'y' or 'n' through a pipe and waits in pause, so the
// parent meets a live holder first and a dead one after the kill.
TEST_F(QueueLockTest, ALockOfAKilledProcessDoesNotBlock) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TQueueLock lock;
        std::string heldBy;
        const char answer = lock.Acquire(FQueue, "quillora-cli", heldBy) ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    // The blocking read makes the parent wait until the child's Acquire has finished; without it
    // the parent could take the lock first.
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');

    TQueueLock lock;
    std::string heldBy;
    // While the child lives, the refusal names the child's process id, not this process.
    EXPECT_FALSE(lock.Acquire(FQueue, "quillora", heldBy));
    EXPECT_THAT(heldBy, HasSubstr("(process " + std::to_string(child) + ")"));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL runs no cleanup, so the lock file stays; Acquire still succeeds, so the file's
    // presence alone does not refuse a new holder.
    EXPECT_TRUE(fs::exists(QueueLockFileName(FQueue))) << "the killed holder left its file";
    EXPECT_TRUE(lock.Acquire(FQueue, "quillora", heldBy));
}

// A symbolic link sits where the lock file would be created; Acquire throws runtime_error and the
// link's target keeps its content, so nothing is written through the link.
TEST_F(QueueLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    const fs::path target = FFolder.Write("elsewhere.txt", "keep");
    fs::create_symlink(target, QueueLockFileName(FQueue));
    TQueueLock lock;
    std::string heldBy;
    EXPECT_THROW(lock.Acquire(FQueue, "quillora-cli", heldBy), std::runtime_error);
    EXPECT_EQ(ReadWholeFile(target), "keep");
}

} // namespace
} // namespace quillora
