/*
 * Decides from the registry settings whether the catalogue is due for a download, downloads it and
 * its signature on a worker thread, and installs a verified newer copy. TCatalogueUpdater runs on
 * the main thread and makes a new TServiceUpdater for each attempt. It routes that updater's
 * progress and its end back to the main thread through OnFinished, which calls DownloadFinished.
 * On the worker, Execute calls Download, which calls Fetch for each address and leaves everything
 * in FResult. DownloadFinished then takes the updater out of FUpdater, so a non-null FUpdater
 * means an update is running, and Replace turns the result into an outcome and the files on disk.
 */
#include "catalogue/uServiceUpdater.h"

#include "catalogue/uCatalogueSignature.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "common/uMainThread.h"
#include "common/uProgressMailbox.h"
#include "diagnostics/uDebug.h"
#include "http/uHTTPWrapper.h"
#include "settings/uRegistry.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace quillora {
namespace fs = std::filesystem;

namespace {

// Whole days that must lie between two updates, by "Auto Update Interval".
constexpr std::array<double, 4> kIntervalDays = {0, 3, 7, 30};
// An index into kIntervalDays, not a day count: a missing setting means 3 days.
constexpr int kDefaultInterval = 1;

} // namespace

std::string CatalogueUpdateURL() {
    const std::string url = ReadRegString(kSettingsKey, "UpdateURL");
    // An empty or missing "UpdateURL" value falls back to the built-in address.
    return url.empty() ? kDefaultUpdateURL : url;
}

bool IsCatalogueUpdateDue(TOleDateTime now) {
    std::error_code ignored;
    // No catalogue file means due, even with "Auto Update" switched off.
    if (!fs::exists(CatalogueFileName(), ignored)) {
        return true;
    }
    try {
        const auto key = TRegistryKey::Open(kSettingsKey);
        // A settings key that cannot be opened counts as due.
        if (!key) {
            return true;
        }
        if (key->ReadDword("Auto Update") == 0u) {
            return false;
        }
        if (!key->ValueExists("Last Updated")) {
            return true;
        }
        const auto lastUpdated =
            std::get<TOleDateTime>(ReadRegValue(kSettingsKey, "Last Updated", rvkDateTime));
        // A DWORD above INT_MAX wraps to a negative int and clamps to 0, every start; for example
        // 0xFFFFFFFF gives -1, then 0. A value of 9 clamps to 3, thirty days.
        const int interval =
            std::clamp(static_cast<int>(key->ReadDword("Auto Update Interval").value_or(kDefaultInterval)), 0,
                       static_cast<int>(kIntervalDays.size()) - 1);
        // The absolute difference also lets a clock set back count: 45000.9 - 44997.2 = 3.7 floors
        // to 3, which is due for interval 1 (3 days) but not for interval 2 (7 days).
        const double wholeDays = std::floor(std::fabs(now.Days - lastUpdated.Days));
        // A damaged date must not stop updates for good.
        return !std::isfinite(wholeDays) || wholeDays >= kIntervalDays[static_cast<std::size_t>(interval)];
    } catch (const std::exception& error) {
        // Settings that cannot be read are settings that cannot say "not yet".
        DebugLog(error.what());
        return true;
    }
}

// Nothing is fetched here; the HTTP session only exists until Start is called.
TServiceUpdater::TServiceUpdater(TMainThread& mainThread, std::string url, TCryptoKey keyText,
                                 std::string signingKeyText, std::uint64_t installedVersion)
    : FWorker(mainThread), FURL(std::move(url)), FKeyText(std::move(keyText)),
      FSigningKeyText(std::move(signingKeyText)), FInstalledVersion(installedVersion),
      FHTTP(std::make_unique<THTTPWrapper>()) {}

TServiceUpdater::~TServiceUpdater() {
    // Cancel aborts a running request so the thread ends soon; FHTTP is still alive then, since
    // members are destroyed only after this body.
    FWorker.Shutdown([this] { Cancel(); });
}

void TServiceUpdater::SetOnProgress(TProgressHandler handler) {
    // The HTTP callback runs on the download thread; the mailbox takes each count there and hands
    // the handler's call over through FWorker's main-thread posting.
    auto mailbox = std::make_shared<TProgressMailbox>(
        [this](std::function<void()> task) { PostToMainThread(std::move(task)); }, std::move(handler));
    FHTTP->OnProgress = [mailbox](THTTPWrapper&, std::int64_t done, std::int64_t total) {
        mailbox->Put(done, total);
    };
}

