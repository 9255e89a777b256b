/*
 * Runs a website's upload script from the website catalogue on a worker thread.
 * InitFromTUploadItem must come first: it fills the keywords from the item and the saved account,
 * and collects every origin the script or a SiteAddress field names. Start then runs Execute,
 * DoTheWork and RunScript, which hands each element to RunCommand. Request commands send through
 * FHTTP and keep the answer in FResponse, FAnswerHeaders and _STATUS_, where the parse, require
 * and if commands read it. Before each request, account data may go only to collected origins, and
 * only the item's own file may be sent.
 */
#include "engine/uServiceXMLParser.h"

#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "common/uFormat.h"
#include "common/uMainThread.h"
#include "common/uProgressMailbox.h"
#include "diagnostics/uDebug.h"
#include "engine/uAnswerCheck.h"
#include "engine/uJsonAnswer.h"
#include "engine/uResumableUpload.h"
#include "engine/uScriptCondition.h"
#include "http/uHTTPWrapper.h"
#include "localization/uLanguage.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <filesystem>
#include <sys/stat.h>

namespace quillora {
namespace {

// Tries of one multipart form post. The pause between tries ends early once an abort is requested.
constexpr int kUploadAttempts = 3;
constexpr std::chrono::milliseconds kPauseBetweenAttempts{2000};

// The attribute, or the fallback, is compared in ASCII lower case, so "TRUE" and "True" count as
// true. Any other text, such as "yes" or "1", counts as false.
bool IsTrue(const TXMLNode& node, const std::string& name, const std::string& fallback) {
    return AsciiLower(GetAttributeValue(node, name, fallback)) == "true";
}

// The form beside the script says whether the website needs an account.
bool IsLoginRequired(const TXMLNode& uploader) {
    // A null uploader gives false without looking at its parent. A missing LoginRequired attribute
    // falls back to "false".
    return uploader && IsTrue(FindChildNode(uploader.Parent(), "FormBuilder"), "LoginRequired", "false");
}

// The origins of the web addresses written in a text. An address whose host is made of keywords names
// no host here.
void CollectOrigins(const std::string& text, std::vector<std::string>& origins) {
    const std::string lowered = AsciiLower(text);
    // Every "http" is tried, even inside a longer word. The next search starts one character past
    // the last, so each place is looked at once.
    for (std::size_t at = lowered.find("http"); at != std::string::npos; at = lowered.find("http", at + 1)) {
        if (lowered.compare(at, 7, "http://") != 0 && lowered.compare(at, 8, "https://") != 0) {
            continue;
        }
        const std::size_t end = text.find_first_of(" \t\r\n\"'<>", at);
        const std::string address = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Both accepted prefixes contain "//", so the host starts right after it.
        const std::size_t hostStart = address.find("//") + 2;
        const std::size_t hostEnd = address.find_first_of("/?#", hostStart);
        if (address.find('%', hostStart) < hostEnd) {
            continue;
        }
        // OriginOf decides what the origin is; an address it does not accept adds nothing.
        if (const auto origin = OriginOf(address)) {
            origins.push_back(origin->Text());
        }
    }
}

// The origins of the addresses the user typed into the fields that the form marks as the website's
// address ("SiteAddress"): a self-hosted website is where its user says it is.
void CollectSiteAddressOrigins(const TXMLNode& uploader, const TUploadItem& item,
                               std::vector<std::string>& origins) {
    // No FormBuilder beside the script means no address typed by the user is allowed.
    const TXMLNode form = FindChildNode(uploader.Parent(), "FormBuilder");
    if (!form) {
        return;
    }
    for (const auto& field : form.ChildElements()) {
        // Only CustomField elements (any letter case) with SiteAddress="true" are considered.
        if (AsciiLower(field.Name()) != "customfield" || !IsTrue(field, "SiteAddress", "false")) {
            continue;
        }
        const std::string name = field.Attribute("Name").value_or("");
        // Every custom field of the item with that name contributes, so a name given twice adds
        // the origins of both values. A form field without a Name matches nothing.
        for (const auto& value : item.CustomFields) {
            if (!name.empty() && value.Name == name) {
                CollectOrigins(value.Value, origins);
            }
        }
    }
}

// The origins of every address written in the script's texts and attribute values.
void CollectScriptOrigins(const TXMLNode& node, std::vector<std::string>& origins) {
    // The recursion reaches every depth. Only elements, their attributes, text and CDATA are read;
    // other node kinds are skipped.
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
    // stat follows links, so a link to a regular file passes. A path stat cannot read gives false,
    // and so does an empty path, without any call.
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// Empties a page and gives its memory back before the next page arrives.
void ForgetPage(std::string& page) {
    // Swapping with an empty string gives back the capacity, which clear() would keep.
    std::string().swap(page);
}

// A log line of script values, which may be large: copied and formatted only while the log is on.
template <typename... TValues>
void LogValues(const std::string& format, const TValues&... values) {
    // Checking DebugMode first skips copying the values and formatting them when logging is off.
    if (DebugMode()) {
        DebugLog(FormatText(format, {values...}));
    }
}

// These two keywords count as account data whatever the caller passes.
bool IsAccountKeyword(const std::string& name) {
    return name == "USERNAME" || name == "PASSWORD";
}

// A whole number attribute (decimal), `fallback` when it is missing; EScriptError when it is no number
// of at least `least`.
std::int64_t NumberAttribute(const TXMLNode& node, const std::string& name, std::int64_t fallback,
                             std::int64_t least) {
    const auto attribute = FindAttributeNode(node, name);
    if (!attribute) {
        return fallback;
    }
    const std::string& text = attribute->Value;
    std::int64_t number = 0;
    // from_chars rejects blanks and a leading '+', and fails on a value outside int64. So "08"
    // gives 8, but " 8" and "+8" throw, as does a number below `least`.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < least) {
        throw EScriptError("The upload script's <" + node.Name() + "> has \"" + name + "\" = \"" + text +
                           "\", which is no whole number of at least " + std::to_string(least) +
                           ". Ask the maker of the website catalogue to correct the script.");
    }
    return number;
}

// A body that says it is JSON must be JSON: a value that breaks it is caught before anything is sent.
void CheckJsonBody(const std::string& contentType, const std::string& body) {
    // Only a content type containing "json" in any case is checked, for example application/json;
    // other bodies go out as written.
    if (AsciiLower(contentType).find("json") == std::string::npos) {
        return;
    }
    if (const std::string error = JsonError(body); !error.empty()) {
        throw EScriptError("The upload script made a JSON text that is not valid (" + error +
                           "), so nothing was sent. Ask the maker of the website catalogue to escape the "
                           "values it puts into JSON with %NAME:json%.");
    }
}

// tus sends metadata as "name base64,name base64".
std::string TusMetadataOf(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string text;
    for (const auto& [name, value] : items) {
        // A blank or a comma in a name would break the list. With no items the text stays empty,
        // which means no Upload-Metadata header. For example, ("filename", "a.mp4") gives
        // "filename " followed by the Base64 of "a.mp4".
        if (name.empty() || name.find_first_of(" ,\t\r\n") != std::string::npos) {
            throw EScriptError("The upload script names tus metadata \"" + name +
                               "\"; a name must be one word without commas. Ask the maker of the website "
                               "catalogue to correct the script.");
        }
        // A comma goes before every pair but the first.
        text += (text.empty() ? "" : ",") + name + " " + Base64Encoded(value);
    }
    return text;
}

// The file's size in bytes as text; "0" when it cannot be read.
std::string FileSizeText(const std::string& path) {
    std::error_code error;
    // The error_code overload does not throw: a missing file or a folder gives "0".
    const auto size = std::filesystem::file_size(path, error);
    return std::to_string(error ? 0 : size);
}

// The commands that only read an answer or the keywords, or end the upload. Only these run from
// afterchunk, and from any if inside it, so those steps send no request.
bool IsAnswerCommand(const std::string& name) {
    return name == "setkeyword" || name == "parsekeyword" || name == "parsejson" || name == "parseheader" ||
           name == "require" || name == "setstatus" || name == "if" || name == "fail";
}

// The comparison that an "if" makes (one of kComparisons), or none.
std::optional<TXMLAttribute> ComparisonOf(const TXMLNode& command) {
    // The first comparison in kComparisons order wins, so an if with both equals and matches
    // compares by equals.
    for (const std::string_view how : kComparisons) {
        if (auto attribute = FindAttributeNode(command, how)) {
            return attribute;
        }
    }
    return std::nullopt;
}

std::uint64_t MaxPageSize() {
    // A setting of zero or below falls back to kDefaultMaxBodySize.
    const int setting = ReadRegInteger(kSettingsKey, "MaxPageSize");
    return setting > 0 ? static_cast<std::uint64_t>(setting) : kDefaultMaxBodySize;
}

} // namespace

TServiceXMLParser::TServiceXMLParser(TMainThread& mainThread)
    : FWorker(mainThread), FHTTP(std::make_unique<THTTPWrapper>()) {}

// The worker's Shutdown is handed Abort. Every value given to RegisterSecret by this parser was
// kept in FSecrets, so each is forgotten here.
TServiceXMLParser::~TServiceXMLParser() {
    FWorker.Shutdown([this] { Abort(); });
    for (const auto& password : FSecrets) {
        ForgetSecret(password);
    }
}

// Must run before Start. It sets the keywords, the origins CheckAccountDestination allows and
// FOwnFile, which CheckOwnFile compares with. The origins are rebuilt from nothing on each call:
// those written in the script, then those the user typed into SiteAddress fields.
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
        CollectSiteAddressOrigins(FUploader.Node, item, FScriptOrigins);
    }
    FOwnFile = item.Filename;
    FResume = item.Resume;
    // The account is looked up by the website's name; its values become USERNAME and PASSWORD,
    // which always count as account data.
    const TSiteAccount account = ReadSiteAccount(item.Website);
    // An EKeywordError from any SetKeyword is kept in FRefusedItem rather than thrown, and
    // DoTheWork then refuses before sending anything. Keywords set before the failing one stay
    // set.
    try {
        SetKeyword("USERNAME", account.Username);
        SetKeyword("PASSWORD", account.Password);
        SetKeyword("TITLE", item.Title);
        SetKeyword("_FILE_", item.Filename);
        // The size is measured now, when the item is read; an unreadable file gives "0".
        SetKeyword("_FILESIZE_", FileSizeText(item.Filename));
        const std::filesystem::path file(item.Filename);
        SetKeyword("_FILENAME_", file.filename().string());
        // extension() includes the dot, so "clip.mp4" gives "mp4", and a name without an extension
        // gives an empty value.
        SetKeyword("_FILEEXT_", file.has_extension() ? file.extension().string().substr(1) : "");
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

// A non-empty password is registered as a secret and kept in FSecrets, so the destructor forgets
// it. The store marks the value as account data when the caller says so or the name is USERNAME or
// PASSWORD.
void TServiceXMLParser::SetKeyword(const std::string& name, const std::string& value, bool holdsAccount) {
    if (name == "PASSWORD" && !value.empty()) {
        RegisterSecret(value);
        FSecrets.push_back(value);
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
    // The paths are compared as exact strings, with no normalising, so the substituted path must
    // equal the item's file name as given.
    if (path != FOwnFile) {
        throw EScriptError("Refused to send the file \"" + path + "\": the upload script of \"" + FWebsite +
                           "\" may send only this upload's video file \"" + FOwnFile +
                           "\". Ask the maker of the website catalogue to correct the script.");
    }
}

std::string TServiceXMLParser::GetKeyword(const std::string& name) const {
    return FKeywords.GetKeyword(name);
}

// A null handler just stops progress reports. Otherwise each progress call of the HTTP layer is
// put into a mailbox shared by the lambda. The mailbox was built with PostToMainThread, so the
// handler's work reaches the main thread through the worker.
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

// Both flags are set before the wake-up. The empty lock block waits for a PauseUnlessAborted that
// holds the mutex between its predicate check and its wait, so the notify cannot fall in that gap.
// Then the HTTP call under way is aborted.
void TServiceXMLParser::Abort() {
    FAbortRequested.store(true);
    FTerminated.store(true);
    { std::lock_guard lock(FPauseMutex); }
    FPauseWake.notify_all();
    FHTTP->Abort();
}

void TServiceXMLParser::Execute() {
    // Only FAbortRequested is reset for each run; FTerminated stays as Abort left it.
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
        // OnStatus is copied into the task, so changing OnStatus later does not affect statuses
        // already posted.
        PostToMainThread([handler = OnStatus, status] { handler(status); });
    }
}

void TServiceXMLParser::PauseUnlessAborted(std::chrono::milliseconds pause) {
    std::unique_lock lock(FPauseMutex);
    // Returns when the pause is over, or as soon as the predicate sees a termination request after
    // Abort's notify.
    FPauseWake.wait_for(lock, pause, [this] { return TerminationRequested(); });
}

// Sets FResult as well as returning it, so the catch in DoTheWork can ignore the return value.
TUploadResult TServiceXMLParser::Refuse(const std::string& reason) {
    FLastError = reason;
    DebugLog(FLastError);
    FResult = urUploadFailed;
    return FResult;
}

TUploadResult TServiceXMLParser::DoTheWork() {
    DebugLog("TServiceXMLParser.DoTheWork");
    // The previous run's page is dropped first, so a refusal leaves no stale answer.
    ForgetPage(FResponse);
    if (!FUploader.Node) {
        // Nothing is sent for a website the catalogue has no script for.
        return Refuse("The website \"" + FWebsite + "\" has no upload script in the website catalogue.");
    }
    if (!FRefusedItem.empty()) {
        return Refuse(FRefusedItem);
    }
    // A login check sends no file, so the file is only checked for a real upload.
    if (!FVerifyLogin && ExistsButIsNoRegularFile(FOwnFile)) {
        return Refuse("The file \"" + FOwnFile +
                      "\" is not a regular file (it is a pipe, a device or a folder), so nothing was sent. "
                      "Choose the video file itself.");
    }
    // When termination is already requested, this refusal is skipped and RunScript reports
    // urAborted.
    if (FLoginRequired && GetKeyword("PASSWORD").empty() && !TerminationRequested()) {
        return Refuse("No password is saved for the website \"" + FWebsite + "\"; nothing was sent to it.");
    }
    try {
        FResult = RunScript();
    } catch (const EScriptError& error) {
        // An EScriptError overrides FResult with urUploadFailed, through Refuse.
        Refuse(error.what());
    }
    return FResult;
}

// Walks the top-level elements in order. Before each one it checks for termination, then
// IsLoginIncorrect, so a login found wrong by the previous command stops the script. In a login
// check (FVerifyLogin), commands before verifyloginstart are skipped and verifyloginend ends the
// run. Otherwise both markers reach RunCommand, which ignores them.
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
        // Progress reporting is switched off after every command, so only the command that turned
        // it on reports.
        FHTTP->SetReportProgress(false);
        if (!goOn) {
            break;
        }
    }
    // A finished upload must have found a VIDEO_URL; a login check needs none. A script that ran
    // every command but left VIDEO_URL blank ends as urNoVideoURL.
    if (result == urOK && !FVerifyLogin && IsBlank(GetKeyword("VIDEO_URL"))) {
        result = urNoVideoURL;
    }
    return result;
}

