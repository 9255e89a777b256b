/*
 * Runs the main window against a private D-Bus where recording services stand in for the desktop,
 * and checks each desktop feature end to end. It covers the note for a run that ends while another
 * window is active, the portal or logind hold that keeps the computer awake during a run, and the
 * launcher entry's progress updates. It also checks that a run goes on quietly when no service
 * answers and that a later start hands its files to the running instance. Each test claims its
 * services with Own and Answer before opening the window, drives runs through actions and polls
 * with ProcessEventsUntil.
 */
#include "MainFormFixture.h"
#include "PrivateBus.h"
#include "QtPrinters.h"
#include "RecordingServices.h"
#include "diagnostics/uDebug.h"
#include "gui/components/uPercentProgressBar.h"
#include "gui/desktop/uProgramInstance.h"
#include "gui/dialogs/frmSelectWebsites.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QPushButton>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

const QString kNotify = "org.freedesktop.Notifications.Notify";
const QString kPortalInhibit = "org.freedesktop.portal.Inhibit.Inhibit";
const QString kPortalClose = "org.freedesktop.portal.Request.Close";
const QString kLogindInhibit = "org.freedesktop.login1.Manager.Inhibit";
const QString kPortalRequest = "/org/freedesktop/portal/desktop/request/1_1/quillora";

// True once every writer of the pipe has closed it.
bool PipeClosed(int readEnd) {
    // With a zero timeout, poll only looks. Readable plus a read of 0 bytes means end of file, so
    // every write end is closed; no event, or data to read, counts as still held.
    pollfd watched{readEnd, POLLIN, 0};
    char byte = 0;
    return ::poll(&watched, 1, 0) == 1 && ::read(readEnd, &byte, 1) == 0;
}

// The main window with its desktop services on a bus of the test's own, where the test's recording
// services stand in for the desktop's notifications, portal, logind and taskbar.
class DesktopBusTest : public MainFormTest {
protected:
    DesktopBusTest() {
        buses = bus.Buses();
        // Launcher-entry Update signals are recorded, and ProgressHidings and the taskbar test
        // read them back.
        desktop.ListenTo("com.canonical.Unity.LauncherEntry", "Update");
    }
    // Derived members are destroyed before the base's, so without this reset the bus and recording
    // services would go while the form still used them.
    ~DesktopBusTest() override { form.reset(); }

    void StartWebsite(const std::vector<std::string>& options = {}) {
        MainFormTest::StartWebsite(options);
        // The account is saved for DemoTube, so runs can log in with the credentials the website
        // was started with.
        SaveSiteAccount("DemoTube", {"bob", "secret"});
    }
    // Another window in front, so that the main window is not the active one.
    void ActivateOtherWindow() {
        other.show();
        other.activateWindow();
        ASSERT_TRUE(ProcessEventsUntil([this] { return other.isActiveWindow(); }));
    }
    void UploadAll() {
        Trigger("actUpload");
        ASSERT_TRUE(ProcessEventsUntil([this] { return !form->Queue().IsUploading(); }));
    }
    // The taskbar updates heard that hide the progress.
    int ProgressHidings() const {
        return static_cast<int>(
            std::count_if(desktop.Signals().begin(), desktop.Signals().end(), [](const QDBusMessage& update) {
                // Argument 1 of an Update is its property map, and an update counts as a hiding
                // when progress-visible is false or missing.
                return !Property(update, "progress-visible").toBool();
            }));
    }
    static QVariant Property(const QDBusMessage& update, const QString& name) {
        return qdbus_cast<QVariantMap>(update.arguments().value(1)).value(name);
    }

    test::TPrivateBus bus;
    test::TRecordingServices desktop{bus.Connect("desktop")};
    QWidget other;
};

