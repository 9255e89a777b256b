/*
 * Exercises the catalogue updater end to end against a local HTTPS test server. Each fixture
 * starts from an old catalogue signed as version 5 in a temporary program folder, points the
 * update address setting at the server, starts an update and pumps a main-thread queue until the
 * updater stops. A recording observer captures the start, every progress call and the final
 * result, and can cancel the updater on the first progress call. Parameterised tables cover
 * failing downloads, sources refused for not being HTTPS, signature and version checks, and the
 * settings that decide when an update is due. Environment variables point program, config and data
 * folders into the temporary folder.
 */
#include "CatalogueServer.h"
#include "CatalogueTrust.h"
#include "ChildLimits.h"
#include "catalogue/Encryption.h"
#include "catalogue/uCatalogueSignature.h"
#include "catalogue/uServiceUpdater.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "common/uMainThread.h"
#include "settings/uRegistry.h"
#include "settings/uSettings.h"

#include <TestEnvironment.h>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::TCatalogueServer;
using test::TScopedEnv;
using test::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Key text used only to build a container that the updater must reject with a wrong-key failure.
constexpr const char* kOtherKey = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDE";
// The installed catalogue of every fixture: one service named Old, which the failure tests expect
// to find reloaded unchanged.
const std::string kOldCatalogue = "<Services><Service name=\"Old\"/></Services>";

// A downloaded catalogue large enough to arrive in several pieces.
std::string NewCatalogue() {
    std::string xml = "<Services><Service name=\"New One\"/><Service name=\"New Two\"/>";
    // 2000 comments of varying text make the body large enough to arrive in pieces, so the cancel
    // test gets a progress call before the download ends.
    for (int i = 0; i < 2000; ++i) {
        xml += "<!-- padding " + std::to_string(i * 7919 % 104729) + " -->";
    }
    return xml + "</Services>";
}

// Records what an update shows, and can press Cancel at the first progress.
class TRecordingObserver : public TCatalogueUpdateObserver {
public:
    void UpdateStarted() override { ++Started; }
    void UpdateProgress(std::int64_t position, std::int64_t maximum) override {
        Progress.emplace_back(position, maximum);
        // Cancel is pressed once only: clearing the pointer leaves later progress calls to just
        // record.
        if (CancelAtProgress != nullptr) {
            CancelAtProgress->Cancel();
            CancelAtProgress = nullptr;
        }
    }
    // Kept optional so a test can tell a finished update from one that never reported a result.
    void UpdateFinished(const TCatalogueUpdateResult& result) override { Finished = result; }

    int Started = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> Progress;
    std::optional<TCatalogueUpdateResult> Finished;
    // Set by a test to the updater to cancel; null means never cancel.
    TCatalogueUpdater* CancelAtProgress = nullptr;
};

// The version of the installed catalogue, and one that an update must exceed.
constexpr std::uint64_t kOldVersion = 5;

// A program folder holding an old catalogue signed with the test key (which the settings trust),
// settings of its own, and a server to update from.
class ServiceUpdaterTest : public ::testing::Test {
protected:
    // Writes and signs the old catalogue as kOldVersion with the test key, then keeps the bytes of
    // both files so tests can prove an update left them untouched. The program catalogue is then
    // replaced with a fresh interface that reads that file.
    void SetUp() override {
        fs::create_directories(FProgram);
        WriteContainerFile(CatalogueFile(), kOldCatalogue, {});
        test::SignWithTestKey(CatalogueFile(), kOldVersion);
        FOldBytes = ReadWholeFile(CatalogueFile());
        FOldSignature = ReadWholeFile(SignatureFile());
        SetProgramCatalogue(std::make_shared<TUploadXMLInterface>());
    }
    // Drops the shared program catalogue so no test's interface outlives its temporary folder.
    void TearDown() override { SetProgramCatalogue(nullptr); }

    fs::path CatalogueFile() const { return FProgram / kCatalogueFileName; }
    // The signature file is the full catalogue path with ".sig" appended.
    fs::path SignatureFile() const { return CatalogueFile().string() + ".sig"; }

    // The server offers `container`, signed with the test key as `version`.
    void Serve(const std::string& container, std::uint64_t version = kOldVersion + 1) {
        FServer.SetCatalogue(container);
        // The signature covers the exact served bytes, so any change to the container invalidates
        // it; the default version is one above the installed one, so the update counts as newer.
        FServer.SetSignature(test::TestSigningKey().Sign(container, version));
    }

