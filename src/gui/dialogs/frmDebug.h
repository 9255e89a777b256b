#pragma once

#include "gui/components/uQtMainThread.h"

#include <QDialog>

class QPlainTextEdit;

namespace quillora {

// The debug window: the running log of the "-debug" switch. For its lifetime it receives every log
// line, from any thread, in the order produced; closed by the user it stays hidden and keeps them.
class TDebugForm : public QDialog {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* mainWindow = nullptr);
    ~TDebugForm() override;

    QPlainTextEdit* memDebug() const { return FMemDebug; }

    // Sits directly under the main window and as wide as it.
    void PlaceBelowMainWindow(QWidget* mainWindow);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AppendLine(const std::string& line);

    QPlainTextEdit* FMemDebug;
    TQtMainThread FMainThread;
};

// When DebugMode is on, creates the program's one debug window, owned by `mainWindow`, and shows it;
// a window made before is left as it is. Returns the debug window, none when DebugMode is off.
TDebugForm* ShowDebugFormIfDebugMode(QWidget* mainWindow);

} // namespace quillora