void TServiceUpdater::Start() {
    // The handler is copied into the task, so that it may free this object while it runs.
    FWorker.Start([this] { Execute(); },
                  [handler = OnFinished] {
                      // OnFinished may be left empty; the end then passes unheard.
                      if (handler) {
                          handler();
                      }
                  });
}

void TServiceUpdater::Cancel() {
    // The flag is set before the abort, so that whatever the aborted Fetch returns or throws,
    // Download and Execute already see the cancel.
    FCancelRequested.store(true);
    FHTTP->Abort();
}

void TServiceUpdater::Execute() {
    try {
        Download();
    } catch (const std::exception& error) {
        // Cleared so that fields filled before the exception do not survive next to the failure.
        FResult = {};
        FResult.Failure = "The download from \"" + FURL + "\" failed: " + error.what();
    }
    // An aborted request usually surfaces as an exception; this turns the failure it caused into a
    // plain cancel, overriding any other field.
    if (FCancelRequested.load()) {
        FResult = {};
        FResult.Cancelled = true;
    }
    if (!FResult.Failure.empty()) {
        DebugLog("The catalogue update failed: " + FResult.Failure);
    }
}

void TServiceUpdater::Download() {
    // The catalogue's scripts run with the user's accounts: it comes over HTTPS or not at all.
    if (!IsHttpsURL(FURL)) {
        FResult.Failure = "The catalogue is only downloaded over HTTPS, and \"" + FURL +
                          "\" is no HTTPS address (setting \"UpdateURL\")";
        return;
    }
    const std::vector<TPublicKey> trustedKeys = TrustedSigningKeys(FSigningKeyText);
    // Per the header, redirects to non-HTTPS addresses are then not followed either.
    FHTTP->SetHttpsOnly(true);
    FHTTP->SetReportProgress(true);
    std::string bytes = Fetch(FURL, kMaxCatalogueSize);
    // The result is left as it is; Execute turns it into a cancel.
    if (FCancelRequested.load()) {
        return;
    }
    if (bytes.empty()) {
        FResult.Failure = "The download from \"" + FURL + "\" is empty";
        return;
    }
    // The observer's progress covers the catalogue body only, not the signature fetch.
    FHTTP->SetReportProgress(false);
    std::string signature = Fetch(FURL + std::string(kSignatureSuffix), kMaxSignatureFileSize);
    if (FCancelRequested.load()) {
        return;
    }
    // Checked before anything reads the bytes.
    const std::uint64_t version = VerifySignature(bytes, signature, trustedKeys, FURL).Version;
    // With installed version 12: a download of 11 fails here, 12 is up to date and is neither
    // parsed nor kept, and 13 goes on to parsing.
    if (version < FInstalledVersion) {
        FResult.Failure = "The catalogue at \"" + FURL + "\" is older (version " + std::to_string(version) +
                          ") than the installed one (version " + std::to_string(FInstalledVersion) +
                          "); it is not installed";
        return;
    }
    if (version == FInstalledVersion) {
        FResult.UpToDate = true;
        FResult.Version = version;
        return;
    }
    // Parsing only follows the signature check; a decrypt or parse error reaches Execute's catch
    // and becomes the failure text.
    const std::size_t websites = CountServices(ParseCatalogue(bytes, FURL, FKeyText));
    if (websites == 0) {
        FResult.Failure = "The download from \"" + FURL + "\" holds no \"Service\" element";
        return;
    }
    // Bytes and Signature are filled only on this path, so they are set only when there is
    // something to install.
    FResult.Bytes = std::move(bytes);
    FResult.Signature = std::move(signature);
    FResult.Version = version;
    FResult.Websites = websites;
}

std::string TServiceUpdater::Fetch(const std::string& url, std::uint64_t maxSize) {
    std::ostringstream body;
    // Set for each call, because both fetches share one wrapper with different limits.
    FHTTP->SetMaxBodySize(maxSize);
    try {
        FHTTP->GetToStream(url, false, body);
    } catch (const EHTTPError& error) {
        // Rethrown with the address, and the HTTP status is kept.
        throw EHTTPError("The download from \"" + url + "\" failed: " + error.what(), error.Status());
    }
    return std::move(body).str();
}

void TServiceUpdater::PostToMainThread(std::function<void()> task) {
    FWorker.PostToMainThread(std::move(task));
}