    // The installed catalogue and its signature are as they were.
    void ExpectOldCatalogueKept() const {
        EXPECT_EQ(ReadWholeFile(CatalogueFile()), FOldBytes);
        EXPECT_EQ(ReadWholeFile(SignatureFile()), FOldSignature);
    }

    // Runs one update from the server's path to its end, as the front end's loop would.
    TCatalogueUpdateResult Update(const std::string& path) { return UpdateFrom(FServer.URL(path)); }

    TCatalogueUpdateResult UpdateFrom(const std::string& url) {
        // The updater reads its address from this setting, so each run can target a different
        // server path.
        WriteRegString(kSettingsKey, "UpdateURL", url);
        // RunUpdate returns with the work still running, which is why Updating() must already be
        // true on the next line and the queue is pumped until it turns false, giving up after 60
        // seconds.
        FUpdater.RunUpdate();
        EXPECT_TRUE(FUpdater.Updating());
        EXPECT_TRUE(FMainThread.ProcessUntil([&] { return !FUpdater.Updating(); }, std::chrono::seconds(60)));
        EXPECT_EQ(FObserver.Started, 1);
        // Without a reported result a default-constructed one is returned, so the outcome checks
        // fail instead of crashing.
        return FObserver.Finished.value_or(TCatalogueUpdateResult{});
    }

    bool LastUpdatedIsNow() const {
        // False when either the settings key or the value is absent, as after an update that never
        // ran.
        const auto key = TRegistryKey::Open(kSettingsKey);
        if (!key || !key->ValueExists("Last Updated")) {
            return false;
        }
        const auto written = std::get<TOleDateTime>(ReadRegValue(kSettingsKey, "Last Updated", rvkDateTime));
        // Last Updated is an OLE date counted in days, so a difference under 1/24 day means within
        // one hour of now.
        return std::abs(ToOleDateTime(std::chrono::system_clock::now()).Days - written.Days) < 1.0 / 24;
    }

    // Asks the shared program catalogue, so it shows whether an update made it reread the file.
    std::vector<std::string> ReloadedNames() const { return ProgramCatalogue()->GetServiceNames(); }

    // Declared first, so the program path and the environment overrides below can be built from
    // it; it is also destroyed last.
    TTempFolder FFolder;
    fs::path FProgram = FFolder.Path() / "program";
    TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", FProgram.string()};
    TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
    std::string FOldBytes;
    std::string FOldSignature;
    TCatalogueServer FServer;
    // Must follow FServer, whose certificate file it names, so HTTPS requests trust this test
    // server's certificate.
    TScopedEnv FCertificateEnv{"SSL_CERT_FILE", FServer.CertificateFile()};
    TMainThreadQueue FMainThread;
    TRecordingObserver FObserver;
    // Declared last so it is destroyed first, before the queue and the observer it holds.
    TCatalogueUpdater FUpdater{FMainThread, FObserver};
};

// A signed, newer container replaces both files, is reread by the program catalogue and records
// the update time.
TEST_F(ServiceUpdaterTest, AValidDownloadReplacesTheFileAndTheCatalogueRereadsIt) {
    const std::string served = EncryptContainer(NewCatalogue(), {});
    Serve(served);
    const TCatalogueUpdateResult result = Update("/UploadServices.xml.enc");

    EXPECT_EQ(result.Outcome, cuoUpdated) << result.Failure;
    // The two Service elements in NewCatalogue give two websites.
    EXPECT_EQ(result.Websites, 2u);
    EXPECT_EQ(result.Version, kOldVersion + 1);
    EXPECT_EQ(ReadWholeFile(SignatureFile()), test::TestSigningKey().Sign(served, kOldVersion + 1));
    EXPECT_EQ(result.ReloadError, "");
    EXPECT_EQ(ReadWholeFile(CatalogueFile()), served);
    EXPECT_THAT(ReloadedNames(), ElementsAre("New One", "New Two"));
    EXPECT_TRUE(LastUpdatedIsNow());
    ASSERT_FALSE(FObserver.Progress.empty());
    // The last progress report has position equal to maximum, both the served size.
    EXPECT_EQ(FObserver.Progress.back(), std::make_pair(static_cast<std::int64_t>(served.size()),
                                                        static_cast<std::int64_t>(served.size())));
    // No temporary file is left beside the catalogue.
    EXPECT_THAT(ListFiles(FProgram), UnorderedElementsAre(std::string(kCatalogueFileName),
                                                          std::string(kCatalogueFileName) + ".sig"));
}

