#pragma once

#include "application/uItemState.h"
#include "application/uUploadQueue.h"
#include "media/uVideoDuration.h"

#include <string>

namespace quillora {
class TUploadXMLInterface;
}

namespace quillora::cli {

// A name for what a row is that does not change with the language: "ready", "needs-editing",
// "uploaded", "failed", "stopped", "in-progress".
std::string RowKindName(TRowKind kind);

// The name of a row's file as it is shown: bytes of a file name that are no UTF-8 become replacement
// characters (the row keeps the name's bytes).
std::string FileNameShown(const std::string& path);

// The row's status as it is shown, in its colour on a terminal.
std::string StatusText(const TQueueRow& row);

// Why a row is passed over, for a person: the field to mend, the missing file. `catalogue` may be none.
std::string SkipText(const TUploadItem& item, TRowSkip skip, const TUploadXMLInterface* catalogue,
                     const std::string& resetCommand);

// The length of a row's video; a file that several rows share is read once per command.
TVideoDuration RowDuration(const TQueueRow& row);

// Every value of a row as a JSON object, with its number.
std::string RowJson(const TQueueRow& row, std::size_t number);

} // namespace quillora::cli
