#pragma once

#include "application/uBatchFile.h"

#include <filesystem>

namespace quillora {
class TQuilloraMainForm;
}

namespace quillora::bench {

// A row of the file for the demo website's open upload, which needs no account.
TUploadItemPtr VideoRow(const std::filesystem::path& file);

// Presses "Upload all" in the window and returns when the run has ended.
void UploadAllAndWait(TQuilloraMainForm& form);

} // namespace quillora::bench