// Dispatches on the lower-cased element name. Only get, post, request, resumable and if can return
// false, which stops the script. Unknown names, such as the login markers, are ignored and return
// true. Any command may throw EScriptError, which DoTheWork turns into a failed upload.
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
    } else if (name == "request") {
        return RequestCommand(command, result);
    } else if (name == "resumable") {
        return ResumableCommand(command, result);
    } else if (name == "parsejson") {
        ParseJsonCommand(command);
    } else if (name == "parseheader") {
        ParseHeaderCommand(command);
    } else if (name == "require") {
        RequireCommand(command);
    } else if (name == "if") {
        return IfCommand(command, result, false);
    } else if (name == "fail") {
        Fail(command, "The upload script ended the upload as failed.");
    }
    return true;
}

// The condition is computed once. The name in keyword is substituted, the keyword's value is
// compared, and not="true" flips the result. The if's own child elements run when it holds,
// otherwise the children of its else. With answersOnly, every non-answer step is skipped, and
// nested ifs keep that limit because they are called directly rather than through RunCommand.
bool TServiceXMLParser::IfCommand(const TXMLNode& command, TUploadResult& result, bool answersOnly) {
    const std::string keyword = ReplaceKeywords(GetAttributeValue(command, "keyword", ""));
    const auto comparison = ComparisonOf(command);
    // Example: keyword="_STATUS_", above="199", not="true" and status 200. ConditionHolds gives
    // true, true != true gives false, and the else runs.
    const bool holds =
        ConditionHolds(comparison ? AsciiLower(comparison->Name) : "", keyword, GetKeyword(keyword),
                       comparison ? ReplaceKeywords(comparison->Value) : "") !=
        IsTrue(command, "not", "false");
    LogValues("TServiceXMLParser. if %s: %s", keyword, holds ? "yes" : "no");
    const TXMLNode otherwise = FindChildNode(command, "else");
    const std::vector<TXMLNode> steps = holds       ? command.ChildElements()
                                        : otherwise ? otherwise.ChildElements()
                                                    : std::vector<TXMLNode>();
    for (const auto& step : steps) {
        if (TerminationRequested()) {
            result = urAborted;
            return false;
        }
        if (IsLoginIncorrect()) {
            result = urLoginIncorrect;
            return false;
        }
        const std::string name = AsciiLower(step.Name());
        // An else child is the other branch, not a step, so it is skipped when the condition
        // holds.
        if (name == "else" || (answersOnly && !IsAnswerCommand(name))) {
            continue;
        }
        const bool goOn = name == "if" ? IfCommand(step, result, answersOnly) : RunCommand(step, result);
        FHTTP->SetReportProgress(false);
        if (!goOn) {
            return false;
        }
    }
    return true;
}

