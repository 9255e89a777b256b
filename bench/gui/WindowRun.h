#pragma once

namespace quillora {
class TQuilloraMainForm;
}

namespace quillora::bench {

// Presses "Upload all" in the window and returns when the run has ended.
void UploadAllAndWait(TQuilloraMainForm& form);

} // namespace quillora::bench