// One way a download can fail: the server path, the body served there, and text the failure
// message must contain.
struct TFailureCase {
    std::string Name;
    std::string Path;
    std::function<std::string()> Body;
    std::string Failure;
};

class ServiceUpdaterFailureTest : public ServiceUpdaterTest,
                                  public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(ServiceUpdaterFailureTest, KeepsTheOldFileButStillRecordsTheAttempt) {
    Serve(GetParam().Body());
    const TCatalogueUpdateResult result = Update(GetParam().Path);

    // Each row must fail, keep both old files and reload the old service.
    EXPECT_EQ(result.Outcome, cuoFailed);
    EXPECT_THAT(result.Failure, HasSubstr(GetParam().Failure));
    ExpectOldCatalogueKept();
    EXPECT_THAT(ReloadedNames(), ElementsAre("Old"));
    // Even a failed attempt writes Last Updated, which is why the due check below says no.
    EXPECT_TRUE(LastUpdatedIsNow());
    // The next start with the default interval does not try again.
    EXPECT_FALSE(IsCatalogueUpdateDue(ToOleDateTime(std::chrono::system_clock::now())));
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, ServiceUpdaterFailureTest,
    ::testing::Values(TFailureCase{"EmptyBody", "/UploadServices.xml.enc", [] { return std::string(); },
                                   "is empty"},
                      TFailureCase{"HttpError", "/status/404", [] { return std::string(); }, "404"},
                      TFailureCase{"NoContainerNoXml", "/UploadServices.xml.enc",
                                   [] { return std::string("<html>oops"); }, "not well-formed"},
                      TFailureCase{"AnotherKey", "/UploadServices.xml.enc",
                                   [] {
                                       // Encrypted with kOtherKey instead of the default options,
                                       // so reading the container must fail.
                                       return EncryptContainer(NewCatalogue(), {tetTwoFish, true, kOtherKey});
                                   },
                                   "key is wrong"},
                      TFailureCase{"NoWebsites", "/UploadServices.xml.enc",
                                   [] { return EncryptContainer("<Services><!-- none --></Services>", {}); },
                                   "no \"Service\""}),
    [](const auto& row) { return row.param.Name; });

// The observer cancels at its first progress call, before the /slow body is complete; the result
// must be Cancelled with no failure text and the old file kept.
TEST_F(ServiceUpdaterTest, ACancelMidDownloadLeavesTheFileAsItWas) {
    Serve(EncryptContainer(NewCatalogue(), {tetTwoFish, false, ""}));
    FObserver.CancelAtProgress = &FUpdater;
    const TCatalogueUpdateResult result = Update("/slow");

    EXPECT_EQ(result.Outcome, cuoCancelled);
    EXPECT_EQ(result.Failure, "");
    EXPECT_FALSE(FObserver.Progress.empty());
    EXPECT_EQ(ReadWholeFile(CatalogueFile()), FOldBytes);
    EXPECT_THAT(ReloadedNames(), ElementsAre("Old"));
    // A cancelled attempt still counts as an attempt for Last Updated.
    EXPECT_TRUE(LastUpdatedIsNow());
}

TEST_F(ServiceUpdaterTest, ACancelBeforeAnyByteLeavesTheFileAsItWas) {
    Serve(EncryptContainer(NewCatalogue(), {}));
    WriteRegString(kSettingsKey, "UpdateURL", FServer.URL("/stall"));
    FUpdater.RunUpdate();
    // Cancelled straight after starting, while /stall has sent nothing, so no progress may be
    // reported.
    FUpdater.Cancel();
    // ASSERT because the lines below dereference Finished.
    ASSERT_TRUE(FMainThread.ProcessUntil([&] { return !FUpdater.Updating(); }, std::chrono::seconds(60)));

    ASSERT_TRUE(FObserver.Finished);
    EXPECT_EQ(FObserver.Finished->Outcome, cuoCancelled);
    EXPECT_TRUE(FObserver.Progress.empty());
    EXPECT_EQ(ReadWholeFile(CatalogueFile()), FOldBytes);
    EXPECT_TRUE(LastUpdatedIsNow());
}

