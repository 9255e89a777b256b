// Every window reached by the keyboard and by the interface that screen readers use.
#include "MainFormFixture.h"
#include "application/uItemState.h"
#include "catalogue/uUploadXMLInterface.h"
#include "gui/components/uFormPanelView.h"
#include "gui/components/uPercentProgressBar.h"
#include "gui/dialogs/frmAbout.h"
#include "gui/dialogs/frmAddVideo.h"
#include "gui/dialogs/frmLogin.h"
#include "gui/dialogs/frmOptions.h"
#include "gui/dialogs/frmProperties.h"
#include "gui/dialogs/frmProxy.h"
#include "gui/dialogs/frmSelectWebsites.h"
#include "gui/dialogs/frmServiceUpdater.h"
#include "gui/dialogs/frmShowError.h"
#include "settings/uSiteAccount.h"

#include <QAccessible>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The path of an interface in the tree, for messages: roles and names from the window down.
QString Describe(QAccessibleInterface* node) {
    // Builds "role \"name\" (objectName className)" for failure messages; the role appears as its
    // enum number, and the part in brackets is empty when the interface has no object behind it.
    return QString("%1 \"%2\" (%3)")
        .arg(int(node->role()))
        .arg(node->text(QAccessible::Name))
        .arg(node->object() ? node->object()->objectName() + " " + node->object()->metaObject()->className()
                            : QString());
}

// A control is named when a label is tied to it or it has a name that is more than the value it holds
// (Qt names a drop-down list by its entry on this platform).
bool Named(QAccessibleInterface* node) {
    // A label tied to the control (a Label relation, as a buddy label gives) names it even when
    // its own Name text is empty.
    if (!node->relations(QAccessible::Label).isEmpty()) {
        return true;
    }
    // The name is trimmed, so a name of spaces only counts as none.
    const QString name = node->text(QAccessible::Name).trimmed();
    // A drop-down whose name equals its value is not named: a website list showing "DemoTube" with
    // the name "DemoTube" fails, while the name "Category" with the value "Travel" passes.
    return !name.isEmpty() &&
           !(node->role() == QAccessible::ComboBox && name == node->text(QAccessible::Value));
}

// What a screen reader misses in the shown part of the tree under `node`: focusable controls without
// a name, progress bars without a value. The items of lists and tables are their rows, not controls.
void FindUnreachable(QAccessibleInterface* node, std::vector<std::string>& problems) {
    // Hidden nodes end the walk, so nothing under a hidden page or panel is checked.
    if (!node || !node->isValid() || node->state().invisible) {
        return;
    }
    // Only focusable nodes need a name; plain captions and panels are walked but never reported.
    if (node->state().focusable && !Named(node)) {
        problems.push_back("no name: " + Describe(node).toStdString());
    }
    // A progress bar fails when it has no value interface or when its Value text is empty, even if
    // the other is present.
    if (node->role() == QAccessible::ProgressBar &&
        (!node->valueInterface() || node->text(QAccessible::Value).isEmpty())) {
        problems.push_back("no value: " + Describe(node).toStdString());
    }
    const QAccessible::Role role = node->role();
    // The table, tree or list itself has already been checked above; its children are rows and
    // cells, which would otherwise be reported as nameless focusable controls.
    if (role == QAccessible::Table || role == QAccessible::Tree || role == QAccessible::List) {
        return;
    }
    // Depth-first in child order, so problems come out in the order of the tree.
    for (int child = 0; child < node->childCount(); ++child) {
        FindUnreachable(node->child(child), problems);
    }
}

// An empty result means the window passes; the walk starts at the window's own interface.
std::vector<std::string> Unreachable(QWidget* window) {
    std::vector<std::string> problems;
    FindUnreachable(QAccessible::queryAccessibleInterface(window), problems);
    return problems;
}

// The first interface under `node` with this role and name.
QAccessibleInterface* Find(QAccessibleInterface* node, QAccessible::Role role, const QString& name) {
    // Depth-first, checking the node before its children, and returns the first match in child
    // order; the name must match exactly, so "Title" does not find a node named "Title:".
    if (!node) {
        return nullptr;
    }
    if (node->role() == role && node->text(QAccessible::Name) == name) {
        return node;
    }
    for (int child = 0; child < node->childCount(); ++child) {
        if (QAccessibleInterface* found = Find(node->child(child), role, name)) {
            return found;
        }
    }
    return nullptr;
}

