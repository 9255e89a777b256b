#pragma once

#include "application/uUploadQueue.h"
#include "dataentry/uDroppedFiles.h"

#include <string>
#include <vector>

namespace quillora {

// One row a drop made, and why it is not ready (empty when it is).
struct TDroppedRow {
    TQueueRowPtr Row;
    std::string Reason;
};

// Files dropped on the queue: one new row per file and website, file by file, each file's rows in
// website order, each completed from its website's form (MakeDroppedItems). Also during a run.
std::vector<TDroppedRow> DropFiles(TUploadQueue& queue, const std::vector<std::string>& paths,
                                   const std::vector<std::string>& websites,
                                   const TUploadXMLInterface& catalogue,
                                   const TDroppedItemAdjuster& adjust = {});

} // namespace quillora