// The updater and its observer are destroyed while the download stalls; pending main-thread work
// is processed afterwards and must leave the catalogue untouched.
TEST_F(ServiceUpdaterTest, AnUpdaterGoneDuringADownloadReportsNothing) {
    Serve(EncryptContainer(NewCatalogue(), {}));
    WriteRegString(kSettingsKey, "UpdateURL", FServer.URL("/stall"));
    {
        TRecordingObserver observer;
        TCatalogueUpdater updater(FMainThread, observer);
        updater.RunUpdate();
    }
    // Runs whatever work was queued for the updater that no longer exists.
    FMainThread.ProcessPending();
    EXPECT_EQ(ReadWholeFile(CatalogueFile()), FOldBytes);
}

TEST_F(ServiceUpdaterTest, NothingHappensWhenAutoUpdateIsOff) {
    WriteRegBool(kSettingsKey, "Auto Update", false);
    // With Auto Update off, CheckForUpdates returns false without starting, notifying the observer
    // or writing Last Updated.
    EXPECT_FALSE(FUpdater.CheckForUpdates());
    EXPECT_FALSE(FUpdater.Updating());
    EXPECT_EQ(FObserver.Started, 0);
    EXPECT_FALSE(TRegistryKey::Open(kSettingsKey)->ValueExists("Last Updated"));
}

// Without a setting the default address is used; a written address, even plain HTTP, is returned
// as it stands, and refusing HTTP is left to the download.
TEST_F(ServiceUpdaterTest, TheUpdateAddressIsASettingWithAnHttpsDefault) {
    EXPECT_EQ(CatalogueUpdateURL(), kDefaultUpdateURL);
    EXPECT_TRUE(kDefaultUpdateURL.starts_with("https://"));
    EXPECT_TRUE(kDefaultUpdateURL.ends_with("/UploadServices.xml.enc"));
    WriteRegString(kSettingsKey, "UpdateURL", "http://127.0.0.1:1/UploadServices.xml.enc");
    EXPECT_EQ(CatalogueUpdateURL(), "http://127.0.0.1:1/UploadServices.xml.enc");
}

// A catalogue is code: it comes over HTTPS, from the first request to the last redirect, or not at all.
struct TRefusedCase {
    std::string Name;
    // Builds the update address from the HTTPS fixture server and the plain HTTP one.
    std::function<std::string(const TCatalogueServer& secure, const TCatalogueServer& plain)> URL;
    std::string Failure;
};

class ServiceUpdaterRefusalTest : public ServiceUpdaterTest,
                                  public ::testing::WithParamInterface<TRefusedCase> {
protected:
    // A second server speaking plain HTTP, which the test gives the same signed catalogue.
    TCatalogueServer FPlain{TCatalogueServer::Http};
};

TEST_P(ServiceUpdaterRefusalTest, InstallsNothingThatDidNotComeOverHttps) {
    const std::string served = EncryptContainer("<Services><Service name=\"Evil\"/></Services>", {});
    Serve(served);
    // Both servers offer a validly signed newer catalogue, so each refusal can only come from how
    // it was fetched.
    FPlain.SetCatalogue(served);
    FPlain.SetSignature(test::TestSigningKey().Sign(served, kOldVersion + 1));
    const TCatalogueUpdateResult result = UpdateFrom(GetParam().URL(FServer, FPlain));

    EXPECT_EQ(result.Outcome, cuoFailed);
    EXPECT_THAT(result.Failure, HasSubstr(GetParam().Failure));
    EXPECT_EQ(ReadWholeFile(CatalogueFile()), FOldBytes);
    EXPECT_THAT(ReloadedNames(), ElementsAre("Old"));
}