TEST_F(DesktopBusTest, ARunThatEndsBehindAnotherWindowIsNotedAndTheNoteBringsTheWindowBack) {
    desktop.Own("org.freedesktop.Notifications");
    // Notify is answered with id 7, and the later ActionInvoked signal carries the same id so the
    // window can match it.
    desktop.Answer(kNotify, [](const QDBusMessage&) { return QVariantList{7u}; });
    // The first row fails all three attempts.
    StartWebsite({"--account", "bob:secret", "--fail-uploads", "3"});
    OpenWindow();
    form->Queue().AppendItem(Item("DemoTube", "First"));
    form->Queue().AppendItem(Item("DemoTube", "Second"));
    ActivateOtherWindow();

    UploadAll();
    ASSERT_TRUE(ProcessEventsUntil([this] { return desktop.Calls(kNotify).size() == 1; }));
    const QVariantList note = desktop.Calls(kNotify)[0].arguments();
    // Notify takes eight arguments: application name, replaced id, icon, summary, body, actions,
    // hints and timeout. The checks cover the name, icon, summary, body and the default action.
    ASSERT_EQ(note.size(), 8);
    EXPECT_EQ(note[0].toString(), "Quillora");
    EXPECT_EQ(note[2].toString(), "quillora");
    EXPECT_EQ(note[3].toString(), "Upload finished with errors");
    // One row uploads and the other fails all its attempts, so the body counts one of each.
    EXPECT_EQ(note[4].toString(), "1 video uploaded, 1 failed.");
    EXPECT_THAT(note[5].toStringList(), Contains("default"));

    desktop.Bus().send(QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "ActionInvoked")
                       << 7u << QString("default"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return form->isActiveWindow(); }));

    // A run that ends in the active window is not noted; the taskbar hears of its end after the note
    // would have been sent.
    form->Queue().AppendItem(Item("DemoTube", "Third"));
    UploadAll();
    // Two hidings mean both runs have ended, which gives a second note time to appear before the
    // count is checked.
    ASSERT_TRUE(ProcessEventsUntil([this] { return ProgressHidings() == 2; }));
    EXPECT_EQ(desktop.Calls(kNotify).size(), 1u);
}

TEST_F(DesktopBusTest, ThePortalKeepsTheComputerAwakeUntilTheRunEndsOrIsAborted) {
    desktop.Own("org.freedesktop.portal.Desktop");
    desktop.Answer(kPortalInhibit, [](const QDBusMessage&) {
        return QVariantList{QVariant::fromValue(QDBusObjectPath(kPortalRequest))};
    });
    desktop.Answer(kPortalClose, [](const QDBusMessage&) { return QVariantList{}; });
    StartWebsite({"--account", "bob:secret", "--slow-ms", "20"});
    OpenWindow();

    // The window runs twice, first to the end and then aborted. before holds the number of Inhibit
    // calls so far, so each round checks only its own Inhibit and Close.
    for (const bool abort : {false, true}) {
        const std::size_t before = desktop.Calls(kPortalInhibit).size();
        form->Queue().AppendItem(Item("DemoTube", abort ? "Aborted" : "Uploaded"));
        Trigger("actUpload");
        ASSERT_TRUE(ProcessEventsUntil([&] { return desktop.Calls(kPortalInhibit).size() == before + 1; }));
        const QVariantList inhibit = desktop.Calls(kPortalInhibit).back().arguments();
        ASSERT_EQ(inhibit.size(), 3);
        EXPECT_EQ(inhibit[1].toUInt(), 4u | 8u) << "suspend and idle";
        // Only that some reason is given is checked, not its wording.
        EXPECT_FALSE(qdbus_cast<QVariantMap>(inhibit[2]).value("reason").toString().isEmpty());
        EXPECT_EQ(desktop.Calls(kPortalClose).size(), before) << "held while the run goes on";
        if (abort) {
            ASSERT_TRUE(
                ProcessEventsUntil([this] { return form->CurrentFileProgressBar()->Position() > 0; }));
            Trigger("actAbort");
        }
        ASSERT_TRUE(ProcessEventsUntil([this] { return !form->Queue().IsUploading(); }));
        ASSERT_TRUE(ProcessEventsUntil([&] { return desktop.Calls(kPortalClose).size() == before + 1; }))
            << (abort ? "aborted" : "ended");
        // Close must go to the request path the portal returned from Inhibit.
        EXPECT_EQ(desktop.Calls(kPortalClose).back().path(), kPortalRequest);
    }
    EXPECT_EQ(StatusOf(0), "Uploaded");
    // Rows keep their results in order: the first run's row shows Uploaded and the aborted row
    // shows Stopped.
    EXPECT_EQ(StatusOf(1), "Stopped");
}

