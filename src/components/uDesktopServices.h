#pragma once

#include "mainwindow/uUploadQueue.h"

namespace quillora {

// The desktop's clipboard and web browser.
class TQtDesktopServices : public IDesktopServices {
public:
    void CopyToClipboard(const std::string& text) override;
    void OpenWebAddress(const std::string& url) override;
};

} // namespace quillora
