#pragma once

#include "catalogue/Encryption.h"
#include "common/uWorkerThread.h"
#include "settings/uSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillora {

class THTTPWrapper;
class TMainThread;

// Where the catalogue comes from unless the "UpdateURL" setting says otherwise. Only an HTTPS address is
// downloaded from, and only redirects to HTTPS addresses are followed.
inline const std::string kDefaultUpdateURL = "https://www.ostrandel.com/quillora/UploadServices.xml.enc";

// The "UpdateURL" setting, or kDefaultUpdateURL when it is empty.
std::string CatalogueUpdateURL();

// Whether the catalogue is due for a download at the local date-time `now`: always when there is no
// catalogue file; never when "Auto Update" is switched off; otherwise when "Last Updated" is missing or
// lies at least the interval of "Auto Update Interval" (0 every start, 1 three days, 2 a week, 3 thirty
// days; clamped into 0..3, 1 when missing) away from now, counted in whole days either way.
bool IsCatalogueUpdateDue(TOleDateTime now);

// What a download brought.
struct TDownloadedCatalogue {
    bool Cancelled = false;
    bool UpToDate = false;     // it is the installed catalogue's version: nothing to install
    std::string Failure;       // why it is no usable catalogue; empty when it is one
    std::string Bytes;         // the container as received, kept only when it is a catalogue
    std::string Signature;     // the text of its signature file
    std::uint64_t Version = 0; // the version its signature covers
    std::size_t Websites = 0;  // its "Service" elements
};

// The download thread: fetches the catalogue's address (HTTPS only, at most kMaxCatalogueSize bytes)
// into memory and checks that what arrived is a catalogue to install: the signature file at the address
// with ".sig" added must be a valid signature of it by a trusted key (TrustedSigningKeys) for a version
// newer than the installed one; then it must decrypt, parse and hold at least one "Service". Progress
// and the end are handed over to the main thread, and never once the object is gone.
class TServiceUpdater {
public:
    using TProgressHandler = std::function<void(std::int64_t position, std::int64_t maximum)>;
    using TFinishedHandler = std::function<void()>;

    // The session is made here, with the connection settings of this moment; `keyText` reads the
    // container (empty: the built-in key); `signingKeyText` is the text of the "CatalogueSigningKey"
    // setting (keys trusted besides the built-in ones); `installedVersion` is the version of the
    // catalogue in use, which the download must exceed.
    TServiceUpdater(TMainThread& mainThread, std::string url, TCryptoKey keyText, std::string signingKeyText,
                    std::uint64_t installedVersion);
    // Cancels a download still running and waits for the thread.
    ~TServiceUpdater();
    TServiceUpdater(const TServiceUpdater&) = delete;
    TServiceUpdater& operator=(const TServiceUpdater&) = delete;

    // Before the start; both run on the main thread. Progress comes only while the body's size is known.
    void SetOnProgress(TProgressHandler handler);
    TFinishedHandler OnFinished;

    void Start();
    // From the main thread, at any time: the request in progress breaks off and the result is a cancel.
    void Cancel();

    bool Running() const { return FWorker.Running(); }
    bool Finished() const { return FWorker.Finished(); }
    // Once OnFinished has run.
    const TDownloadedCatalogue& Result() const { return FResult; }

private:
    void Execute();
    void Download();
    std::string Fetch(const std::string& url, std::uint64_t maxSize);
    void PostToMainThread(std::function<void()> task);

    TWorkerThread FWorker;
    const std::string FURL;
    const TCryptoKey FKeyText;
    const std::string FSigningKeyText;
    const std::uint64_t FInstalledVersion;
    std::unique_ptr<THTTPWrapper> FHTTP;
    TDownloadedCatalogue FResult;
    std::atomic<bool> FCancelRequested{false};
};

// cuoUpToDate: the download is the catalogue already installed.
enum TCatalogueUpdateOutcome { cuoUpdated, cuoFailed, cuoCancelled, cuoUpToDate };

struct TCatalogueUpdateResult {
    TCatalogueUpdateOutcome Outcome = cuoFailed;
    std::string Failure;       // cuoFailed: what went wrong, in technical terms
    std::size_t Websites = 0;  // cuoUpdated: the websites of the new catalogue
    std::uint64_t Version = 0; // cuoUpdated, cuoUpToDate: the version of the downloaded catalogue
    std::string ReloadError;   // why the catalogue could not reread its file (or the user's own websites)
                               // afterwards; empty when it did
};

// What a front end shows of an update: the progress dialog of the window, the progress bar of the
// command line. Every call comes on the main thread.
class TCatalogueUpdateObserver {
public:
    virtual ~TCatalogueUpdateObserver() = default;
    // The download begins.
    virtual void UpdateStarted() = 0;
    // Bytes received of the body's size; only when that size is known.
    virtual void UpdateProgress(std::int64_t position, std::int64_t maximum) = 0;
    // The attempt is over: "Last Updated" is written and the catalogue has reread its file. For
    // cuoFailed the front end shows the text of "cSErrorFailedToUpdate"; a cancel shows nothing.
    virtual void UpdateFinished(const TCatalogueUpdateResult& result) = 0;
};

// Keeps the local catalogue file up to date: decides whether an update is due, downloads on a thread
// of its own, replaces the file (only with a valid catalogue signed by a trusted key for a newer
// version, only by an atomic rename, never after a cancel), records the attempt in "Last Updated" and makes
// the program's catalogue reread its file. Used on the main thread; the front end keeps running its event
// loop while an update runs.
class TCatalogueUpdater {
public:
    TCatalogueUpdater(TMainThread& mainThread, TCatalogueUpdateObserver& observer);
    // An update still running is cancelled; the observer then hears nothing more.
    ~TCatalogueUpdater();
    TCatalogueUpdater(const TCatalogueUpdater&) = delete;
    TCatalogueUpdater& operator=(const TCatalogueUpdater&) = delete;

    // The due test at this moment; starts RunUpdate when due and says whether it did.
    bool CheckForUpdates();
    // Starts an update; does nothing while one runs.
    void RunUpdate();
    // The Cancel button: the download breaks off, nothing is replaced, no failure is reported.
    void Cancel();
    bool Updating() const { return static_cast<bool>(FUpdater); }

private:
    void DownloadCatalogue();
    void DownloadFinished();
    TCatalogueUpdateResult Replace(const TDownloadedCatalogue& download) const;

    TMainThread& FMainThread;
    TCatalogueUpdateObserver& FObserver;
    std::unique_ptr<TServiceUpdater> FUpdater;
    bool FCancelled = false;
};

} // namespace quillora
