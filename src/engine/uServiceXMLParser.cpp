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

#include <algorithm>
#include <exception>
#include <sys/stat.h>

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

// The origins of the web addresses written in a text. An address whose host is made of keywords names
// no host here.
void CollectOrigins(const std::string& text, std::vector<std::string>& origins) {
    const std::string lowered = AsciiLower(text);
    for (std::size_t at = lowered.find("http"); at != std::string::npos; at = lowered.find("http", at + 1)) {
        if (lowered.compare(at, 7, "http://") != 0 && lowered.compare(at, 8, "https://") != 0) {
            continue;
        }
        const std::size_t end = text.find_first_of(" \t\r\n\"'<>", at);
        const std::string address = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::size_t hostStart = address.find("//") + 2;
        const std::size_t hostEnd = address.find_first_of("/?#", hostStart);
        if (address.find('%', hostStart) < hostEnd) {
            continue;
        }
        if (const auto origin = OriginOf(address)) {
            origins.push_back(origin->Text());
        }
    }
}

// The origins of every address written in the script's texts and attribute values.
void CollectScriptOrigins(const TXMLNode& node, std::vector<std::string>& origins) {
    for (const auto& child : node.Children()) {
        if (child.IsElement()) {
            for (const auto& attribute : child.Attributes()) {
                CollectOrigins(attribute.Value, origins);
            }
            CollectScriptOrigins(child, origins);
        } else if (child.Type() == TXMLNodeType::Text || child.Type() == TXMLNodeType::CData) {
            CollectOrigins(child.Text(), origins);
        }
    }
}

