/*
 * Tests the single debug log window. The fixture turns logging on, shows a main window with a
 * fixed geometry, and turns logging off again afterwards. ShowDebugFormIfDebugMode gives the
 * window parented to the main window, or nullptr when logging is off. LogFromAWorker writes lines
 * from another thread, joins it, and then delivers posted events, so the lines are in the window
 * before the checks read it.
 */
#include "QtPrinters.h"
#include "SettingsWindowsFixture.h"
#include "diagnostics/uDebug.h"
#include "gui/dialogs/frmDebug.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace quillora {
namespace {

// Logging on, the English texts, and a shown main window that owns the debug window it opens.
class DebugFormTest : public test::SettingsWindowsFixture {
protected:
    DebugFormTest() {
        SetDebugMode(true);
        // A fixed main geometry lets the placement test compare frame rectangles.
        FMainWindow.setGeometry(120, 80, 640, 400);
        FMainWindow.show();
    }
    ~DebugFormTest() override { SetDebugMode(false); }

    static QStringList Lines(const TDebugForm& form) {
        const QString text = form.memDebug()->toPlainText();
        // Splitting an empty text would give one empty line, so an empty log counts as zero lines.
        return text.isEmpty() ? QStringList() : text.split('\n');
    }

    static void LogFromAWorker(int count) {
        std::thread([count] {
            for (int number = 0; number < count; ++number) {
                DebugLog("line " + std::to_string(number));
            }
        }).join();
        // The lines are read only after posted events are delivered, so the checks depend on the
        // lines travelling as posted events.
        QCoreApplication::sendPostedEvents();
    }

    QWidget FMainWindow;
};

TEST_F(DebugFormTest, HoldsOneReadOnlyLogWithBothScrollBarsFillingTheWindow) {
    TDebugForm* form = ShowDebugFormIfDebugMode(&FMainWindow);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Debug Window");
    EXPECT_EQ(form->parentWidget(), &FMainWindow);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->size().height(), 194);

    const QPlainTextEdit* memDebug = form->memDebug();
    EXPECT_EQ(memDebug->objectName(), "memDebug");
    EXPECT_TRUE(memDebug->isReadOnly());
    EXPECT_EQ(memDebug->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memDebug->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memDebug->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memDebug->maximumBlockCount(), 0) << "no limit on the number of lines";
    // The log must cover the whole client rectangle of the window.
    EXPECT_EQ(memDebug->geometry(), form->rect());
}

TEST_F(DebugFormTest, SitsUnderTheMainWindowAndIsAsWideAsIt) {
    const TDebugForm* form = ShowDebugFormIfDebugMode(&FMainWindow);
    const QRect main = FMainWindow.frameGeometry();
    const QRect placed = form->frameGeometry();
    EXPECT_EQ(placed.left(), main.left());
    // The debug window's frame starts right where the main window's frame ends.
    EXPECT_EQ(placed.top(), main.top() + main.height());
    EXPECT_EQ(placed.width(), main.width());
}

TEST_F(DebugFormTest, LinesFromAWorkerThreadArriveInTheOrderTheyWereWritten) {
    const TDebugForm* form = ShowDebugFormIfDebugMode(&FMainWindow);
    LogFromAWorker(300);

    const QStringList lines = Lines(*form);
    ASSERT_EQ(lines.size(), 300);
    for (int number = 0; number < lines.size(); ++number) {
        // Each line carries a bracketed prefix before its text, and the numbers must come in the
        // order they were written.
        EXPECT_TRUE(lines[number].startsWith('[')) << lines[number].toStdString();
        EXPECT_TRUE(lines[number].endsWith("] line " + QString::number(number)))
            << lines[number].toStdString();
    }
}

TEST_F(DebugFormTest, AClosedWindowStaysHiddenAndKeepsCollecting) {
    TDebugForm* form = ShowDebugFormIfDebugMode(&FMainWindow);
    LogFromAWorker(1);
    form->close();
    LogFromAWorker(2);

    // Asking again returns the same window but does not reopen it.
    EXPECT_EQ(ShowDebugFormIfDebugMode(&FMainWindow), form) << "the program has one debug window";
    EXPECT_TRUE(form->isHidden());
    // One line before the close and two after it make 3.
    EXPECT_EQ(Lines(*form).size(), 3);
}

TEST_F(DebugFormTest, LinesStillOnTheirWayWhenTheWindowGoesAreDropped) {
    // With no parent, the window's lifetime here is decided only by the unique_ptr.
    auto form = std::make_unique<TDebugForm>();
    std::thread([] { DebugLog("late line"); }).join();
    form.reset();
    // The worker's line is still queued when the window is destroyed. The test passes if
    // delivering it and logging afterwards does not crash.
    QCoreApplication::sendPostedEvents();
    DebugLog("no window any more");
    SUCCEED() << "nothing reached the freed window";
}

TEST_F(DebugFormTest, NoWindowWithoutTheDebugSwitch) {
    SetDebugMode(false);
    EXPECT_EQ(ShowDebugFormIfDebugMode(&FMainWindow), nullptr);
    EXPECT_TRUE(FMainWindow.findChildren<TDebugForm*>().isEmpty());
}

} // namespace
} // namespace quillora