// Adds the two rows that the properties and show-error windows need.
class ReachableTest : public MainFormTest {
protected:
    // An uploaded row and a failed one, the failed one current.
    void AddRows() {
        // Row 0 is uploaded and has a video address; row 1 failed.
        form->Queue().AppendItem(Item("DemoTube Open", "uploaded", "Uploaded", "http://127.0.0.1/watch/7"));
        auto failed = Item("DemoTube", "failed", "Error");
        // This text is what the error window's memo must show in the Enter and popup-menu test.
        failed->ErrorText = "The website did not answer.";
        form->Queue().AppendItem(failed);
        // Only row 1 is selected, and it is also current.
        Select({1}, 1);
    }
};

// Problems are collected per window and asserted at the end, so one failing window does not hide
// the others.
TEST_F(ReachableTest, EveryWindowNamesItsControlsAndTellsItsBarsValues) {
    OpenWindow();
    AddRows();
    std::vector<std::pair<std::string, std::vector<std::string>>> found;
    // The widget is shown and events processed before the walk, since FindUnreachable skips
    // anything invisible and would pass an unshown window with nothing checked; it is closed
    // afterwards so the next window stands alone.
    const auto check = [&found](const char* window, QWidget* widget) {
        widget->show();
        QApplication::processEvents();
        found.emplace_back(window, Unreachable(widget));
        widget->close();
    };
    // The main window is checked as it is, with both rows in the queue.
    found.emplace_back("main window", Unreachable(form.get()));

    // The uploaded row is made current for the properties window; the failed row is made current
    // again before the error window, whose text belongs to it.
    Select({0}, 0);
    Trigger("actShowProperties");
    ASSERT_NE(form->PropertiesForm(), nullptr);
    check("properties", form->PropertiesForm());
    Select({1}, 1);
    Trigger("actShowError");
    ASSERT_NE(form->ErrorForm(), nullptr);
    check("show error", form->ErrorForm());
    Trigger("actAdd");
    ASSERT_NE(form->AddVideoForm(), nullptr);
    // Choosing a website before the check makes the dialog lay out that website's account and
    // fields.
    form->AddVideoForm()->cbWebsite()->setCurrentText("DemoTube");
    check("add/edit", form->AddVideoForm());
    // A login window for user "bob" with an empty password.
    TLoginForm login("DemoTube", {"bob", ""}, form.get());
    check("login", &login);
    TOptionsForm options(session.LanguageName(), form.get());
    check("options", &options);
    TProxyForm proxy(form.get());
    check("proxy", &proxy);
    TSelectWebsitesForm websites(ProgramWebsiteNames(), {}, form.get());
    check("select websites", &websites);
    TAboutForm about(form.get());
    check("about", &about);
    TServiceUpdaterForm updater(form.get());
    check("updater", &updater);

    // One expectation per window, labelled with its name.
    for (const auto& [window, problems] : found) {
        EXPECT_THAT(problems, IsEmpty()) << window;
    }
    // Ten entries: the main window and nine others, so a window dropped from the list fails here.
    EXPECT_EQ(found.size(), 10u);
}

TEST_F(ReachableTest, TheListTheBarsAndThePopupMenuAreNamedAndTheBarsRead) {
    OpenWindow();
    AddRows();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->TreeList())->text(QAccessible::Name),
              "Upload queue");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->PopupMenu())->text(QAccessible::Name),
              "Queue actions");

    // With maximum 300 and position 150, the Value text reads "50 %" (150 of 300), while the value
    // interface gives the raw 150 and 300.
    form->TotalProgressBar()->SetMaximum(300);
    form->TotalProgressBar()->SetPosition(150);
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form->TotalProgressBar());
    ASSERT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), "Total upload progress:");
    EXPECT_EQ(bar->text(QAccessible::Value), "50 %");
    ASSERT_NE(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 150);
    EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 300);
}

TEST_F(ReachableTest, TheFormsFieldsAreNamedByTheirCaptionsAndADropDownIsSetThroughTheInterface) {
    OpenWindow();
    Trigger("actAdd");
    TAddVideoForm* dialog = form->AddVideoForm();
    ASSERT_NE(dialog, nullptr);
    dialog->cbWebsite()->setCurrentText("DemoTube");
    dialog->show();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(dialog);

    // Each field must be an editable text node named by its caption exactly, not by a caption with
    // a colon.
    for (const char* caption : {"Title", "Description", "Keywords", "Playlist", "Video file"}) {
        const bool editable = Find(window, QAccessible::EditableText, caption) != nullptr;
        EXPECT_TRUE(editable) << caption;
    }
    // The "..." button must carry the accessible name "Choose a file" rather than its visible
    // text.
    EXPECT_NE(Find(window, QAccessible::Button, "Choose a file"), nullptr) << "the \"...\" button";
    QAccessibleInterface* category = Find(window, QAccessible::ComboBox, "Category");
    ASSERT_NE(category, nullptr);
    // The value a fresh form starts with.
    EXPECT_EQ(category->text(QAccessible::Value), "Film & Animation");

    // Setting the Value text picks the entry by its name.
    category->setText(QAccessible::Value, "Travel");
    EXPECT_EQ(category->text(QAccessible::Value), "Travel");
    ASSERT_NE(category->valueInterface(), nullptr);
    // The value interface counts entries by index: 1 picks "Music", whose stored Value is "2", as
    // checked at the end.
    category->valueInterface()->setCurrentValue(1);
    EXPECT_EQ(category->text(QAccessible::Value), "Music");

    // Looks in the form's model rather than the widget, so the choice made through the accessible
    // interface must have reached the model.
    const auto chosen =
        std::find_if(dialog->Model().Panel().Controls.begin(), dialog->Model().Panel().Controls.end(),
                     [](const TPanelControl& control) {
                         return control.Kind == TPanelControlKind::DropDown && control.SelectedEntry() &&
                                control.SelectedEntry()->Name == "Music";
                     });
    ASSERT_NE(chosen, dialog->Model().Panel().Controls.end()) << "the form holds the entry set";
    EXPECT_EQ(chosen->SelectedEntry()->Value, "2");
}

