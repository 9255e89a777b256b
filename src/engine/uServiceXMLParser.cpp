#include "engine/uServiceXMLParser.h"

#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "common/uFormat.h"
#include "common/uMainThread.h"
#include "common/uProgressMailbox.h"
#include "diagnostics/uDebug.h"
#include "http/uHTTPWrapper.h"
#include "localization/uLanguage.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <exception>

namespace quillora {
namespace {

constexpr int kUploadAttempts = 3;
constexpr std::chrono::milliseconds kPauseBetweenAttempts{2000};

bool IsTrue(const TXMLNode& node, const std::string& name, const std::string& fallback) {
    return AsciiLower(GetAttributeValue(node, name, fallback)) == "true";
}

// The form beside the script says whether the website needs an account.
bool IsLoginRequired(const TXMLNode& uploader) {
    return uploader && IsTrue(FindChildNode(uploader.Parent(), "FormBuilder"), "LoginRequired", "false");
}

std::uint64_t MaxPageSize() {
    const int setting = ReadRegInteger(kSettingsKey, "MaxPageSize");
    return setting > 0 ? static_cast<std::uint64_t>(setting) : kDefaultMaxBodySize;
}

} // namespace

TServiceXMLParser::TServiceXMLParser(TMainThread& mainThread)
    : FWorker(mainThread), FHTTP(std::make_unique<THTTPWrapper>()) {}

TServiceXMLParser::~TServiceXMLParser() {
    FWorker.Shutdown([this] { Abort(); });
    for (const auto& password : FPasswords) {
        ForgetSecret(password);
    }
}

void TServiceXMLParser::InitFromTUploadItem(const TUploadItem& item, TCatalogueNode uploader) {
    DebugLog("TServiceXMLParser.InitFromTUploadItem");
    DebugLog("   " + item.Website);
    FWebsite = item.Website;
    FUploader = std::move(uploader);
    FLoginRequired = IsLoginRequired(FUploader.Node);
    FHTTP->SetMaxBodySize(MaxPageSize());
    if (FUploader.Node) {
        DebugLog("FXMLNode.NodeName = " + FUploader.Node.Name());
    }
    const TSiteAccount account = ReadSiteAccount(item.Website);
    SetKeyword("USERNAME", account.Username);
    SetKeyword("PASSWORD", account.Password);
    SetKeyword("TITLE", item.Title);
    SetKeyword("_FILE_", item.Filename);
    SetKeyword("DESCRIPTION", item.Description);
    SetKeyword("KEYWORDS", item.Tags);
    SetKeyword("CATEGORIES", item.Category);
    SetKeyword("LANGUAGE", item.Language);
    for (const auto& field : item.CustomFields) {
        // A field without a name (from a hand-edited batch file) would turn every "%%" of the script
        // into its value.
        if (!field.Name.empty()) {
            SetKeyword(field.Name, field.Value);
        }
    }
}

void TServiceXMLParser::SetKeyword(const std::string& name, const std::string& value) {
    if (name == "PASSWORD" && !value.empty()) {
        RegisterSecret(value);
        FPasswords.push_back(value);
    }
    FKeywords.SetKeyword(name, value);
}

std::string TServiceXMLParser::GetKeyword(const std::string& name) const {
    return FKeywords.GetKeyword(name);
}

void TServiceXMLParser::SetProgressHandler(TProgressHandler handler) {
    if (!handler) {
        FHTTP->OnProgress = nullptr;
        return;
    }
    auto mailbox = std::make_shared<TProgressMailbox>(
        [this](std::function<void()> task) { PostToMainThread(std::move(task)); }, std::move(handler));
    FHTTP->OnProgress = [mailbox](THTTPWrapper&, std::int64_t done, std::int64_t total) {
        mailbox->Put(done, total);
    };
}

void TServiceXMLParser::Start() {
    FWorker.Start([this] { Execute(); },
                  [this] {
                      if (OnFinished) {
                          OnFinished();
                      }
                  });
}

void TServiceXMLParser::Abort() {
    FAbortRequested.store(true);
    FTerminated.store(true);
    { std::lock_guard lock(FPauseMutex); }
    FPauseWake.notify_all();
    FHTTP->Abort();
}

void TServiceXMLParser::Execute() {
    FAbortRequested.store(false);
    try {
        DoTheWork();
    } catch (const std::exception& error) {
        // The result keeps its previous value: the creator sees "no result".
        DebugLog(error.what());
    }
}

void TServiceXMLParser::PostToMainThread(std::function<void()> task) {
    FWorker.PostToMainThread(std::move(task));
}

void TServiceXMLParser::RaiseStatus(const std::string& status) {
    if (OnStatus) {
        PostToMainThread([handler = OnStatus, status] { handler(status); });
    }
}

void TServiceXMLParser::PauseUnlessAborted(std::chrono::milliseconds pause) {
    std::unique_lock lock(FPauseMutex);
    FPauseWake.wait_for(lock, pause, [this] { return TerminationRequested(); });
}

TUploadResult TServiceXMLParser::DoTheWork() {
    DebugLog("TServiceXMLParser.DoTheWork");
    FResponse.clear();
    if (!FUploader.Node) {
        // Nothing is sent for a website the catalogue has no script for.
        FLastError = "The website \"" + FWebsite + "\" has no upload script in the website catalogue.";
        DebugLog(FLastError);
        FResult = urUploadFailed;
        return FResult;
    }
    if (FLoginRequired && GetKeyword("PASSWORD").empty() && !TerminationRequested()) {
        FLastError = "No password is saved for the website \"" + FWebsite + "\"; nothing was sent to it.";
        DebugLog(FLastError);
        FResult = urUploadFailed;
        return FResult;
    }
    try {
        FResult = RunScript();
    } catch (const EKeywordError& error) {
        FLastError = error.what();
        DebugLog(FLastError);
        FResult = urUploadFailed;
    }
    return FResult;
}

TUploadResult TServiceXMLParser::RunScript() {
    TUploadResult result = urOK;
    bool loginPartStarted = false;
    for (const auto& command : FUploader.Node.Children()) {
        if (TerminationRequested()) {
            result = urAborted;
            break;
        }
        if (IsLoginIncorrect()) {
            result = urLoginIncorrect;
            break;
        }
        if (!command.IsElement()) {
            continue;
        }
        const std::string name = AsciiLower(command.Name());
        if (name == "verifyloginstart") {
            loginPartStarted = true;
        }
        if (FVerifyLogin && name == "verifyloginend") {
            // A login request that could not be sent verified nothing.
            if (result == urOK) {
                result = IsLoginIncorrect() ? urLoginIncorrect : urOK;
            }
            break;
        }
        if (FVerifyLogin && !loginPartStarted) {
            continue;
        }
        const bool goOn = RunCommand(command, result);
        FHTTP->SetReportProgress(false);
        if (!goOn) {
            break;
        }
    }
    if (result == urOK && !FVerifyLogin && IsBlank(GetKeyword("VIDEO_URL"))) {
        result = urNoVideoURL;
    }
    return result;
}

bool TServiceXMLParser::RunCommand(const TXMLNode& command, TUploadResult& result) {
    const std::string name = AsciiLower(command.Name());
    if (name == "setstatus") {
        SetStatusCommand(command);
    } else if (name == "get") {
        return GetCommand(command, result);
    } else if (name == "post") {
        return PostCommand(command, result);
    } else if (name == "setkeyword") {
        SetKeywordCommand(command);
    } else if (name == "parsekeyword") {
        ParseKeywordCommand(command);
    }
    return true;
}

void TServiceXMLParser::SetStatusCommand(const TXMLNode& command) {
    DebugLog("TServiceXMLParser. setstatus");
    RaiseStatus(GetAttributeValue(command, "Status", ""));
}

bool TServiceXMLParser::GetCommand(const TXMLNode& command, TUploadResult& result) {
    FHTTP->SetReportProgress(IsTrue(command, "ProgressInit", "false"));
    const std::string url = ReplaceKeywords(command.Text());
    DebugLog("TServiceXMLParser. get " + url);
    FResponse.clear();
    if (!FHTTP->Get(url, true, FResponse)) {
        result = urGetFailed;
        return false;
    }
    return true;
}

bool TServiceXMLParser::PostCommand(const TXMLNode& command, TUploadResult& result) {
    DebugLog("TServiceXMLParser. post");
    FHTTP->SetReportProgress(IsTrue(command, "ProgressInit", "false"));
    const std::string type = AsciiLower(GetAttributeValue(command, "type", "urlencoded"));
    if (type == "urlencoded") {
        DebugLog("TServiceXMLParser. urlencoded");
        const std::string url = ReplaceKeywords(command.Text());
        const std::string query = GetAttributeValue(command, "PostQuery", "");
        const std::string body =
            IsTrue(command, "httpencode", "true") ? ReplaceKeywordsEncoded(query) : ReplaceKeywords(query);
        FResponse.clear();
        if (!FHTTP->PostURLEncoded(url, body, FResponse)) {
            result = urPostFailed;
            return false;
        }
    } else if (type == "multiform") {
        PostMultiformCommand(command, result);
    }
    return true;
}

void TServiceXMLParser::PostMultiformCommand(const TXMLNode& command, TUploadResult& result) {
    DebugLog("TServiceXMLParser. MultiForm");
    TMultipartFormData body;
    const std::string url = ReplaceKeywords(GetAttributeValue(command, "URL", ""));
    for (const auto& part : command.ChildElements()) {
        const std::string kind = AsciiLower(part.Name());
        const std::string name = ReplaceKeywords(GetAttributeValue(part, "name", ""));
        const std::string value = ReplaceKeywords(part.Text());
        if (kind == "prop") {
            DebugLog(FormatText("TServiceXMLParser. prop %s %s", {name, value}));
            body.AddFormField(name, value);
        } else if (kind == "propfile") {
            DebugLog(FormatText("TServiceXMLParser. propfile %s %s", {name, value}));
            body.AddFile(name, value);
        }
    }
    FResponse.clear();
    for (int attempt = 1; attempt <= kUploadAttempts; ++attempt) {
        bool sent = false;
        try {
            sent = FHTTP->PostMultiform(url, body, FResponse);
        } catch (const std::exception& error) {
            FLastError = error.what();
        }
        if (sent) {
            DebugLog("FHTTPWrapper.Post(lURL, lMultiPartFormDataStream, lStrings) -- returns TRUE");
            result = urOK;
            return;
        }
        DebugLog("FHTTPWrapper.Post(lURL, lMultiPartFormDataStream, lStrings) -- returns FALSE");
        if (FAbortRequested.load()) {
            DebugLog("Abort received.");
            result = urAborted;
            return;
        }
        const std::vector<std::string> figures = {std::to_string(attempt), std::to_string(kUploadAttempts)};
        DebugLog(FormatText("Reuploading ATTEMPT %d/%d", figures));
        RaiseStatus(FormatText(Translate("cSUploadAttempt"), figures));
        PauseUnlessAborted(kPauseBetweenAttempts);
        result = urUploadFailed;
    }
}

void TServiceXMLParser::SetKeywordCommand(const TXMLNode& command) {
    const std::string written = command.Text();
    const std::string value = ReplaceKeywords(written);
    const std::string name = ReplaceKeywords(GetAttributeValue(command, "param", ""));
    // A VIDEO_URL written as plain text is a leftover of the catalogue author, not a found address.
    if (!(name == "VIDEO_URL" && value == written)) {
        SetKeyword(name, value);
    }
    DebugLog(FormatText("TServiceXMLParser. setkeyword %s %s", {value, name}));
    DebugLog(FormatText("%s = %s", {name, value}));
}

void TServiceXMLParser::ParseKeywordCommand(const TXMLNode& command) {
    DebugLog("TServiceXMLParser. parsekeyword");
    const std::string pattern = ReplaceKeywords(command.Text());
    DebugLog("pattern = " + pattern);
    if (const auto value = FindPattern(pattern, FResponse)) {
        const std::string name = ReplaceKeywords(GetAttributeValue(command, "param", ""));
        SetKeyword(name, *value);
        DebugLog(FormatText("%s = %s", {name, *value}));
    } else {
        DebugLog("not found");
    }
}

} // namespace quillora