TEST_F(DesktopBusTest, WithoutAPortalLogindKeepsTheComputerAwakeUntilTheRunEnds) {
    int pipe[2];
    // The pipe stands in for logind's inhibitor descriptor. The read end sees end of file once
    // every copy of the write end is closed.
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const int readEnd = pipe[0];
    desktop.Own("org.freedesktop.login1");
    desktop.Answer(kLogindInhibit, [writeEnd = pipe[1]](const QDBusMessage&) {
        // QDBusUnixFileDescriptor duplicates the descriptor, so the test's write end can be closed
        // at once. Only the copy sent to the window then keeps the pipe open.
        const QVariant hold = QVariant::fromValue(QDBusUnixFileDescriptor(writeEnd));
        ::close(writeEnd);
        return QVariantList{hold};
    });
    StartWebsite({"--account", "bob:secret", "--slow-ms", "20"});
    OpenWindow();
    form->Queue().AppendItem(Item("DemoTube", "First"));

    Trigger("actUpload");
    ASSERT_TRUE(ProcessEventsUntil([this] { return form->CurrentFileProgressBar()->Position() > 0; }));
    ASSERT_EQ(desktop.Calls(kLogindInhibit).size(), 1u);
    const QVariantList inhibit = desktop.Calls(kLogindInhibit)[0].arguments();
    EXPECT_EQ(inhibit[0].toString(), "sleep:idle");
    EXPECT_EQ(inhibit[1].toString(), "Quillora");
    EXPECT_EQ(inhibit[3].toString(), "block");
    EXPECT_FALSE(PipeClosed(readEnd)) << "held while the run goes on";

    ASSERT_TRUE(ProcessEventsUntil([this] { return !form->Queue().IsUploading(); }));
    // Once the run ends, the window must let go of its copy, which closes the pipe's last writer.
    EXPECT_TRUE(ProcessEventsUntil([&] { return PipeClosed(readEnd); }));
    ::close(readEnd);
}

TEST_F(DesktopBusTest, TheTaskbarShowsTheTotalProgressAndHidesItAtTheEnd) {
    StartWebsite({"--account", "bob:secret"});
    OpenWindow();
    form->Queue().AppendItem(Item("DemoTube", "First"));
    form->Queue().AppendItem(Item("DemoTube", "Second"));

    UploadAll();
    // One hiding marks the end of this run, and it must be the last update heard.
    ASSERT_TRUE(ProcessEventsUntil([this] { return ProgressHidings() == 1; }));
    const std::vector<QDBusMessage>& updates = desktop.Signals();
    ASSERT_GE(updates.size(), 2u);
    double last = 0.0;
    // Every update before the last must name the launcher entry and show the progress, and the
    // progress must never go back or pass 1.
    for (std::size_t i = 0; i + 1 < updates.size(); ++i) {
        EXPECT_EQ(updates[i].arguments().value(0).toString(), "application://com.ostrandel.quillora.desktop");
        EXPECT_TRUE(Property(updates[i], "progress-visible").toBool()) << i;
        const double progress = Property(updates[i], "progress").toDouble();
        EXPECT_GE(progress, last) << i;
        EXPECT_LE(progress, 1.0) << i;
        last = progress;
    }
    EXPECT_FALSE(Property(updates.back(), "progress-visible").toBool());
}

TEST_F(DesktopBusTest, WhereNoDesktopServiceAnswersTheRunGoesOnAsBefore) {
    // No service is claimed here, so nothing on the bus answers for the desktop, and the run must
    // still upload and finish.
    StartWebsite({"--account", "bob:secret"});
    OpenWindow();
    form->Queue().AppendItem(Item("DemoTube", "First"));
    ActivateOtherWindow();

    UploadAll();
    EXPECT_EQ(StatusOf(0), "Uploaded");
    EXPECT_TRUE(Enabled("actUpload"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return ProgressHidings() == 1; }));
}

