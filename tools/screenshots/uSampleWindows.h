#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillora::screenshots {

// One window to draw: its file name (without ".png") and how to make it, filled with sample data.
struct TSampleWindow {
    QString Name;
    std::function<std::unique_ptr<QWidget>()> Make;
};

std::vector<TSampleWindow> SampleWindows();

// The languages the windows are drawn in, the first one named in no file name.
std::vector<std::string> SampleLanguages();
// Puts the windows made from now on, and Qt's own texts, into `language`.
void UseSampleLanguage(const std::string& language);

} // namespace quillora::screenshots