void TServiceXMLParser::SetStatusCommand(const TXMLNode& command) {
    DebugLog("TServiceXMLParser. setstatus");
    RaiseStatus(GetAttributeValue(command, "Status", ""));
}

bool TServiceXMLParser::GetCommand(const TXMLNode& command, TUploadResult& result) {
    FHTTP->SetReportProgress(IsTrue(command, "ProgressInit", "false"));
    // The URL is the element's text with keywords substituted.
    const TSubstitution url = FKeywords.Substitute(command.Text());
    DebugLog("TServiceXMLParser. get " + url.Text);
    // The destination check comes before ForgetPage, so a refused address leaves the previous
    // answer in FResponse.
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
    // The type defaults to urlencoded. Any type other than urlencoded or multiform sends nothing,
    // and the script goes on.
    const std::string type = AsciiLower(GetAttributeValue(command, "type", "urlencoded"));
    if (type == "urlencoded") {
        DebugLog("TServiceXMLParser. urlencoded");
        const TSubstitution url = FKeywords.Substitute(command.Text());
        const std::string query = GetAttributeValue(command, "PostQuery", "");
        const TSubstitution body = IsTrue(command, "httpencode", "true") ? FKeywords.SubstituteEncoded(query)
                                                                         : FKeywords.Substitute(query);
        // The account check covers the URL and the body together.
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
    // AddFormParts runs first, so its CheckOwnFile can refuse a file before the destination is
    // checked.
    const bool holdsAccount = AddFormParts(command, body) || url.HoldsAccount;
    CheckAccountDestination(url.Text, holdsAccount);
    ForgetPage(FResponse);
    // The form is built once and posted up to kUploadAttempts times. An exception from the post is
    // kept in FLastError and counts as a failed try.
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
        // Example: after the first failed try the figures are "1" and "3", for the log and the
        // translated status. The pause follows even after the last try.
        const std::vector<std::string> figures = {std::to_string(attempt), std::to_string(kUploadAttempts)};
        DebugLog(FormatText("Reuploading ATTEMPT %d/%d", figures));
        RaiseStatus(FormatText(Translate("cSUploadAttempt"), figures));
        PauseUnlessAborted(kPauseBetweenAttempts);
        // The last failed try leaves urUploadFailed in result.
        result = urUploadFailed;
    }
}

