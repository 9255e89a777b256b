/*
 * Sets up main-window tests: the constructor puts the English texts and settings into the test's
 * own program folder and installs an in-memory secret store, and OpenWindow puts a catalogue in
 * place, signs it, starts the session and shows the window. StartWebsite, when used, must come
 * before OpenWindow so that its catalogue is the one kept. Helpers build queue items with real
 * video files, select rows, and trigger or test actions by name. CloseWindow ends the session with
 * the window's queue before the window is destroyed; the destructor drops the window before
 * clearing the program's catalogue and language.
 */
#pragma once

#include "CatalogueTrust.h"
#include "DemoWebsiteProcess.h"
#include "ProcessEvents.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"
#include "application/uItemState.h"
#include "application/uProgramSession.h"
#include "catalogue/uUploadXMLInterface.h"
#include "gui/mainform/frmMainForm.h"
#include "gui/queue/uQueueModel.h"
#include "gui/queue/uQueueView.h"
#include "localization/uLanguage.h"
#include "settings/uSecretStore.h"
#include "settings/uSettings.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QThread>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace quillora {

using test::ProcessEventsUntil;

// A program folder and settings of the test's own, with the shipped English texts, no catalogue
// download, and the demo catalogue (pointed at a demo website when one runs).
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest() {
        folder.Write("Lang/English.xml", test::SourceFile("data/Lang/English.xml"));
        WriteRegString(kSettingsKey, "Language", "English");
        WriteRegInteger(kSettingsKey, "Auto Update", 0);
        InstallSecretStore(std::make_unique<TMemorySecretStore>());
    }
    ~MainFormTest() override {
        // The window is destroyed while the catalogue and language it was opened with are still
        // set.
        form.reset();
        SetProgramCatalogue(nullptr);
        SetProgramLanguage(nullptr);
    }

    void StartWebsite(const std::vector<std::string>& options) {
        website = std::make_unique<test::TDemoWebsiteProcess>(options);
        // The catalogue carries this website's port; OpenWindow keeps it because the file then
        // already exists.
        folder.Write("UploadServices.enc", website->DemoCatalogueText());
    }

    // The window as the program opens it, started with `files`, once its first showing has run.
    void OpenWindow(const std::vector<std::string>& files = {}) {
        // The shipped catalogue is written under the .enc name unless StartWebsite wrote one.
        if (!std::filesystem::exists(folder.Path() / "UploadServices.enc")) {
            folder.Write("UploadServices.enc", test::SourceFile("data/catalogue/UploadServices.xml"));
        }
        // Signed after its content is final, whichever catalogue it is.
        test::SignWithTestKey(folder.Path() / "UploadServices.enc");
        session.Start();
        form = std::make_unique<TQuilloraMainForm>(session, buses);
        form->AddFilesWhenShown(files);
        form->show();
        // Two passes, so that work queued during the first showing, such as adding `files`, also
        // runs before the test goes on.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // The program's end: the window closes, then settings and queue are saved.
    void CloseWindow() {
        form->close();
        // The session saves the queue only once the window is hidden, and the window is destroyed
        // after that.
        ASSERT_TRUE(ProcessEventsUntil([this] { return !form->isVisible(); }));
        session.End(form->Queue());
        form.reset();
    }

    // A file of `size` bytes of 'v' under videos/; the default is 300 × 1024 = 307200 bytes.
    std::string Video(const std::string& name, std::size_t size = 300 * 1024) {
        return folder.Write("videos/" + name, std::string(size, 'v')).string();
    }
    TUploadItemPtr Item(const std::string& websiteName, const std::string& title,
                        const std::string& status = "", const std::string& url = "") {
        auto item = std::make_shared<TUploadItem>();
        item->Website = websiteName;
        item->Title = title;
        // The file is named after the title, so Item(..., "failed") writes videos/failed.mp4, and
        // two items with one title share a file.
        item->Filename = Video(title + ".mp4");
        // The status text both chooses the stored kind and is kept as the shown text; an empty
        // text is passed through the same way.
        item->Results.SetStatus(StoredStatusKind(status), status);
        item->Results.VideoURL = url;
        return item;
    }

    void Select(const std::vector<int>& rows, int current) {
        QItemSelectionModel* selection = form->TreeList()->selectionModel();
        selection->clear();
        for (const int row : rows) {
            // Whole rows are selected, one call per row.
            selection->select(form->QueueModel()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // NoUpdate moves the current row without changing the selection, so the current row may
        // lie outside it.
        selection->setCurrentIndex(form->QueueModel()->index(current, 0), QItemSelectionModel::NoUpdate);
    }
    bool Enabled(const char* action) const { return form->Action(action)->isEnabled(); }
    void Trigger(const char* action) { form->Action(action)->trigger(); }
    std::string StatusOf(std::size_t row) const { return form->Queue().Rows()[row]->Cells().Status; }

    test::TTempFolder folder;
    // Members are built in declaration order, so the folder exists before the environment points
    // the program at it, and the settings and data homes lie inside it.
    test::TScopedEnv programFolder{"QUILLORA_PROGRAM_FOLDER", folder.Path().string()};
    test::TScopedEnv configHome{"XDG_CONFIG_HOME", (folder.Path() / "config").string()};
    test::TScopedEnv dataHome{"XDG_DATA_HOME", (folder.Path() / "data").string()};
    test::TScriptedDialogs dialogs;
    TProgramSession session{{"quillora"}};
    // The window tests' own: no bus answers, unless a test points them at a bus of its own first.
    TDesktopBuses buses = TDesktopBuses::User();
    std::unique_ptr<test::TDemoWebsiteProcess> website;
    std::unique_ptr<TQuilloraMainForm> form;
};

} // namespace quillora