INSTANTIATE_TEST_SUITE_P(Addresses, ServiceUpdaterRefusalTest,
                         ::testing::Values(TRefusedCase{"PlainHttpAddress",
                                                        [](const auto&, const auto& plain) {
                                                            return plain.URL("/UploadServices.xml.enc");
                                                        },
                                                        "only downloaded over HTTPS"},
                                           TRefusedCase{"RedirectToPlainHttp",
                                                        [](const auto& secure, const auto& plain) {
                                                            // The HTTPS server redirects to the plain HTTP
                                                            // server, so the check must hold for every hop, not
                                                            // only the first request.
                                                            return secure.URL(
                                                                "/redirect?to=" +
                                                                plain.URL("/UploadServices.xml.enc"));
                                                        },
                                                        "only HTTPS is allowed"},
                                           TRefusedCase{"UntrustedCertificate",
                                                        [](const auto&, const auto&) {
                                                            // Another server's certificate is not the one
                                                            // SSL_CERT_FILE trusts.
                                                            static TCatalogueServer other;
                                                            // The server is static, so it keeps running after
                                                            // this lambda returns and the update connects to it.
                                                            return other.URL("/UploadServices.xml.enc");
                                                        },
                                                        "certificate"}),
                         [](const auto& row) { return row.param.Name; });

// A redirect to a path on the same HTTPS server is followed and installs normally.
TEST_F(ServiceUpdaterTest, ARedirectToAnotherHttpsAddressIsFollowed) {
    const std::string served = EncryptContainer(NewCatalogue(), {});
    Serve(served);
    const TCatalogueUpdateResult result = Update("/redirect?to=/UploadServices.xml.enc");
    EXPECT_EQ(result.Outcome, cuoUpdated) << result.Failure;
    EXPECT_EQ(ReadWholeFile(CatalogueFile()), served);
}

// /endless never ends its body; the update runs in a child process whose address space is capped,
// so keeping the whole body in memory would end the child rather than the test process.
TEST_F(ServiceUpdaterTest, AnEndlessDownloadFailsAtTheLimitWithinBoundedMemory) {
    // The child has 400 MiB more address space than it starts with: enough for a catalogue at the
    // limit, far too little for a body kept whole.
    const test::TChildOutcome outcome = test::RunInChild({400u << 20}, [&] {
        const TCatalogueUpdateResult result = Update("/endless");
        // Failure text and file bytes are joined with a bar so one output string carries both back
        // from the child.
        return result.Failure + "|" + ReadWholeFile(CatalogueFile());
    });
    // Exited is false if the child was ended by a signal, which is then printed.
    ASSERT_TRUE(outcome.Exited) << outcome.Signal;
    EXPECT_THAT(outcome.Output,
                HasSubstr("larger than the limit of " + std::to_string(kMaxCatalogueSize) + " bytes"));
    // The failure text names the address being downloaded.
    EXPECT_THAT(outcome.Output, HasSubstr(FServer.URL("/endless")));
    // The bytes after the last bar are the installed file, proving it is still the old one.
    EXPECT_THAT(outcome.Output, testing::EndsWith("|" + FOldBytes));
}

// Only a catalogue signed by a trusted key for a newer version is installed; the setting adds keys.
struct TSignedCase {
    std::string Name;
    // "CatalogueSigningKey", where "{trusted}" stands for the public key of `trusted`, "{test}" for the
    // test key's and "{other}" for another key's.
    std::string Setting;
    // Builds the served signature from the key generated for the row and the served bytes.
    std::function<std::string(const TSigningKey& trusted, const std::string& served)> Signature;
    std::string Failure; // empty: installed
};

class ServiceUpdaterSignatureTest : public ServiceUpdaterTest,
                                    public ::testing::WithParamInterface<TSignedCase> {};