TCatalogueUpdater::TCatalogueUpdater(TMainThread& mainThread, TCatalogueUpdateObserver& observer)
    : FMainThread(mainThread), FObserver(observer) {}

TCatalogueUpdater::~TCatalogueUpdater() = default;

// Returns true when due, even if RunUpdate then does nothing because an update is already running.
bool TCatalogueUpdater::CheckForUpdates() {
    if (!IsCatalogueUpdateDue(ToOleDateTime(std::chrono::system_clock::now()))) {
        return false;
    }
    RunUpdate();
    return true;
}

void TCatalogueUpdater::RunUpdate() {
    if (Updating()) {
        return;
    }
    // Clears a cancel left from an earlier attempt or from a Cancel made while none ran.
    FCancelled = false;
    DownloadCatalogue();
}

void TCatalogueUpdater::Cancel() {
    if (FUpdater) {
        FUpdater->Cancel();
    }
    FCancelled = true;
}

void TCatalogueUpdater::DownloadCatalogue() {
    // The installed version is read from the file in use now, which is the downloaded copy once it
    // exists.
    FUpdater = std::make_unique<TServiceUpdater>(FMainThread, CatalogueUpdateURL(), DefaultCryptoKey(),
                                                 ReadRegString(kSettingsKey, "CatalogueSigningKey"),
                                                 SignedVersion(CatalogueFileName()));
    FUpdater->SetOnProgress(
        [this](std::int64_t position, std::int64_t maximum) { FObserver.UpdateProgress(position, maximum); });
    // Must be set before Start, because Start copies the handler.
    FUpdater->OnFinished = [this] { DownloadFinished(); };
    FObserver.UpdateStarted();
    FUpdater->Start();
}

void TCatalogueUpdater::DownloadFinished() {
    // Moved out first, so Updating() is false during the observer's calls and a new RunUpdate can
    // start; the finished updater is freed when this returns.
    const std::unique_ptr<TServiceUpdater> updater = std::move(FUpdater);
    TCatalogueUpdateResult result = Replace(updater->Result());

    try {
        // Written after every attempt, failed and cancelled ones too, so the interval counts from
        // the last try.
        WriteRegValue(kSettingsKey, "Last Updated", ToOleDateTime(std::chrono::system_clock::now()),
                      rvkDateTime);
    } catch (const std::exception& error) {
        DebugLog(error.what());
    }

    try {
        // An existing catalogue rereads its file; one is made only after an actual install, and
        // its constructor loads the file.
        std::shared_ptr<TUploadXMLInterface> catalogue = ProgramCatalogue();
        if (catalogue) {
            catalogue->LoadServices();
        } else if (result.Outcome == cuoUpdated) {
            catalogue = std::make_shared<TUploadXMLInterface>();
            SetProgramCatalogue(catalogue);
        }
        if (catalogue) {
            result.ReloadError = catalogue->OwnCatalogueError();
        }
    } catch (const std::exception& error) {
        result.ReloadError = error.what();
        DebugLog(result.ReloadError);
    }
    FObserver.UpdateFinished(result);
}

// The order of the checks sets priority: a cancel beats a failure, and a failure beats up to date.
TCatalogueUpdateResult TCatalogueUpdater::Replace(const TDownloadedCatalogue& download) const {
    TCatalogueUpdateResult result;
    // A cancel that came after the last byte still wins: what the user cancelled is not installed.
    if (FCancelled || download.Cancelled) {
        result.Outcome = cuoCancelled;
        return result;
    }
    if (!download.Failure.empty()) {
        result.Failure = download.Failure;
        return result;
    }
    result.Version = download.Version;
    if (download.UpToDate) {
        result.Outcome = cuoUpToDate;
        return result;
    }
    // This is the path that CatalogueFileName prefers from now on.
    const fs::path target = DownloadedCatalogueFileName();
    try {
        std::error_code ignored;
        // An error here is ignored; a missing folder then shows as the EFileError of the write
        // below.
        fs::create_directories(target.parent_path(), ignored);
        // Should the second write fail, a catalogue and a signature that do not belong together fail the
        // check at the next load; they never pass it.
        WriteFileAtomically(target.string() + std::string(kSignatureSuffix), download.Signature);
        WriteFileAtomically(target, download.Bytes);
    } catch (const EFileError& error) {
        result.Failure = error.what();
        DebugLog(result.Failure);
        return result;
    }
    result.Outcome = cuoUpdated;
    result.Websites = download.Websites;
    return result;
}

} // namespace quillora