void TServiceXMLParser::SetKeywordCommand(const TXMLNode& command) {
    // The value is the element's text with keywords substituted. The param name is substituted
    // too, so one keyword can name another.
    const std::string written = command.Text();
    const TSubstitution substituted = FKeywords.Substitute(written);
    const std::string& value = substituted.Text;
    const std::string name = ReplaceKeywords(GetAttributeValue(command, "param", ""));
    // A VIDEO_URL written as plain text is a leftover of the catalogue author, not a found address.
    if (!(name == "VIDEO_URL" && value == written)) {
        SetLearntKeyword(command, name, value, substituted.HoldsAccount);
    }
    LogValues("TServiceXMLParser. setkeyword %s %s", value, name);
    LogValues("%s = %s", name, value);
}

void TServiceXMLParser::ParseKeywordCommand(const TXMLNode& command) {
    DebugLog("TServiceXMLParser. parsekeyword");
    // The pattern, with keywords substituted, is searched in the last kept page. When nothing is
    // found, the keyword keeps its earlier value.
    const std::string pattern = ReplaceKeywords(command.Text());
    DebugLog("pattern = " + pattern);
    if (const auto value = FindPattern(pattern, FResponse)) {
        const std::string name = ReplaceKeywords(GetAttributeValue(command, "param", ""));
        SetLearntKeyword(command, name, *value);
        LogValues("%s = %s", name, *value);
    } else {
        DebugLog("not found");
    }
}