TEST_F(ReachableTest, AFailedRowsErrorOpensWithEnterAndFromThePopupMenu) {
    OpenWindow();
    AddRows();
    // The tree list needs focus for the key press to reach it; Return on the current failed row
    // opens its error window.
    form->TreeList()->setFocus();
    QTest::keyClick(form->TreeList(), Qt::Key_Return);
    ASSERT_NE(form->ErrorForm(), nullptr);
    EXPECT_EQ(form->ErrorForm()->Memo()->toPlainText(), "The website did not answer.");
    form->ErrorForm()->close();
    // Waits until closing has released the error window, so the popup menu must open a new one.
    ASSERT_TRUE(ProcessEventsUntil([this] { return form->ErrorForm() == nullptr; }));

    // Takes the last action named "actShowError" in the popup menu and triggers it directly,
    // without showing the menu.
    QAction* entry = nullptr;
    for (QAction* action : form->PopupMenu()->actions()) {
        if (action->objectName() == "actShowError") {
            entry = action;
        }
    }
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_NE(form->ErrorForm(), nullptr);
    EXPECT_EQ(form->ErrorForm()->Memo()->toPlainText(), "The website did not answer.");
}

// The widgets Tab visits from the add/edit dialog's website list, by the accessible name of each (a
// caption, a button's text), until it comes back.
std::vector<std::string> TabRound(QDialog& dialog, QWidget* start) {
    // Follows the focus chain by hand instead of sending Tab keys, skipping the widgets Tab skips:
    // those without Tab focus, disabled or hidden.
    std::vector<std::string> visited;
    start->setFocus();
    QWidget* widget = start;
    // Thirty steps bound the round should the chain never come back to the start.
    for (int step = 0; step < 30; ++step) {
        widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled() || !widget->isVisible()) {
            widget = widget->nextInFocusChain();
        }
        // The round ends back at the start or where the chain leaves the dialog.
        if (widget == start || widget->window() != &dialog) {
            break;
        }
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        // Recorded by accessible name, so a field appears as its caption and the "..." button as
        // "Choose a file".
        visited.push_back(node->text(QAccessible::Name).toStdString());
    }
    return visited;
}

TEST_F(ReachableTest, TabInTheAddDialogGoesFromTheWebsiteToTheAccountTheFieldsAndThenTheButtons) {
    OpenWindow();
    Trigger("actAdd");
    TAddVideoForm* dialog = form->AddVideoForm();
    ASSERT_NE(dialog, nullptr);
    dialog->cbWebsite()->setCurrentText("DemoTube");
    dialog->show();
    // Account fields come right after the website, then the file and its chooser, the video's
    // fields, and last the buttons.
    EXPECT_THAT(TabRound(*dialog, dialog->cbWebsite()),
                ElementsAre("User name:", "Password:", "Save password", "Verify", "Video file",
                            "Choose a file", "Title", "Description", "Keywords", "Category", "Language",
                            "Playlist", "Check", "OK", "Cancel"));

    // A website without an account: its fields follow the website at once.
    dialog->cbWebsite()->setCurrentText("DemoTube Open");
    // "DemoTube Open" has no account, so after the website come the video's fields rather than
    // "Check" at once, and the round still ends with "Check", "OK" and "Cancel".
    const std::vector<std::string> open = TabRound(*dialog, dialog->cbWebsite());
    ASSERT_FALSE(open.empty());
    EXPECT_NE(open.front(), "Check");
    EXPECT_THAT(std::vector(open.end() - 3, open.end()), ElementsAre("Check", "OK", "Cancel"));
}

} // namespace
} // namespace quillora
