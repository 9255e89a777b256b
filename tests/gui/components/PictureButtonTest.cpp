/*
 * Checks a picture button bound to a QAction. The button's text, tooltip, icon and enabled state
 * follow the action as it changes. A click or Space triggers the action only while it is enabled,
 * Tab moves the focus between buttons, and the current picture switches among Normal, Hover and
 * Disabled as enter and leave events arrive. TButtonWindow builds a shown window with two bound
 * buttons, and Enter and Leave send the hover events directly rather than moving a real pointer.
 */
#include "QtPrinters.h"
#include "gui/components/uIcons.h"
#include "gui/components/uPictureButton.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using TPicture = TPictureButton::TPicture;

// A shown window holding two buttons, each bound to an action of its own.
struct TButtonWindow {
    // The add action gets its text, tooltip and icon before the window is shown. The remove action
    // stays bare and only gives the focus test a second button.
    TButtonWindow() {
        add.setText("&Add file");
        add.setToolTip("Add a video file to the list");
        add.setIcon(ActionIcon(TActionIcon::Add));
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(addButton);
        layout->addWidget(removeButton);
        window.show();
    }

    QWidget window;
    QAction add;
    QAction remove;
    // The actions are declared before the button pointers, so both actions exist when these
    // initialisers bind the buttons to them.
    TPictureButton* addButton = new TPictureButton(&add);
    TPictureButton* removeButton = new TPictureButton(&remove);
};

void Enter(QWidget* widget) {
    // QEnterEvent takes a local, a scene and a global position, and the local point (1,1) lies
    // inside the button.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(widget, &enter);
}

void Leave(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

TEST(PictureButtonTest, TextHintPictureAndEnabledStateFollowTheAction) {
    TButtonWindow buttons;
    TPictureButton& button = *buttons.addButton;
    // The & mnemonic marker is dropped from the shown text, so &Add file reads Add file.
    EXPECT_EQ(button.text(), "Add file");
    EXPECT_EQ(button.toolTip(), "Add a video file to the list");
    // Comparing cache keys checks that the button shows the very icon the action holds, not just a
    // similar picture.
    EXPECT_EQ(button.icon().cacheKey(), buttons.add.icon().cacheKey());
    EXPECT_TRUE(button.isEnabled());

    buttons.add.setText("&Datei hinzufügen");
    buttons.add.setToolTip("Eine Videodatei hinzufügen");
    buttons.add.setIcon(ActionIcon(TActionIcon::Edit));
    buttons.add.setEnabled(false);

    EXPECT_EQ(button.text(), "Datei hinzufügen");
    EXPECT_EQ(button.toolTip(), "Eine Videodatei hinzufügen");
    EXPECT_EQ(button.icon().cacheKey(), buttons.add.icon().cacheKey());
    EXPECT_FALSE(button.isEnabled());
}

struct TTriggerCase {
    const char* Name;
    std::function<void(TPictureButton&)> Press;
};

class PictureButtonTriggerTest : public testing::TestWithParam<TTriggerCase> {};

TEST_P(PictureButtonTriggerTest, TriggersTheActionOnlyWhileItIsEnabled) {
    // Each state gets a fresh window, so the enabled run leaves nothing behind that could affect
    // the disabled one.
    for (const bool enabled : {true, false}) {
        TButtonWindow buttons;
        buttons.add.setEnabled(enabled);
        // Focus is set so that the Space key reaches the button.
        buttons.addButton->setFocus();
        QSignalSpy triggered(&buttons.add, &QAction::triggered);

        GetParam().Press(*buttons.addButton);

        EXPECT_EQ(triggered.count(), enabled ? 1 : 0)
            << GetParam().Name << (enabled ? " enabled" : " disabled");
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, PictureButtonTriggerTest,
                         testing::Values(TTriggerCase{"click",
                                                      [](TPictureButton& button) {
                                                          QTest::mouseClick(&button, Qt::LeftButton);
                                                      }},
                                         TTriggerCase{"space", [](TPictureButton& button) {
                                                          QTest::keyClick(&button, Qt::Key_Space);
                                                      }}));

TEST(PictureButtonTest, TabMovesTheFocusFromButtonToButton) {
    TButtonWindow buttons;
    // The window is made active first, because a widget in an inactive window does not report
    // hasFocus even after setFocus.
    QApplication::setActiveWindow(&buttons.window);
    buttons.addButton->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(buttons.addButton->hasFocus());

    // The key is sent to whichever widget Qt treats as focused, as a real Tab press would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

    EXPECT_TRUE(buttons.removeButton->hasFocus());
}

struct TPictureCase {
    bool Enabled;
    bool PointerInside;
    TPicture Expected;
};

class PictureButtonLookTest : public testing::TestWithParam<TPictureCase> {};

TEST_P(PictureButtonLookTest, DrawsTheHoverPictureUnderThePointerAndTheDisabledOneWhenDisabled) {
    TButtonWindow buttons;
    buttons.add.setEnabled(GetParam().Enabled);
    if (GetParam().PointerInside) {
        Enter(buttons.addButton);
    }
    EXPECT_EQ(buttons.addButton->CurrentPicture(), GetParam().Expected);
}

// Disabled takes precedence over hover: a disabled button under the pointer still shows the
// Disabled picture.
INSTANTIATE_TEST_SUITE_P(States, PictureButtonLookTest,
                         testing::Values(TPictureCase{true, false, TPicture::Normal},
                                         TPictureCase{true, true, TPicture::Hover},
                                         TPictureCase{false, false, TPicture::Disabled},
                                         TPictureCase{false, true, TPicture::Disabled}));

TEST(PictureButtonTest, LeavingBringsBackTheNormalLook) {
    TButtonWindow buttons;
    // The button is grabbed before entering, after entering and after leaving, and the last grab
    // must match the first pixel for pixel.
    const QImage normal = buttons.addButton->grab().toImage();
    Enter(buttons.addButton);
    const QImage hover = buttons.addButton->grab().toImage();
    Leave(buttons.addButton);

    EXPECT_EQ(buttons.addButton->CurrentPicture(), TPicture::Normal);
    EXPECT_NE(hover, normal);
    EXPECT_EQ(buttons.addButton->grab().toImage(), normal);
}

} // namespace
} // namespace quillora