void TServiceXMLParser::SetLearntKeyword(const TXMLNode& command, const std::string& name,
                                         const std::string& value, bool holdsAccount) {
    // secret="true" registers a non-empty value as a secret and marks it as account data, so it
    // may only be sent to a collected origin.
    const bool secret = IsTrue(command, "secret", "false");
    if (secret && !value.empty()) {
        RegisterSecret(value);
        FSecrets.push_back(value);
    }
    SetKeyword(name, value, holdsAccount || secret);
}

// Collects the header children in order. A header the HTTP layer sets itself throws, so nothing is
// sent. holdsAccount is only raised here, never cleared, so it keeps what the caller's earlier
// parts found.
std::vector<THTTPHeader> TServiceXMLParser::HeadersOf(const TXMLNode& command, bool& holdsAccount) const {
    std::vector<THTTPHeader> headers;
    for (const auto& child : command.ChildElements()) {
        if (AsciiLower(child.Name()) != "header") {
            continue;
        }
        const std::string name = GetAttributeValue(child, "name", "");
        if (IsHeaderOwnedByHTTPLayer(name)) {
            throw EScriptError("The upload script sets the header \"" + name +
                               "\", which Quillora sets itself, so nothing was sent. Ask the maker of the "
                               "website catalogue to correct the script.");
        }
        const TSubstitution value = FKeywords.Substitute(child.Text());
        holdsAccount = holdsAccount || value.HoldsAccount;
        headers.push_back({name, value.Text});
    }
    return headers;
}

// Adds prop fields and propfile files in document order and skips other children. A split
// attribute turns one prop into one field per item of ListItems, all with the same name. When
// range is given, each file is added as the part that range's two numbers give. Returns whether
// any name or value carried account data.
bool TServiceXMLParser::AddFormParts(const TXMLNode& command, TMultipartFormData& form,
                                     const std::pair<std::int64_t, std::int64_t>* range) const {
    bool holdsAccount = false;
    for (const auto& part : command.ChildElements()) {
        const std::string kind = AsciiLower(part.Name());
        if (kind != "prop" && kind != "propfile") {
            continue;
        }
        const TSubstitution name = FKeywords.Substitute(GetAttributeValue(part, "name", ""));
        const TSubstitution value = FKeywords.Substitute(part.Text());
        holdsAccount = holdsAccount || name.HoldsAccount || value.HoldsAccount;
        if (kind == "prop") {
            LogValues("TServiceXMLParser. prop %s %s", name.Text, value.Text);
            if (const auto separator = FindAttributeNode(part, "split")) {
                for (const std::string& item : ListItems(value.Text, separator->Value)) {
                    form.AddFormField(name.Text, item);
                }
            } else {
                form.AddFormField(name.Text, value.Text);
            }
            continue;
        }
        LogValues("TServiceXMLParser. propfile %s %s", name.Text, value.Text);
        // Every file part must be this upload's own file.
        CheckOwnFile(value.Text);
        if (range != nullptr) {
            form.AddFileRange(name.Text, value.Text, range->first, range->second);
        } else {
            form.AddFile(name.Text, value.Text);
        }
    }
    return holdsAccount;
}

