#pragma once

#include "application/uUploadQueue.h"

class QWidget;

namespace quillora {

// The desktop's clipboard and web browser.
class TQtDesktopServices : public IDesktopServices {
public:
    void CopyToClipboard(const std::string& text) override;
    void OpenWebAddress(const std::string& url) override;
};

// Shows the window, restored when it was minimized, in front of the others and active.
void BringToFront(QWidget& window);

} // namespace quillora