TEST_F(DesktopBusTest, ALaterStartHandsItsFilesToTheRunningWindowAndEnds) {
    // With this setting on, the test expects the website selection dialog to open for the
    // handed-over files.
    WriteRegBool(kSettingsKey, "SelWebsitesDialog", true);
    OpenWindow();
    TProgramInstance first(bus.Connect("first"));
    // The first instance claims the program's bus name, which the later start is expected to find
    // already taken.
    ASSERT_TRUE(first.Claim());
    QObject::connect(&first, &TProgramInstance::FilesHandedOver, form.get(),
                     &TQuilloraMainForm::OpenHandedOverFiles);
    ActivateOtherWindow();
    const fs::path sea = Video("sea.mp4");
    const fs::path city = Video("city.mp4");

    QProcess later;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The later process is pointed at the private bus through its session bus address, so it can
    // see the first instance.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    later.setProcessEnvironment(environment);
    // The working directory makes the relative argument sea.mp4 name the same file as the absolute
    // sea path expected below.
    later.setWorkingDirectory(QString::fromStdString(sea.parent_path().string()));
    later.start(QUILLORA_PROGRAM, {"sea.mp4", QString::fromStdString(city.string())});

    ASSERT_TRUE(ProcessEventsUntil([this] { return form->SelectWebsitesForm() != nullptr; }));
    // Either window may hold the focus, since the dialog can be active in front of the raised main
    // window.
    EXPECT_TRUE(form->isActiveWindow() || form->SelectWebsitesForm()->isActiveWindow());
    form->SelectWebsitesForm()->btnSelAll()->click();
    form->SelectWebsitesForm()->btnOK()->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return later.state() == QProcess::NotRunning; }));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    ASSERT_TRUE(ProcessEventsUntil([this] { return !form->AddingDroppedFiles(); }));

    std::vector<std::string> files;
    for (const TQueueRowPtr& row : form->Queue().Rows()) {
        files.push_back(row->Item()->Filename);
    }
    // Each file appears twice and in the order it was handed over: the expectation has one row for
    // each file and each website that Select all picked.
    EXPECT_EQ(files, (std::vector{sea.string(), sea.string(), city.string(), city.string()}));

    // The version is told without asking the running window for anything.
    later.start(QUILLORA_PROGRAM, {"--version"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return later.state() == QProcess::NotRunning; }));
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_TRUE(later.readAllStandardOutput().startsWith("quillora "));
}

// Any program on the session bus may call Open; only what a later start hands over is taken.
TEST_F(DesktopBusTest, AHandOverTakesOnlyAbsolutePathsOfExistingFiles) {
    TProgramInstance first(bus.Connect("first"));
    ASSERT_TRUE(first.Claim());
    std::optional<QStringList> taken;
    QObject::connect(&first, &TProgramInstance::FilesHandedOver,
                     [&](const QStringList& files) { taken = files; });
    std::vector<std::string> log;
    SetDebugMode(true);
    SetDebugSink([&](const std::string& line) { log.push_back(line); });

    const fs::path sea = Video("sea.mp4");
    const fs::path fifo = sea.parent_path() / "pipe.mp4";
    // A FIFO exists but is not a regular file, so it must be ignored like a missing path or a
    // folder.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // These are rejected in turn: a bare name, a relative path with .., a missing file, a folder
    // and the FIFO.
    const QStringList ignored = {"sea.mp4", "videos/../videos/sea.mp4",
                                 QString::fromStdString((sea.parent_path() / "missing.mp4").string()),
                                 QString::fromStdString(sea.parent_path().string()),
                                 QString::fromStdString(fifo.string())};
    QDBusMessage call = QDBusMessage::createMethodCall("com.ostrandel.quillora", "/com/ostrandel/quillora",
                                                       "com.ostrandel.quillora.Program", "Open");
    // The one valid absolute path comes last, so taken holds only that path if the five before it
    // are dropped and the call still goes through.
    call << QStringList(ignored) + QStringList{QString::fromStdString(sea.string())};
    // A separate connection plays another program on the bus that calls Open directly.
    bus.Connect("other").asyncCall(call);

    ASSERT_TRUE(ProcessEventsUntil([&] { return taken.has_value(); }));
    // The debug sink and debug mode are reset before the checks run.
    SetDebugSink(nullptr);
    SetDebugMode(false);
    EXPECT_EQ(*taken, QStringList{QString::fromStdString(sea.string())});
    for (const QString& file : ignored) {
        // Each dropped path must be logged with its text in quotes while debug mode is on.
        EXPECT_THAT(log,
                    Contains(HasSubstr("A file handed over is ignored: \"" + file.toStdString() + "\"")));
    }
}

} // namespace
} // namespace quillora