// Picks one kind of body: a body child first, then a file child, then form parts. With none of
// them the request keeps no body. The form belongs to the caller, so request.Form points at
// something that outlives this call.
void TServiceXMLParser::AddBody(const TXMLNode& command, THTTPRequest& request, TMultipartFormData& form,
                                bool& holdsAccount) const {
    const TXMLNode text = FindChildNode(command, "body");
    const TXMLNode file = FindChildNode(command, "file");
    if (text && text != command) {
        const TSubstitution body = FKeywords.Substitute(text.Text());
        // Without a type attribute the text goes out as UTF-8 plain text.
        request.ContentType = GetAttributeValue(text, "type", "text/plain; charset=utf-8");
        CheckJsonBody(request.ContentType, body.Text);
        request.BodyKind = THTTPRequest::TBody::Text;
        request.Text = body.Text;
        holdsAccount = holdsAccount || body.HoldsAccount;
    } else if (file && file != command) {
        const TSubstitution path = FKeywords.Substitute(file.Text());
        CheckOwnFile(path.Text);
        request.BodyKind = THTTPRequest::TBody::FileRange;
        request.FilePath = path.Text;
        // offset must be 0 or more and defaults to 0. length defaults to -1 and may be -1, but
        // nothing lower.
        request.Offset = NumberAttribute(file, "offset", 0, 0);
        request.Length = NumberAttribute(file, "length", -1, -1);
        request.ContentType = GetAttributeValue(file, "type", ContentTypeForFileName(path.Text));
    } else if (FindChildNode(command, "prop") || FindChildNode(command, "propfile")) {
        holdsAccount = AddFormParts(command, form) || holdsAccount;
        request.BodyKind = THTTPRequest::TBody::Form;
        request.Form = &form;
    }
}

THTTPResponse TServiceXMLParser::Send(const THTTPRequest& request, bool holdsAccount) {
    // Every request of request and resumable goes through here, each chunk included, so the
    // destination check sees each one.
    CheckAccountDestination(request.URL, holdsAccount);
    // A request with a known ProgressTotal turns progress reporting on; the command loops turn it
    // off again.
    if (request.ProgressTotal > 0) {
        FHTTP->SetReportProgress(true);
    }
    LogValues("TServiceXMLParser. %s %s", request.Method, request.URL);
    THTTPResponse answer = FHTTP->Exchange(request);
    LogValues("TServiceXMLParser. %s", answer.StatusLine);
    return answer;
}

// Takes the answer by value, so its body and headers can be moved into the fields that
// parsekeyword, parsejson and parseheader read. _STATUS_ gets the status as decimal text, for
// example "201".
void TServiceXMLParser::KeepAnswer(THTTPResponse answer) {
    FResponse = std::move(answer.Body);
    FAnswerHeaders = std::move(answer.Headers);
    SetKeyword("_STATUS_", std::to_string(answer.Status));
}

