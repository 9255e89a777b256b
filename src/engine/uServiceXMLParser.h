#pragma once

#include "catalogue/uCatalogueNode.h"
#include "common/uWorkerThread.h"
#include "engine/uKeywords.h"
#include "engine/uTypes.h"
#include "http/uHTTPWrapper.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillora {

class TMainThread;
class TMultipartFormData;

// Runs one website's upload script for one item on a thread of its own. The creator configures it,
// starts it, may abort it, and reads the outcome once it has finished; status texts and progress are
// handed over to the creator's main thread in the order raised, and never after the worker is freed.
class TServiceXMLParser {
public:
    using TStatusHandler = std::function<void(const std::string& status)>;
    using TProgressHandler = std::function<void(std::int64_t done, std::int64_t total)>;
    using TFinishedHandler = std::function<void()>;
    using TResumePointHandler = std::function<void(const TResumePoint& point)>;

    explicit TServiceXMLParser(TMainThread& mainThread);
    // Aborts a worker that is still running and waits for its thread.
    ~TServiceXMLParser();
    TServiceXMLParser(const TServiceXMLParser&) = delete;
    TServiceXMLParser& operator=(const TServiceXMLParser&) = delete;

    // Takes the website's script (its "Uploader" element, whose "FormBuilder" sibling says whether
    // the website needs an account) and turns the item's texts and the website's stored account into
    // keywords. The worker keeps no reference to the item. Pages its script reads may be as large as
    // the "MaxPageSize" setting says (bytes; 64 MiB when 0 or unset). A request that carries the
    // account goes only to the addresses the script itself names (scheme, host and port), and a file
    // part sends only the item's own file.
    void InitFromTUploadItem(const TUploadItem& item, TCatalogueNode uploader);

    // Settings before the start; the handlers run on the main thread.
    bool FVerifyLogin = false;
    TStatusHandler OnStatus;
    TFinishedHandler OnFinished;
    // An upload in chunks has a new session or offset, or is complete (an empty point).
    TResumePointHandler OnResumePoint;
    void SetProgressHandler(TProgressHandler handler);

    void Start();
    // From the main thread at any time, also before the start: the run ends with urAborted at the next
    // command, and a request in progress is broken off at once.
    void Abort();

    bool Running() const { return FWorker.Running(); }
    // True once the thread's work is over, however quickly that happened.
    bool Finished() const { return FWorker.Finished(); }

    // After the end.
    TUploadResult Result() const { return FResult; }
    const std::string& LastError() const { return FLastError; }
    // Where the item's upload in chunks stands: the item's own point until the script's upload in
    // chunks changes it.
    const TResumePoint& ResumePoint() const { return FResume; }

    void SetKeyword(const std::string& name, const std::string& value);
    std::string GetKeyword(const std::string& name) const;
    std::string ReplaceKeywords(const std::string& text) const { return FKeywords.ReplaceKeywords(text); }
    std::string ReplaceKeywordsEncoded(const std::string& text) const {
        return FKeywords.ReplaceKeywordsEncoded(text);
    }
    bool IsLoginIncorrect() const { return !GetKeyword("LOGIN_INCORRECT").empty(); }

    // Runs the script on the calling thread and keeps the result. Nothing is sent for a website whose
    // form requires a login while the PASSWORD keyword is empty, nor for an item whose file is no
    // regular file; a substitution that grows too large, keywords over their limit, the account sent
    // to an address the script does not name and a file part naming another file end the script. All
    // of these end with urUploadFailed and the reason in LastError.
    TUploadResult DoTheWork();

private:
    void Execute();
    void PostToMainThread(std::function<void()> task);
    void RaiseStatus(const std::string& status);
    bool TerminationRequested() const { return FTerminated.load(); }
    // Sleeps, but returns at once when the worker is aborted.
    void PauseUnlessAborted(std::chrono::milliseconds pause);

    TUploadResult RunScript();
    // Ends the run with urUploadFailed and the reason in LastError.
    TUploadResult Refuse(const std::string& reason);

    // Commands; each returns false when the script must stop.
    bool RunCommand(const TXMLNode& command, TUploadResult& result);
    void SetStatusCommand(const TXMLNode& command);
    bool GetCommand(const TXMLNode& command, TUploadResult& result);
    bool PostCommand(const TXMLNode& command, TUploadResult& result);
    void PostMultiformCommand(const TXMLNode& command, TUploadResult& result);
    void SetKeywordCommand(const TXMLNode& command);
    void ParseKeywordCommand(const TXMLNode& command);
    bool RequestCommand(const TXMLNode& command, TUploadResult& result);
    bool ResumableCommand(const TXMLNode& command, TUploadResult& result);
    void ParseJsonCommand(const TXMLNode& command);
    void ParseHeaderCommand(const TXMLNode& command);
    void RequireCommand(const TXMLNode& command) const;
    // Runs the commands inside when its condition holds, else those of its "else"; inside an upload in
    // chunks only the commands that read an answer.
    bool IfCommand(const TXMLNode& command, TUploadResult& result, bool answersOnly);
    // Ends the script as failed with the command's text, or `fallback` when it has none.
    [[noreturn]] void Fail(const TXMLNode& command, const std::string& fallback) const;
    // The commands that read an answer: all that may follow each chunk of an upload in chunks.
    bool RunAnswerCommand(const TXMLNode& command);

    void SetKeyword(const std::string& name, const std::string& value, bool holdsAccount);
    // A value read from an answer; one marked secret is masked in the debug log and goes only where the
    // account may go.
    void SetLearntKeyword(const TXMLNode& command, const std::string& name, const std::string& value,
                          bool holdsAccount = false);
    // The command's "header" children, substituted.
    std::vector<THTTPHeader> HeadersOf(const TXMLNode& command, bool& holdsAccount) const;
    // The command's "prop" and "propfile" children; a file part sends `range` of the file when given.
    bool AddFormParts(const TXMLNode& command, TMultipartFormData& form,
                      const std::pair<std::int64_t, std::int64_t>* range = nullptr) const;
    // The request's body from the command's "body", "file" or form children.
    void AddBody(const TXMLNode& command, THTTPRequest& request, TMultipartFormData& form,
                 bool& holdsAccount) const;
    THTTPResponse Send(const THTTPRequest& request, bool holdsAccount);
    // The answer becomes what the next commands read.
    void KeepAnswer(THTTPResponse answer);
    void ResumePointChanged(const TResumePoint& point);
    // EScriptError unless the request goes to an address the script names or carries no account.
    void CheckAccountDestination(const std::string& url, bool holdsAccount) const;
    // EScriptError unless the path is the item's own file.
    void CheckOwnFile(const std::string& path) const;

    TWorkerThread FWorker;
    TCatalogueNode FUploader;
    std::string FWebsite;
    bool FLoginRequired = false;             // the website's form says "LoginRequired"
    std::vector<std::string> FScriptOrigins; // of the addresses written in the script (TWebOrigin::Text)
    std::string FOwnFile;                    // the item's file, the only one a file part may send
    std::string FRefusedItem;                // why the item's texts could not become keywords
    TKeywordList FKeywords;
    std::vector<std::string> FSecrets; // registered as debug log secrets for the worker's lifetime
    std::unique_ptr<THTTPWrapper> FHTTP;
    std::string FResponse;                   // the last page
    std::vector<THTTPHeader> FAnswerHeaders; // of the last answer of a request or an upload in chunks
    TResumePoint FResume;
    TUploadResult FResult = urNone;
    std::string FLastError;

    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FAbortRequested{false};
    std::mutex FPauseMutex;
    std::condition_variable FPauseWake;
};

} // namespace quillora
