/*
 * Opens the queue a command works on: the --batch file when one is given, otherwise the default
 * batch file. Change access acquires a lock first and throws TQueueHeld naming the holder when it
 * is taken. The queue is loaded when the file exists. Row and Rows turn the command line's 1-based
 * numbers into rows, and NumberOf maps rows back to numbers, remembering the last place it found.
 */
#include "cli/uQueueFile.h"

#include "cli/uConsole.h"
#include "settings/uPaths.h"

#include <charconv>
#include <sstream>

namespace quillora::cli {

namespace fs = std::filesystem;

const TOptionSpec kBatchOption{"--batch", true};

TQueueFile::TQueueFile(const TParsedArguments& arguments, TQueueAccess access) {
    const auto batch = arguments.Value("--batch");
    FBatch = batch;
    FPath = batch ? fs::path(*batch) : fs::path(GetDefaultBatchFileName());
    // The lock is acquired before the file is loaded; a held queue fails at once with the holder's
    // name instead of waiting.
    if (access == TQueueAccess::Change) {
        std::string heldBy;
        if (!FLock.Acquire(FPath, "quillora-cli", heldBy)) {
            throw TQueueHeld("the queue " + FPath.string() + " is in use by " + heldBy +
                             "; try again when it has finished");
        }
    }
    // A missing default queue, or a missing batch file opened for change, leaves the queue empty.
    // Only reading a named batch file that does not exist is an error.
    if (fs::exists(FPath)) {
        FQueue.LoadBatch(FPath);
    } else if (batch && access == TQueueAccess::Read) {
        throw std::runtime_error("there is no batch file " + FPath.string());
    }
}

TQueueRowPtr TQueueFile::Row(const std::string& number) const {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text must be a decimal number above zero: "", "3x", "-1" and "0" are refused, as
    // is a number too large for size_t.
    if (error != std::errc() || end != number.data() + number.size() || value == 0) {
        throw TUsageError("\"" + number + "\" is no row number (the list numbers its rows from 1)");
    }
    // For example, "7" on a 5-row queue gives "there is no row 7: the queue has 5 rows".
    if (value > FQueue.Count()) {
        throw TUsageError("there is no row " + number + ": the queue has " + std::to_string(FQueue.Count()) +
                          (FQueue.Count() == 1 ? " row" : " rows"));
    }
    return FQueue.Rows()[value - 1];
}

std::vector<TQueueRowPtr> TQueueFile::Rows(const std::vector<std::string>& numbers) const {
    std::vector<TQueueRowPtr> rows;
    for (const auto& argument : numbers) {
        std::istringstream parts(argument);
        // Each argument is split at commas, and rows are kept in first-seen order without repeats.
        // An empty piece, as in "2,,5", reaches Row as "" and is refused there.
        for (std::string number; std::getline(parts, number, ',');) {
            const TQueueRowPtr row = Row(number);
            if (std::find(rows.begin(), rows.end(), row) == rows.end()) {
                rows.push_back(row);
            }
        }
    }
    return rows;
}

std::size_t TQueueFile::NumberOf(const TQueueRowPtr& row) const {
    // Rows are numbered in order (a list, a run's lines): the last place and the next are tried before
    // the whole queue is searched.
    const auto& rows = FQueue.Rows();
    // Checking the last place and the next one finds each row in a single step when rows are
    // numbered in order. Otherwise IndexOf searches the whole queue, and its result becomes the
    // new last place.
    for (const std::size_t place : {FLastNumbered, FLastNumbered + 1}) {
        if (place < rows.size() && rows[place] == row) {
            FLastNumbered = place;
            return place + 1;
        }
    }
    FLastNumbered = FQueue.IndexOf(row.get()).value_or(0);
    return FLastNumbered + 1;
}

std::string TQueueFile::CommandFor(const std::string& command, const TQueueRowPtr& row) const {
    std::string line = "quillora-cli " + command + " " + std::to_string(NumberOf(row));
    if (FBatch) {
        // The batch path goes through ShellWord, so that the printed command can be pasted back
        // into a shell as one argument.
        line += " --batch " + ShellWord(*FBatch);
    }
    return line;
}

} // namespace quillora::cli