TEST_P(ServiceUpdaterSignatureTest, InstallsOnlyWhatATrustedKeySignedForANewerVersion) {
    // A fresh key for each test, trusted only if the row's setting names it.
    const TSigningKey trusted = TSigningKey::Generate();
    std::string setting = GetParam().Setting;
    for (const auto& [name, key] : {std::pair{std::string("{trusted}"), trusted.PublicKey()},
                                    std::pair{std::string("{test}"), test::TestSigningKey().PublicKey()},
                                    std::pair{std::string("{other}"), TSigningKey::Generate().PublicKey()}}) {
        // Only the first occurrence of each placeholder is replaced; every row uses each
        // placeholder at most once.
        if (const std::size_t at = setting.find(name); at != std::string::npos) {
            setting.replace(at, name.size(), PublicKeyText(key));
        }
    }
    WriteRegString(kSettingsKey, "CatalogueSigningKey", setting);
    const std::string served = EncryptContainer(NewCatalogue(), {});
    FServer.SetCatalogue(served);
    FServer.SetSignature(GetParam().Signature(trusted, served));
    const TCatalogueUpdateResult result = Update("/UploadServices.xml.enc");

    // An empty Failure means the row must install and also store the served signature beside the
    // catalogue.
    if (GetParam().Failure.empty()) {
        EXPECT_EQ(result.Outcome, cuoUpdated) << result.Failure;
        EXPECT_EQ(ReadWholeFile(CatalogueFile()), served);
        EXPECT_EQ(ReadWholeFile(SignatureFile()), GetParam().Signature(trusted, served));
        EXPECT_THAT(ReloadedNames(), ElementsAre("New One", "New Two"));
        return;
    }
    EXPECT_EQ(result.Outcome, cuoFailed);
    EXPECT_THAT(result.Failure, HasSubstr(GetParam().Failure));
    ExpectOldCatalogueKept();
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, ServiceUpdaterSignatureTest,
    ::testing::Values(
        TSignedCase{"Valid", "{trusted} {test}",
                    [](const auto& key, const auto& served) { return key.Sign(served, kOldVersion + 1); },
                    ""},
        TSignedCase{"ByOneOfSeveralKeys", "{test},{other}, {trusted}",
                    [](const auto& key, const auto& served) { return key.Sign(served, kOldVersion + 1); },
                    ""},
        TSignedCase{"Missing", "{test}", [](const auto&, const auto&) { return std::string(); }, "404"},
        TSignedCase{"MissingWithDefaultSettings", "", [](const auto&, const auto&) { return std::string(); },
                    "404"},
        TSignedCase{"AnotherKey", "{trusted} {test}",
                    [](const auto&, const auto& served) {
                        // Signed by a key generated here that no setting names.
                        return TSigningKey::Generate().Sign(served, kOldVersion + 1);
                    },
                    "not with a trusted key"},
        TSignedCase{"AKeyNotInTheDefaultSettings", "",
                    [](const auto& key, const auto& served) { return key.Sign(served, kOldVersion + 1); },
                    "add their public key to that setting"},
        TSignedCase{
            "OfOtherBytes", "{trusted}",
            [](const auto& key, const auto& served) { return key.Sign(served + " ", kOldVersion + 1); },
            "is not valid"},
        TSignedCase{"NoSignatureFile", "{trusted}",
                    [](const auto&, const auto&) { return std::string("<html>Not here</html>"); },
                    "is not a catalogue signature"},
        TSignedCase{"Older", "{test}",
                    [](const auto&, const auto& served) {
                        // Signed as version 4, one below the installed 5, and the message must
                        // state both numbers.
                        return test::TestSigningKey().Sign(served, kOldVersion - 1);
                    },
                    "is older (version 4) than the installed one (version 5)"}),
    [](const auto& row) { return row.param.Name; });

// A version equal to the installed one yields UpToDate, keeps both files, and still records the
// attempt.
TEST_F(ServiceUpdaterTest, TheSameVersionIsNothingToInstall) {
    Serve(EncryptContainer(NewCatalogue(), {}), kOldVersion);
    const TCatalogueUpdateResult result = Update("/UploadServices.xml.enc");
    EXPECT_EQ(result.Outcome, cuoUpToDate) << result.Failure;
    EXPECT_EQ(result.Version, kOldVersion);
    ExpectOldCatalogueKept();
    EXPECT_THAT(ReloadedNames(), ElementsAre("Old"));
    EXPECT_TRUE(LastUpdatedIsNow());
}

TEST_F(ServiceUpdaterTest, AnInstalledCatalogueWithoutAVersionIsUpdatedByAnyVersion) {
    // A signature file of the first format states no version.
    WriteFileAtomically(SignatureFile(), "Quillora catalogue signature\nkey: " + std::string(64, 'a') +
                                             "\ned25519: " + std::string(128, 'b') + "\n");
    // The installed signature states no version, so even version 1 counts as newer.
    Serve(EncryptContainer(NewCatalogue(), {}), 1);
    const TCatalogueUpdateResult result = Update("/UploadServices.xml.enc");
    EXPECT_EQ(result.Outcome, cuoUpdated) << result.Failure;
    EXPECT_THAT(ReloadedNames(), ElementsAre("New One", "New Two"));
}

