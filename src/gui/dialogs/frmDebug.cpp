/*
 * Shows the running debug log in a read-only, unwrapped text box. The form registers itself as the
 * debug sink when built and removes itself when destroyed. ShowDebugFormIfDebugMode keeps at most
 * one such window alive.
 */
#include "gui/dialogs/frmDebug.h"

#include "diagnostics/uDebug.h"
#include "gui/components/uLanguageText.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quillora {

TDebugForm::TDebugForm(QWidget* mainWindow) : QDialog(mainWindow), FMemDebug(new QPlainTextEdit(this)) {
    setObjectName("DebugForm");
    setWindowTitle(LanguageText("cSDebugCaption"));
    FMemDebug->setObjectName("memDebug");
    FMemDebug->setReadOnly(true);
    FMemDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemDebug->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemDebug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FMemDebug);
    resize(587, 194);
    // Lines are handed over through this window's own main-thread object, so none reaches it once it
    // is gone.
    SetDebugSink([this](const std::string& line) { AppendLine(line); }, &FMainThread);
}

TDebugForm::~TDebugForm() {
    SetDebugSink(nullptr);
}

void TDebugForm::AppendLine(const std::string& line) {
    FMemDebug->appendPlainText(QString::fromStdString(line));
}

void TDebugForm::PlaceBelowMainWindow(QWidget* mainWindow) {
    const QRect main = mainWindow->frameGeometry();
    // For example, a main window 800 pixels wide overall and borders of 16 give a client width of
    // 784, so the two outer edges line up.
    const int frameWidth = frameGeometry().width() - width();
    move(main.left(), main.top() + main.height());
    resize(main.width() - frameWidth, height());
}

void TDebugForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring the window, so the user's
    // placement is kept then.
    if (!event->spontaneous() && parentWidget() != nullptr) {
        PlaceBelowMainWindow(parentWidget());
    }
}

TDebugForm* ShowDebugFormIfDebugMode(QWidget* mainWindow) {
    // QPointer turns null when the window is deleted, so a later call builds a new one.
    static QPointer<TDebugForm> form;
    if (!DebugMode()) {
        return nullptr;
    }
    if (form != nullptr) {
        return form;
    }
    form = new TDebugForm(mainWindow);
    form->show();
    return form;
}

} // namespace quillora
