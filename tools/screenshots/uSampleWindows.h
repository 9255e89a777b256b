#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace quillora::screenshots {

// One window to draw: its file name (without ".png") and how to make it, filled with sample data.
struct TSampleWindow {
    QString Name;
    std::function<std::unique_ptr<QWidget>()> Make;
};

std::vector<TSampleWindow> SampleWindows();

} // namespace quillora::screenshots
