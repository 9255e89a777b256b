/*
 * Builds each window the screenshot tool draws, one factory per window, every one returning a
 * shown widget filled with fixed sample data. Session() copies the program's language files and
 * catalogue into the sample program folder and starts one shared program session; most factories
 * call it first so that their texts are translated. SampleItem writes placeholder video files and
 * makes the upload rows used by the main window, the add/edit dialogs and the properties dialog.
 * UseSampleLanguage has to run before the windows of each language are made: it sends boxes and
 * questions to the terminal, stores the language in the settings and reloads it. SampleWindows
 * pairs each factory with its file name, in the order the windows are drawn.
 */
#include "uSampleWindows.h"

#include "application/uItemState.h"
#include "application/uProgramSession.h"
#include "common/uFileUtils.h"
#include "common/uRunEstimate.h"
#include "diagnostics/uDebug.h"
#include "gui/components/uDialogs.h"
#include "gui/components/uGradientPanel.h"
#include "gui/components/uIcons.h"
#include "gui/components/uPercentProgressBar.h"
#include "gui/components/uPictureButton.h"
#include "gui/components/uQtTranslations.h"
#include "gui/dialogs/frmAbout.h"
#include "gui/dialogs/frmAddVideo.h"
#include "gui/dialogs/frmDebug.h"
#include "gui/dialogs/frmLogin.h"
#include "gui/dialogs/frmOptions.h"
#include "gui/dialogs/frmProperties.h"
#include "gui/dialogs/frmProxy.h"
#include "gui/dialogs/frmSelectWebsites.h"
#include "gui/dialogs/frmServiceUpdater.h"
#include "gui/dialogs/frmShowError.h"
#include "gui/mainform/frmMainForm.h"
#include "gui/queue/uQueueModel.h"
#include "gui/queue/uQueueView.h"
#include "localization/uLanguage.h"
#include "settings/uConnectionSettings.h"
#include "settings/uPaths.h"
#include "settings/uSecretStore.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace quillora::screenshots {
namespace {

std::unique_ptr<QWidget> DebugWindow() {
    // Debug mode is switched on before the form is made and before any line is logged.
    SetDebugMode(true);
    auto form = std::make_unique<TDebugForm>();
    form->show();
    DebugLog("THTTPWrapper.Create");
    DebugLog("THTTPWrapper.Get  http://127.0.0.1:8765/login?next=%20upload");
    DebugLog("THTTPWrapper.Get  Received 42");
    DebugLog("TServiceXMLParser.InitFromTUploadItem");
    DebugLog("   DemoTube");
    DebugLog("TServiceXMLParser. MultiForm");
    DebugLog(
        "PostQuery: title=Holiday%20at%20the%20sea&tags=holiday+sea&description=A+long+description+that+runs+"
        "past+the+right+edge+of+the+window");
    DebugLog("TServiceXMLParser. parsekeyword");
    DebugLog("pattern = <a href=\"(.*?)\">Your video</a>");
    DebugLog("VIDEO_URL = http://127.0.0.1:8765/watch/17");
    // Handles any events posted by the log calls, so they are dealt with before the form is
    // returned to be grabbed.
    QCoreApplication::sendPostedEvents();
    return form;
}

// One sample button: its icon, its untranslated text, and whether its action is enabled. Disabled
// actions give greyed buttons.
struct TSampleAction {
    TActionIcon Icon;
    const char* Text;
    bool Enabled;
};

// The order matters to Components. A stretch goes in before Options. Index 1 (Edit) gets the focus
// and index 3 (Upload all) the pointer. Reordering this table moves those states to other buttons.
const TSampleAction kToolbarActions[] = {
    {TActionIcon::Add, "Add file", true},  {TActionIcon::Edit, "Edit", true},
    {TActionIcon::Remove, "Remove", true}, {TActionIcon::UploadAll, "Upload all", true},
    {TActionIcon::Abort, "Abort", false},  {TActionIcon::Options, "Options", true},
    {TActionIcon::Help, "Help", true},     {TActionIcon::About, "About Quillora", true},
    {TActionIcon::Exit, "Exit", true},
};

// Move Up is the one disabled entry, so the side column shows both button states.
const TSampleAction kSideActions[] = {
    {TActionIcon::MoveUp, "Move Up", false},      {TActionIcon::MoveDown, "Move Down", true},
    {TActionIcon::LoadBatch, "Load batch", true}, {TActionIcon::SaveBatch, "Save batch", true},
    {TActionIcon::ClearList, "Clear list", true},
};

// The action is parented to `owner`, so it is freed with the window. The button is returned
// without a parent and is owned by whatever layout's widget it is added to.
TPictureButton* SampleButton(const TSampleAction& sample, QWidget* owner) {
    auto* action = new QAction(ActionIcon(sample.Icon), sample.Text, owner);
    action->setEnabled(sample.Enabled);
    return new TPictureButton(action);
}

QLabel* PictureLabel(const QIcon& icon, int size) {
    auto* label = new QLabel;
    // Uses the label's own device pixel ratio, so the pixmap is drawn for it when QT_SCALE_FACTOR
    // is not 1 and not scaled up afterwards.
    label->setPixmap(icon.pixmap(QSize(size, size), label->devicePixelRatioF()));
    return label;
}

TPercentProgressBar* SampleBar(int position) {
    auto* bar = new TPercentProgressBar;
    bar->SetPosition(position);
    return bar;
}

// The picture buttons as the main window places them (one under the pointer, one with the focus, the
// disabled ones greyed), the status pictures, the application icon and the progress bars.
std::unique_ptr<QWidget> Components() {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle("Components");
    auto* layout = new QVBoxLayout(window.get());

    // The toolbar is laid out like the main window's: buttons packed left, with a stretch pushing
    // Options, Help, About and Exit to the right end.
    auto* toolbar = new TGradientPanel;
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(4, 4, 4, 4);
    toolbarLayout->setSpacing(2);
    std::vector<TPictureButton*> toolbarButtons;
    for (const TSampleAction& sample : kToolbarActions) {
        toolbarButtons.push_back(SampleButton(sample, window.get()));
        // The stretch is added before the Options button, not after it, so Options starts the
        // right-hand group.
        if (sample.Icon == TActionIcon::Options) {
            toolbarLayout->addStretch();
        }
        toolbarLayout->addWidget(toolbarButtons.back());
    }
    layout->addWidget(toolbar);

    auto* middle = new QHBoxLayout;
    auto* pictures = new QGridLayout;
    pictures->addWidget(new QLabel("Status pictures:"), 0, 0);
    pictures->addWidget(PictureLabel(StatusIcon(TStatusIcon::Error), 16), 0, 1);
    pictures->addWidget(PictureLabel(StatusIcon(TStatusIcon::EditFirst), 16), 0, 2);
    pictures->addWidget(new QLabel("Application icon:"), 1, 0);
    pictures->addWidget(PictureLabel(ApplicationIcon(), 64), 1, 1, 1, 2);
    // An empty stretching column 3 and row 2 keep the pictures packed at the top left of their
    // grid.
    pictures->setColumnStretch(3, 1);
    pictures->setRowStretch(2, 1);
    middle->addLayout(pictures, 1);
    auto* side = new QVBoxLayout;
    for (const TSampleAction& sample : kSideActions) {
        side->addWidget(SampleButton(sample, window.get()));
    }
    side->addStretch();
    middle->addLayout(side);
    layout->addLayout(middle);

    layout->addWidget(new QLabel("Current upload progress:"));
    layout->addWidget(SampleBar(42));
    layout->addWidget(new QLabel("Total upload progress:"));
    layout->addWidget(SampleBar(100));
    layout->addStretch();
    // A fixed starting size, the same for every language, though a wider layout can still grow the
    // window.
    window->resize(588, 396);
    window->show();
    // The window has to be active for the focused button to draw its focus state.
    QApplication::setActiveWindow(window.get());

    toolbarButtons[1]->setFocus(Qt::TabFocusReason);
    // Local, window and screen positions are all (1, 1). Sending the event directly makes the
    // button draw its hover look without a real pointer over it.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(toolbarButtons[3], &enter);
    return window;
}

// The program's language files and catalogue, from beside this program, in the sample's program folder.
void CopyProgramFiles() {
    namespace fs = std::filesystem;
    // The Lang folder and both catalogue files must sit beside the built tool. These
    // std::filesystem overloads throw on a missing source.
    const fs::path from = QCoreApplication::applicationDirPath().toStdString();
    const fs::path to = GetProgramFolder();
    fs::create_directories(to);
    // skip_existing keeps files already in the target instead of failing on them.
    fs::copy(from / "Lang", to / "Lang", fs::copy_options::recursive | fs::copy_options::skip_existing);
    for (const char* file : {"UploadServices.enc", "UploadServices.enc.sig"}) {
        fs::copy_file(from / file, to / file, fs::copy_options::skip_existing);
    }
    // The demo catalogue is signed with the build's test key, which the sample trusts.
    WriteRegString(kSettingsKey, "CatalogueSigningKey", ReadWholeFile(QUILLORA_TEST_SIGNING_KEY ".pub"));
    // No catalogue download at the sample's start.
    WriteRegInteger(kSettingsKey, "Auto Update", 0);
    // English is only a starting value. UseSampleLanguage writes the language of each pass after
    // this has run.
    WriteRegString(kSettingsKey, "Language", "English");
}

TUploadItemPtr SampleItem(const std::string& website, const std::string& file, std::size_t size,
                          const std::string& status, const std::string& url = {}) {
    const std::string path = GetProgramFolder() + "videos/" + file;
    std::filesystem::create_directories(GetProgramFolder() + "videos");
    WriteFileAtomically(path, std::string(size, 'v'));
    auto item = std::make_shared<TUploadItem>();
    item->Website = website;
    item->Filename = path;
    item->Title = file;
    item->Results.SetStatus(StoredStatusKind(status), status);
    item->Results.VideoURL = url;
    return item;
}

// The program's files and its session, started once for every window that needs its texts.
TProgramSession& Session() {
    // The static session is built on the first call only. The `started` lambda then copies the
    // files and starts it exactly once. The copy must come first, because the files have to be in
    // place before Start.
    static TProgramSession session({"quillora"});
    static const bool started = [] {
        CopyProgramFiles();
        session.Start();
        return true;
    }();
    (void)started;
    return session;
}

// The main window during a run: two rows uploaded, one failed, one uploading, two waiting.
std::unique_ptr<QWidget> MainWindow() {
    // Session() here also starts the shared session the first time any window needs it.
    auto window = std::make_unique<TQuilloraMainForm>(Session(), TDesktopBuses::User());
    TUploadQueue& queue = window->Queue();
    queue.AppendItem(SampleItem("DemoTube", "Harbour at dawn.mp4", 48'300'000, Translate("cSOK"),
                                "http://127.0.0.1:8765/watch/1"));
    queue.AppendItem(SampleItem("DemoTube Open", "Harbour at dawn.mp4", 48'300'000, Translate("cSOK"),
                                "http://127.0.0.1:8765/watch/2"));
    const auto failed = SampleItem("DemoTube", "City lights.mp4", 112'000'000, Translate("cSError"));
    failed->ErrorText = Translate("cSLoginFailed");
    queue.AppendItem(failed);
    // The fourth row, index 3, is the one shown uploading. The same index is selected again at the
    // end.
    const auto current = queue.AppendItem(SampleItem("DemoTube Open", "City lights.mp4", 112'000'000, ""));
    queue.AppendItem(SampleItem("DemoTube", "Market day.mp4", 23'500'000, ""));
    queue.AppendItem(SampleItem("DemoTube Open", "Market day.mp4", 23'500'000, Translate("cSEditFirst")));
    // The sample files are no videos: once their probes are in, the sample lengths take their place.
    const auto probed = [&queue] {
        const auto& rows = queue.Rows();
        return std::none_of(rows.begin(), rows.end(),
                            [](const auto& row) { return row->Cells().Duration.empty(); });
    };
    // Waits at most 500 turns of up to 10 ms each, about 5 s, for every row to get a length. It
    // goes on even if some never do.
    for (int turn = 0; turn < 500 && !probed(); ++turn) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    // A file asked for again while its first probe ran is told twice, the second time after the first:
    // the sample lengths are set again until no late probe puts its dash back.
    const char* lengths[] = {"3:25", "3:25", "12:08", "12:08", "1:47", "1:47"};
    const auto lengthsShown = [&queue, &lengths] {
        for (std::size_t row = 0; row < queue.Count(); ++row) {
            if (queue.Rows()[row]->Cells().Duration != lengths[row]) {
                return false;
            }
        }
        return true;
    };
    // `turn == 0` forces at least one pass. Each pass sets all six lengths, then handles events
    // for 200 ms so late probes arrive, and the next pass overwrites them. The loop stops after 20
    // passes.
    for (int turn = 0; turn < 20 && (turn == 0 || !lengthsShown()); ++turn) {
        for (std::size_t row = 0; row < queue.Count(); ++row) {
            queue.SetDuration(row, lengths[row]);
        }
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 200) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    // The run is started with an empty callback before a current row, a status or progress can be
    // set on it.
    queue.BeginRun([] {});
    queue.SetCurrentRow(current);
    queue.SetStatus(current, TRowKind::InProgress, "Uploading the video...");
    queue.SetProgress({0, 100, 64}, {0, 400, 164});
    // 2.4 * 1048576 is 2.4 MiB written out, 2,516,582.4. The total uses 2.1 MiB the same way.
    window->CurrentEstimateLabel()->setText(
        QString::fromStdString(EstimateText({2.4 * 1048576, 16.7}, TranslateUtf8("cSEstimate"))));
    window->TotalEstimateLabel()->setText(
        QString::fromStdString(EstimateText({2.1 * 1048576, 78.2}, TranslateUtf8("cSEstimate"))));
    window->show();
    QApplication::setActiveWindow(window.get());
    // Selects row 3, the uploading one, and gives the tree the focus so the selection is drawn as
    // active.
    window->TreeList()->setCurrentIndex(window->QueueModel()->index(3, 0));
    window->TreeList()->setFocus();
    QApplication::processEvents();
    return window;
}

// A dialog shown and active, as the user sees it.
std::unique_ptr<QWidget> Shown(std::unique_ptr<QWidget> window) {
    // Events are handled after showing, so the dialog is laid out and active before it is grabbed.
    window->show();
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    return window;
}

std::unique_ptr<QWidget> OptionsDialog() {
    Session();
    // Auto Update was set to 0 by CopyProgramFiles. It is 1 from here on, for this dialog and
    // every window made after it in every language, since the files are copied only once.
    WriteRegInteger(kSettingsKey, "Auto Update", 1);
    return Shown(std::make_unique<TOptionsForm>("English", nullptr));
}

// A proxy with a login.
std::unique_ptr<QWidget> ProxyDialog() {
    Session();
    SetConnectionSettings({cmProxy, "proxy.example.net", 3128, "alice", "sample-password"});
    return Shown(std::make_unique<TProxyForm>(nullptr));
}

std::unique_ptr<QWidget> AboutBox() {
    Session();
    return Shown(std::make_unique<TAboutForm>(nullptr));
}

// A catalogue download under way.
std::unique_ptr<QWidget> UpdateDialog() {
    Session();
    auto form = std::make_unique<TServiceUpdaterForm>(nullptr);
    // 42 % of whatever maximum the form gives its bar. With a maximum of 1000 that is 420.
    // Multiplying before dividing keeps integer division from losing the fraction.
    form->ProgressBar()->setValue(form->ProgressBar()->maximum() * 42 / 100);
    return Shown(std::move(form));
}

// A row's values as a person enters them for DemoTube.
TUploadItemPtr SampleEntries() {
    // Shared by AddVideoWindow and PropertiesWindow: an uploaded row with a title, description,
    // tags, a custom field and embed code.
    const auto item = SampleItem("DemoTube", "Harbour at dawn.mp4", 48'300'000, Translate("cSOK"),
                                 "http://127.0.0.1:8765/watch/1");
    item->Title = "Harbour at dawn";
    item->Description = "Fishing boats leave the harbour at first light.";
    item->Tags = "harbour,boats,sea";
    item->Category = "3";
    item->Language = "en";
    item->CustomFields.push_back({"PLAYLIST", "Coast"});
    item->Results.EmbedCode = "<iframe src=\"http://127.0.0.1:8765/embed/1\" width=\"480\"></iframe>";
    return item;
}

// The add/edit dialog editing a row for DemoTube, with a saved account (in memory only).
std::unique_ptr<QWidget> AddVideoWindow() {
    Session();
    // A memory store is put in before any account is saved, so the sample account stays out of any
    // store the program keeps on disk.
    InstallSecretStore(std::make_unique<TMemorySecretStore>());
    SaveSiteAccount("DemoTube", {"demo", "demo"});
    auto window = std::make_unique<TAddVideoForm>(*ProgramCatalogue(), SampleEntries().get(), nullptr);
    window->show();
    QApplication::setActiveWindow(window.get());
    return window;
}

// The add dialog on a website without an account.
std::unique_ptr<QWidget> AddVideoOpenWindow() {
    Session();
    // Written before the form is made. No row is passed, so the form gets none of its values from
    // a row.
    WriteRegString(kSettingsKey, "LastUsedWebsite", "DemoTube Open");
    auto window = std::make_unique<TAddVideoForm>(*ProgramCatalogue(), nullptr, nullptr);
    window->show();
    return window;
}

// The catalogue installed for users, with its real websites.
const TUploadXMLInterface& InstalledCatalogue() {
    // Built once and shared by every destination window. Only a signed catalogue is accepted.
    static TUploadXMLInterface catalogue(QUILLORA_INSTALLED_CATALOGUE, TCatalogueTrust::SignedOnly);
    return catalogue;
}

// A row for one of the real websites as a person fills it in, its account saved (in memory only).
std::unique_ptr<QWidget> DestinationWindow(const std::string& website, const TStringWithValueList& fields) {
    // Each call puts in a fresh memory store, so an account saved for one website is not in the
    // next window's store.
    Session();
    InstallSecretStore(std::make_unique<TMemorySecretStore>());
    SaveSiteAccount(website, {"harbour-films", "sample-password"});
    const auto item = SampleItem(website, "Harbour at dawn.webm", 48'300'000, "");
    item->Title = "Harbour at dawn";
    item->Description = "Fishing boats leave the harbour at first light.";
    item->Tags = "harbour, boats, sea";
    // Replaces all custom fields with `fields`. Internet Archive passes an empty list.
    item->CustomFields = fields;
    return Shown(std::make_unique<TAddVideoForm>(InstalledCatalogue(), item.get(), nullptr));
}

std::unique_ptr<QWidget> PeerTubeWindow() {
    return DestinationWindow("PeerTube",
                             {{"SITE", "https://peertube.example"}, {"CHANNEL", "harbour_films"}});
}

std::unique_ptr<QWidget> MediaWikiWindow() {
    return DestinationWindow("Wikimedia Commons / MediaWiki", {{"SUMMARY", "A video of the harbour"}});
}

std::unique_ptr<QWidget> WordPressWindow() {
    return DestinationWindow("WordPress", {{"SITE", "https://harbour-films.example"},
                                           {"CAPTION", "The harbour at dawn"},
                                           {"ALT_TEXT", "Fishing boats leaving a harbour"}});
}

std::unique_ptr<QWidget> InternetArchiveWindow() {
    return DestinationWindow("Internet Archive", {});
}

// The properties of an uploaded row.
std::unique_ptr<QWidget> PropertiesWindow() {
    Session();
    const TUploadItemPtr item = SampleEntries();
    auto window = std::make_unique<TPropertiesForm>(
        TItemProperties{item->Results.VideoURL, item->Results.EmbedCode, item}, nullptr);
    window->show();
    return window;
}

// The run's account question for DemoTube, with the user name stored.
std::unique_ptr<QWidget> LoginWindow() {
    Session();
    // An empty password with the user name filled in.
    return Shown(std::make_unique<TLoginForm>("DemoTube", TSiteAccount{"demo", ""}, nullptr));
}

// The websites for dropped files, the first time.
std::unique_ptr<QWidget> SelectWebsitesWindow() {
    Session();
    return Shown(
        std::make_unique<TSelectWebsitesForm>(ProgramWebsiteNames(), ProgramOwnWebsiteNames(), nullptr));
}

std::unique_ptr<QWidget> ErrorWindow() {
    Session();
    return Shown(std::make_unique<TShowErrorForm>(
        QString::fromStdString(TranslateUtf8("cSLoginFailed")) + " (DemoTube, City lights.mp4)", nullptr));
}

// Boxes and file choosers that nobody answers: messages go to the terminal, questions are answered No.
class TLoggedDialogs : public IDialogs {
public:
    // Every question is logged and answered No, so nothing waits for input and no action that
    // needs a Yes goes ahead.
    bool AskYesNo(QWidget*, TAskKind, const QString& text) override {
        std::fprintf(stderr, "question answered No: %s\n", qPrintable(text));
        return false;
    }
    void ShowMessage(QWidget*, TMessageKind, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    // An empty optional stands for a cancelled chooser, for both opening and saving.
    std::optional<QString> OpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QStringList> OpenFileNames(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QString> SaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
};

} // namespace

// English comes first, so main gives its pictures no language suffix.
std::vector<std::string> SampleLanguages() {
    return {"English", "German", "Russian"};
}

void UseSampleLanguage(const std::string& language) {
    // A window made again (the main window holds the queue again) may have a message; it goes to the
    // terminal, so that no box waits for an answer.
    static TLoggedDialogs dialogs;
    // Installed again on every call, though the same static object is used each time.
    SetDialogs(&dialogs);
    // Kept to the end of the program, after the application that its destructor would need.
    static const TQtTranslations* qtTranslations = new TQtTranslations(Session().Language());
    (void)qtTranslations;
    // On the first call, Session() on the line before has already run CopyProgramFiles and written
    // English. This write comes after it, so the language of the pass wins.
    WriteRegString(kSettingsKey, "Language", language);
    Session().LoadLanguage();
}

std::vector<TSampleWindow> SampleWindows() {
    // The main window comes first, so the session and its files are in place before the dialogs.
    // The names become file names exactly as written here.
    return {{"main-window", MainWindow},
            {"debug-window", DebugWindow},
            {"components", Components},
            {"options-dialog", OptionsDialog},
            {"proxy-dialog", ProxyDialog},
            {"about-box", AboutBox},
            {"update-dialog", UpdateDialog},
            {"add-video", AddVideoWindow},
            {"add-video-open", AddVideoOpenWindow},
            {"add-video-peertube", PeerTubeWindow},
            {"add-video-mediawiki", MediaWikiWindow},
            {"add-video-wordpress", WordPressWindow},
            {"add-video-internet-archive", InternetArchiveWindow},
            {"properties", PropertiesWindow},
            {"login", LoginWindow},
            {"select-websites", SelectWebsitesWindow},
            {"show-error", ErrorWindow}};
}

} // namespace quillora::screenshots
