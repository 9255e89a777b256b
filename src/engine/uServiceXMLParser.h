#pragma once

#include "catalogue/uCatalogueNode.h"
#include "common/uWorkerThread.h"
#include "engine/uKeywords.h"
#include "engine/uTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillora {

class THTTPWrapper;
class TMainThread;

// Runs one website's upload script for one item on a thread of its own. The creator configures it,
// starts it, may abort it, and reads the outcome once it has finished; status texts and progress are
// handed over to the creator's main thread in the order raised, and never after the worker is freed.
class TServiceXMLParser {
public:
    using TStatusHandler = std::function<void(const std::string& status)>;
    using TProgressHandler = std::function<void(std::int64_t done, std::int64_t total)>;
    using TFinishedHandler = std::function<void()>;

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

    void SetKeyword(const std::string& name, const std::string& value, bool holdsAccount);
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
    std::vector<std::string> FPasswords; // registered as debug log secrets for the worker's lifetime
    std::unique_ptr<THTTPWrapper> FHTTP;
    std::string FResponse; // the last page
    TUploadResult FResult = urNone;
    std::string FLastError;

    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FAbortRequested{false};
    std::mutex FPauseMutex;
    std::condition_variable FPauseWake;
};

} // namespace quillora
