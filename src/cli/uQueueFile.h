#pragma once

#include "application/uQueueLock.h"
#include "application/uUploadQueue.h"
#include "cli/uCliCommand.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillora::cli {

// The option that names a queue's batch file; without it a command works on the autosave queue.
extern const TOptionSpec kBatchOption;

// A queue the program is refused because another program holds it.
class TQueueHeld : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TQueueAccess {
    Read,   // the queue as it is saved; a batch file named with --batch must exist
    Change, // held for the command's lifetime; a named batch file that does not exist yet starts empty
};

// The queue of a command, read from its batch file; a queue to be changed is held first, so that no
// other program changes it meanwhile, and refused (TQueueHeld) when another holds it.
class TQueueFile {
public:
    TQueueFile(const TParsedArguments& arguments, TQueueAccess access);

    const std::filesystem::path& Path() const { return FPath; }
    TUploadQueue& Queue() { return FQueue; }
    void Save() const { FQueue.SaveBatch(FPath); }

    // The row of a number as the list shows it ("3"); a TUsageError for anything else.
    TQueueRowPtr Row(const std::string& number) const;
    // The rows of numbers given as separate arguments or joined by commas ("2,5").
    std::vector<TQueueRowPtr> Rows(const std::vector<std::string>& numbers) const;
    // The number the list shows for a row.
    std::size_t NumberOf(const TQueueRowPtr& row) const;
    // A command line that acts on a row of this queue, to be pasted into a shell:
    // "quillora-cli reset 3 --batch 'my queue.xml'".
    std::string CommandFor(const std::string& command, const TQueueRowPtr& row) const;

private:
    std::filesystem::path FPath;
    std::optional<std::string> FBatch; // as the command line gave it
    TQueueLock FLock;
    TUploadQueue FQueue;
    mutable std::size_t FLastNumbered = 0; // the place of the row last numbered
};

} // namespace quillora::cli