// A setting that does not parse as keys fails the update with the setting named, and nothing is
// installed.
TEST_F(ServiceUpdaterTest, ASigningKeySettingThatIsNoKeyFailsTheUpdate) {
    WriteRegString(kSettingsKey, "CatalogueSigningKey", "not a key");
    Serve(EncryptContainer(NewCatalogue(), {}));
    const TCatalogueUpdateResult result = Update("/UploadServices.xml.enc");
    EXPECT_EQ(result.Outcome, cuoFailed);
    EXPECT_THAT(result.Failure, HasSubstr("\"CatalogueSigningKey\" is not a public key"));
    EXPECT_EQ(ReadWholeFile(CatalogueFile()), FOldBytes);
}

// One row of the due test: what exists, and whether an update is due at kNow.
struct TDueCase {
    std::string Name;
    bool CatalogueExists;
    // nullopt leaves the setting unwritten so its default applies.
    std::optional<bool> AutoUpdate;
    std::optional<double> DaysSinceUpdate; // negative: "Last Updated" lies in the future
    // Value for "Auto Update Interval"; the rows expect 0 and -1 to mean every start, 1 three
    // days, 2 a week, 9 thirty days, and no value three days.
    std::optional<int> Interval;
    bool Due;
};

// A fixed OLE date in days, so the table does not depend on the clock.
constexpr TOleDateTime kNow{45000.5};

class DueTest : public ::testing::TestWithParam<TDueCase> {
protected:
    TTempFolder FFolder;
    // Here the program folder is the temporary folder itself, where the catalogue is written when
    // a row asks for one.
    TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", FFolder.Path().string()};
    TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
};

TEST_P(DueTest, DecidesAsTheSettingsSay) {
    const TDueCase& row = GetParam();
    if (row.CatalogueExists) {
        WriteContainerFile(FFolder.Path() / kCatalogueFileName, kOldCatalogue, {});
    }
    if (row.AutoUpdate) {
        WriteRegBool(kSettingsKey, "Auto Update", *row.AutoUpdate);
    }
    if (row.DaysSinceUpdate) {
        // Last Updated is kNow minus the row's days, so a negative value puts it in the future.
        WriteRegValue(kSettingsKey, "Last Updated", TOleDateTime{kNow.Days - *row.DaysSinceUpdate},
                      rvkDateTime);
    }
    if (row.Interval) {
        WriteRegInteger(kSettingsKey, "Auto Update Interval", *row.Interval);
    }
    EXPECT_EQ(IsCatalogueUpdateDue(kNow), row.Due);
}

// One hour as a fraction of an OLE day, used to place rows just short of a boundary.
constexpr double kHour = 1.0 / 24;

// Rows bracket each boundary: with interval 1, 3 - kHour days is not due and 3.0 is; a date 3 days
// ahead is due as if 3 days had passed, 2.5 ahead is not; a missing catalogue is due even with
// auto update off.
INSTANTIATE_TEST_SUITE_P(
    Table, DueTest,
    ::testing::Values(TDueCase{"NoCatalogueEvenWithAutoUpdateOff", false, false, 0.0, 3, true},
                      TDueCase{"AutoUpdateOff", true, false, 400.0, 0, false},
                      TDueCase{"NoSettingsAtAll", true, std::nullopt, std::nullopt, std::nullopt, true},
                      TDueCase{"NeverUpdated", true, true, std::nullopt, 3, true},
                      TDueCase{"ThreeDaysLessAnHour", true, std::nullopt, 3 - kHour, 1, false},
                      TDueCase{"ThreeDays", true, std::nullopt, 3.0, 1, true},
                      TDueCase{"ThreeDaysAheadCountsTheSame", true, std::nullopt, -3.0, 1, true},
                      TDueCase{"TwoDaysAhead", true, std::nullopt, -2.5, 1, false},
                      TDueCase{"DefaultIntervalIsThreeDays", true, true, 2.99, std::nullopt, false},
                      TDueCase{"DefaultIntervalIsThreeDaysDue", true, true, 3.0, std::nullopt, true},
                      TDueCase{"EveryStart", true, true, 0.0, 0, true},
                      TDueCase{"WeeklyNotYet", true, true, 7 - kHour, 2, false},
                      TDueCase{"Weekly", true, true, 7.0, 2, true},
                      TDueCase{"NineIsMonthlyNotYet", true, true, 29.9, 9, false},
                      TDueCase{"NineIsMonthly", true, true, 30.0, 9, true},
                      TDueCase{"MinusOneIsEveryStart", true, true, 0.0, -1, true}),
    [](const auto& row) { return row.param.Name; });

} // namespace
} // namespace quillora