bool TServiceXMLParser::RequestCommand(const TXMLNode& command, TUploadResult& result) {
    // The method is upper-cased, so method="post" sends POST.
    std::string method = GetAttributeValue(command, "method", "GET");
    std::transform(method.begin(), method.end(), method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The expect list is parsed before anything else, so a bad list is refused without sending.
    const auto expected = TExpectedStatuses::Parse(GetAttributeValue(command, "expect", ""));
    if (!expected) {
        throw EScriptError(
            "The upload script expects the statuses \"" + GetAttributeValue(command, "expect", "") +
            "\", which are no HTTP statuses. Ask the maker of the website catalogue to correct "
            "the script.");
    }
    const TSubstitution url = FKeywords.Substitute(GetAttributeValue(command, "url", ""));
    THTTPRequest request;
    request.Method = method;
    request.URL = url.Text;
    // Only GET and HEAD follow redirects.
    request.FollowRedirects = method == "GET" || method == "HEAD";
    bool holdsAccount = url.HoldsAccount;
    request.Headers = HeadersOf(command, holdsAccount);
    TMultipartFormData form;
    AddBody(command, request, form, holdsAccount);
    ForgetPage(FResponse);
    FHTTP->SetReportProgress(IsTrue(command, "ProgressInit", "false"));
    THTTPResponse answer;
    try {
        answer = Send(request, holdsAccount);
    } catch (const EHTTPError& error) {
        // An HTTP failure after an abort ends the script as urAborted. Any other HTTP failure
        // becomes an EScriptError with the address from AddressForMessages.
        if (FAbortRequested.load()) {
            result = urAborted;
            return false;
        }
        throw EScriptError("The request " + method + " " + AddressForMessages(request.URL) +
                           " failed: " + error.what() + ".");
    }
    const bool accepted = expected->Accepts(answer.Status);
    // The message is built before KeepAnswer moves the answer away, and the answer is kept even
    // when it is not accepted.
    const std::string failure = accepted ? std::string() : UnexpectedAnswerText(method, request.URL, answer);
    KeepAnswer(std::move(answer));
    if (!accepted) {
        throw EScriptError(failure);
    }
    return true;
}

// Builds the settings of one TResumableUpload from the attributes and children, then runs it from
// FResume, the point saved for this item. chunksize and attempts must each be at least 1.
bool TServiceXMLParser::ResumableCommand(const TXMLNode& command, TUploadResult& result) {
    const std::string protocolName = GetAttributeValue(command, "protocol", "");
    const auto protocol = ChunkProtocolNamed(protocolName);
    if (!protocol) {
        throw EScriptError("The upload script asks for an upload in chunks by \"" + protocolName +
                           "\", which Quillora does not know (tus, google or chunked). Ask the maker of the "
                           "website catalogue to correct the script.");
    }
    TResumableUpload::TSettings settings;
    settings.Protocol = *protocol;
    settings.File = FOwnFile;
    settings.FileType = GetAttributeValue(command, "type", ContentTypeForFileName(FOwnFile));
    // For example, chunksize="1048576" gives 1 MiB chunks; without it, chunks are 8 << 20 =
    // 8388608 bytes.
    settings.ChunkSize = NumberAttribute(command, "chunksize", kDefaultChunkSize, 1);
    settings.Attempts = static_cast<int>(NumberAttribute(command, "attempts", kDefaultChunkAttempts, 1));
    settings.OffsetPath = GetAttributeValue(command, "offsetpath", "");
    const TSubstitution url = FKeywords.Substitute(GetAttributeValue(command, "url", ""));
    settings.CreateURL = url.Text;
    bool holdsAccount = url.HoldsAccount;
    settings.Headers = HeadersOf(command, holdsAccount);
    // A body child becomes the metadata body of the create request. Its content type defaults to
    // application/json, so it is checked as JSON.
    if (const TXMLNode body = FindChildNode(command, "body"); body && body != command) {
        const TSubstitution metadata = FKeywords.Substitute(body.Text());
        settings.MetadataType = GetAttributeValue(body, "type", "application/json");
        CheckJsonBody(settings.MetadataType, metadata.Text);
        settings.MetadataBody = metadata.Text;
        holdsAccount = holdsAccount || metadata.HoldsAccount;
    }
    std::vector<std::pair<std::string, std::string>> metadata;
    // Each metadata child becomes one tus pair, in document order; an unnamed one throws in
    // TusMetadataOf.
    for (const auto& child : command.ChildElements()) {
        if (AsciiLower(child.Name()) == "metadata") {
            const TSubstitution value = FKeywords.Substitute(child.Text());
            holdsAccount = holdsAccount || value.HoldsAccount;
            metadata.emplace_back(GetAttributeValue(child, "name", ""), value.Text);
        }
    }
    settings.TusMetadata = TusMetadataOf(metadata);

    // The request of one chunk is made anew from the script, so that it reads the keywords the answer
    // to the chunk before set.
    TMultipartFormData chunkForm;
    // Set again by ChunkRequest for each chunk. Send uses it for a request with a form, and the
    // upload's holdsAccount for any other request.
    bool chunkHoldsAccount = false;
    TResumableUpload::TCallbacks callbacks;
    // The callbacks capture locals by reference. That works because the upload runs and ends
    // within this function.
    callbacks.Send = [&](const THTTPRequest& request) {
        return Send(request, request.Form != nullptr ? chunkHoldsAccount : holdsAccount);
    };
    callbacks.Pause = [this](std::chrono::milliseconds pause) { PauseUnlessAborted(pause); };
    callbacks.Aborted = [this] { return TerminationRequested(); };
    callbacks.Status = [this](const std::string& status) { RaiseStatus(status); };
    callbacks.ResumePointChanged = [this](const TResumePoint& point) { ResumePointChanged(point); };
    // _OFFSET_ and _CHUNKSIZE_ are set before the URL, headers and parts are substituted again.
    // For example, offset 16777216 and length 8388608 appear wherever the script writes those
    // keywords. chunkForm is replaced on each call and the request points at it, so a request
    // holds only until the next ChunkRequest.
    callbacks.ChunkRequest = [&](std::int64_t offset, std::int64_t length) {
        SetKeyword("_OFFSET_", std::to_string(offset));
        SetKeyword("_CHUNKSIZE_", std::to_string(length));
        const TSubstitution chunkURL = FKeywords.Substitute(GetAttributeValue(command, "url", ""));
        chunkHoldsAccount = chunkURL.HoldsAccount;
        THTTPRequest request;
        request.Method = "POST";
        request.URL = chunkURL.Text;
        request.Headers = HeadersOf(command, chunkHoldsAccount);
        chunkForm = TMultipartFormData();
        const std::pair<std::int64_t, std::int64_t> range{offset, length};
        chunkHoldsAccount = AddFormParts(command, chunkForm, &range) || chunkHoldsAccount;
        request.BodyKind = THTTPRequest::TBody::Form;
        request.Form = &chunkForm;
        return request;
    };
    // Each chunk's answer becomes the page, and only the answer commands of afterchunk run. So
    // keywords they set are read by the next ChunkRequest, and other commands there are ignored.
    callbacks.ChunkAnswered = [&](const THTTPResponse& answer) {
        KeepAnswer(answer);
        if (const TXMLNode after = FindChildNode(command, "afterchunk"); after && after != command) {
            for (const auto& step : after.ChildElements()) {
                RunAnswerCommand(step);
            }
        }
    };

    LogValues("TServiceXMLParser. resumable %s %s", ChunkProtocolName(*protocol), settings.CreateURL);
    ForgetPage(FResponse);
    TResumableUpload upload(std::move(settings), std::move(callbacks));
    try {
        // Run's final answer becomes the page and _STATUS_ for the commands after resumable. An
        // EScriptError from Run passes through to DoTheWork.
        KeepAnswer(upload.Run(FResume));
    } catch (const EHTTPError& error) {
        if (FAbortRequested.load()) {
            result = urAborted;
            return false;
        }
        throw EScriptError("The upload to " + AddressForMessages(url.Text) + " failed: " + error.what() +
                           ".");
    }
    return true;
}

// The point is kept, so a later resumable in this run starts from it. The session becomes
// _UPLOAD_URL_, and a copy goes to OnResumePoint on the main thread. An empty point, meaning the
// file is complete, leaves _UPLOAD_URL_ as it was.
void TServiceXMLParser::ResumePointChanged(const TResumePoint& point) {
    FResume = point;
    if (!point.Empty()) {
        SetKeyword("_UPLOAD_URL_", point.Session);
    }
    if (OnResumePoint) {
        PostToMainThread([handler = OnResumePoint, point] { handler(point); });
    }
}

bool TServiceXMLParser::RunAnswerCommand(const TXMLNode& command) {
    const std::string name = AsciiLower(command.Name());
    // Returns false without running anything for a command that is not an answer command.
    if (!IsAnswerCommand(name)) {
        return false;
    }
    // The result these commands set is not used; they end the upload by throwing.
    TUploadResult unused = urOK;
    return name == "if" ? IfCommand(command, unused, true) : RunCommand(command, unused);
}

void TServiceXMLParser::ParseJsonCommand(const TXMLNode& command) {
    // path and param are substituted first. A path the answer lacks leaves the keyword as it was.
    const std::string path = ReplaceKeywords(GetAttributeValue(command, "path", ""));
    const std::string name = ReplaceKeywords(GetAttributeValue(command, "param", ""));
    if (const auto value = FindJsonValue(FResponse, path)) {
        SetLearntKeyword(command, name, *value);
        LogValues("%s = %s", name, *value);
    } else {
        LogValues("TServiceXMLParser. parsejson %s not found", path);
    }
}

void TServiceXMLParser::ParseHeaderCommand(const TXMLNode& command) {
    const std::string header = GetAttributeValue(command, "name", "");
    const std::string name = ReplaceKeywords(GetAttributeValue(command, "param", ""));
    // The search runs from the last header back, so the later value wins when a name repeats.
    // Names compare in ASCII without case, so "location" finds "Location". The header name is not
    // substituted.
    const auto found =
        std::find_if(FAnswerHeaders.rbegin(), FAnswerHeaders.rend(),
                     [&](const THTTPHeader& each) { return SameTextAscii(each.Name, header); });
    if (found != FAnswerHeaders.rend()) {
        SetLearntKeyword(command, name, found->Value);
        LogValues("%s = %s", name, found->Value);
    } else {
        LogValues("TServiceXMLParser. parseheader %s not found", header);
    }
}

void TServiceXMLParser::RequireCommand(const TXMLNode& command) const {
    const std::string name = ReplaceKeywords(GetAttributeValue(command, "keyword", ""));
    const std::string value = GetKeyword(name);
    const auto equals = FindAttributeNode(command, "equals");
    // With equals, the keyword must equal the substituted text exactly; without it, the keyword
    // must not be blank.
    if (equals ? value == ReplaceKeywords(equals->Value) : !IsBlank(value)) {
        return;
    }
    Fail(command, "The website's answer did not give " + name + ".");
}

void TServiceXMLParser::Fail(const TXMLNode& command, const std::string& fallback) const {
    // The element's text, with keywords substituted and trimmed, is the message; blank text uses
    // the fallback. The message goes through RedactSecrets before it is thrown.
    const std::string message = TrimBlank(ReplaceKeywords(command.Text()));
    throw EScriptError(RedactSecrets(message.empty() ? fallback : message));
}

} // namespace quillora