// A pipe or a device would block the upload or send without end; a missing file is left to the
// request, which names it.
bool ExistsButIsNoRegularFile(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// Empties a page and gives its memory back before the next page arrives.
void ForgetPage(std::string& page) {
    std::string().swap(page);
}

// A log line of script values, which may be large: copied and formatted only while the log is on.
template <typename... TValues>
void LogValues(const std::string& format, const TValues&... values) {
    if (DebugMode()) {
        DebugLog(FormatText(format, {values...}));
    }
}

bool IsAccountKeyword(const std::string& name) {
    return name == "USERNAME" || name == "PASSWORD";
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
    FScriptOrigins.clear();
    if (FUploader.Node) {
        DebugLog("FXMLNode.NodeName = " + FUploader.Node.Name());
        CollectScriptOrigins(FUploader.Node, FScriptOrigins);
    }
    FOwnFile = item.Filename;
    const TSiteAccount account = ReadSiteAccount(item.Website);
    try {
        SetKeyword("USERNAME", account.Username);
        SetKeyword("PASSWORD", account.Password);
        SetKeyword("TITLE", item.Title);
        SetKeyword("_FILE_", item.Filename);
        SetKeyword("DESCRIPTION", item.Description);
        SetKeyword("KEYWORDS", item.Tags);
        SetKeyword("CATEGORIES", item.Category);
        SetKeyword("LANGUAGE", item.Language);
        for (const auto& field : item.CustomFields) {
            // A field without a name (from a hand-edited batch file) would turn every "%%" of the
            // script into its value.
            if (!field.Name.empty()) {
                SetKeyword(field.Name, field.Value);
            }
        }
    } catch (const EKeywordError& error) {
        FRefusedItem = error.what();
    }
}

void TServiceXMLParser::SetKeyword(const std::string& name, const std::string& value) {
    SetKeyword(name, value, false);
}

void TServiceXMLParser::SetKeyword(const std::string& name, const std::string& value, bool holdsAccount) {
    if (name == "PASSWORD" && !value.empty()) {
        RegisterSecret(value);
        FPasswords.push_back(value);
    }
    FKeywords.SetKeyword(name, value, holdsAccount || IsAccountKeyword(name));
}

void TServiceXMLParser::CheckAccountDestination(const std::string& url, bool holdsAccount) const {
    if (!holdsAccount) {
        return;
    }
    const auto origin = OriginOf(url);
    if (origin &&
        std::find(FScriptOrigins.begin(), FScriptOrigins.end(), origin->Text()) != FScriptOrigins.end()) {
        return;
    }
    const std::string where = origin ? RedactSecrets(origin->Text()) : "an address that is no web address";
    throw EScriptError("Refused to send your account for \"" + FWebsite + "\" to " + where +
                       ": the website's upload script does not name that address, so nothing was sent there. "
                       "Ask the maker of the website catalogue to correct the script.");
}

void TServiceXMLParser::CheckOwnFile(const std::string& path) const {
    if (path != FOwnFile) {
        throw EScriptError("Refused to send the file \"" + path + "\": the upload script of \"" + FWebsite +
                           "\" may send only this upload's video file \"" + FOwnFile +
                           "\". Ask the maker of the website catalogue to correct the script.");
    }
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

TUploadResult TServiceXMLParser::Refuse(const std::string& reason) {
    FLastError = reason;
    DebugLog(FLastError);
    FResult = urUploadFailed;
    return FResult;
}

TUploadResult TServiceXMLParser::DoTheWork() {
    DebugLog("TServiceXMLParser.DoTheWork");
    ForgetPage(FResponse);
    if (!FUploader.Node) {
        // Nothing is sent for a website the catalogue has no script for.
        return Refuse("The website \"" + FWebsite + "\" has no upload script in the website catalogue.");
    }
    if (!FRefusedItem.empty()) {
        return Refuse(FRefusedItem);
    }
    if (!FVerifyLogin && ExistsButIsNoRegularFile(FOwnFile)) {
        return Refuse("The file \"" + FOwnFile +
                      "\" is not a regular file (it is a pipe, a device or a folder), so nothing was sent. "
                      "Choose the video file itself.");
    }
    if (FLoginRequired && GetKeyword("PASSWORD").empty() && !TerminationRequested()) {
        return Refuse("No password is saved for the website \"" + FWebsite + "\"; nothing was sent to it.");
    }
    try {
        FResult = RunScript();
    } catch (const EScriptError& error) {
        Refuse(error.what());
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
    const TSubstitution url = FKeywords.Substitute(command.Text());
    DebugLog("TServiceXMLParser. get " + url.Text);
    CheckAccountDestination(url.Text, url.HoldsAccount);
    ForgetPage(FResponse);
    if (!FHTTP->Get(url.Text, true, FResponse)) {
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
        const TSubstitution url = FKeywords.Substitute(command.Text());
        const std::string query = GetAttributeValue(command, "PostQuery", "");
        const TSubstitution body = IsTrue(command, "httpencode", "true") ? FKeywords.SubstituteEncoded(query)
                                                                         : FKeywords.Substitute(query);
        CheckAccountDestination(url.Text, url.HoldsAccount || body.HoldsAccount);
        ForgetPage(FResponse);
        if (!FHTTP->PostURLEncoded(url.Text, body.Text, FResponse)) {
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
    const TSubstitution url = FKeywords.Substitute(GetAttributeValue(command, "URL", ""));
    bool holdsAccount = url.HoldsAccount;
    for (const auto& part : command.ChildElements()) {
        const std::string kind = AsciiLower(part.Name());
        const TSubstitution name = FKeywords.Substitute(GetAttributeValue(part, "name", ""));
        const TSubstitution value = FKeywords.Substitute(part.Text());
        if (kind == "prop") {
            LogValues("TServiceXMLParser. prop %s %s", name.Text, value.Text);
            body.AddFormField(name.Text, value.Text);
            holdsAccount = holdsAccount || name.HoldsAccount || value.HoldsAccount;
        } else if (kind == "propfile") {
            LogValues("TServiceXMLParser. propfile %s %s", name.Text, value.Text);
            CheckOwnFile(value.Text);
            body.AddFile(name.Text, value.Text);
            holdsAccount = holdsAccount || name.HoldsAccount || value.HoldsAccount;
        }
    }
    CheckAccountDestination(url.Text, holdsAccount);
    ForgetPage(FResponse);
    for (int attempt = 1; attempt <= kUploadAttempts; ++attempt) {
        bool sent = false;
        try {
            sent = FHTTP->PostMultiform(url.Text, body, FResponse);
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
    const TSubstitution substituted = FKeywords.Substitute(written);
    const std::string& value = substituted.Text;
    const std::string name = ReplaceKeywords(GetAttributeValue(command, "param", ""));
    // A VIDEO_URL written as plain text is a leftover of the catalogue author, not a found address.
    if (!(name == "VIDEO_URL" && value == written)) {
        SetKeyword(name, value, substituted.HoldsAccount);
    }
    LogValues("TServiceXMLParser. setkeyword %s %s", value, name);
    LogValues("%s = %s", name, value);
}

void TServiceXMLParser::ParseKeywordCommand(const TXMLNode& command) {
    DebugLog("TServiceXMLParser. parsekeyword");
    const std::string pattern = ReplaceKeywords(command.Text());
    DebugLog("pattern = " + pattern);
    if (const auto value = FindPattern(pattern, FResponse)) {
        const std::string name = ReplaceKeywords(GetAttributeValue(command, "param", ""));
        SetKeyword(name, *value);
        LogValues("%s = %s", name, *value);
    } else {
        DebugLog("not found");
    }
}

} // namespace quillora
