/*
 * Sends one file to a website in parts, using the tus protocol, the Google-style resumable
 * protocol or script-built "chunked" requests, and resumes from a stored point when it can. Run
 * reads the file's size and stamp and checks the stored point against them. For tus and Google it
 * then asks the server what it holds, and either finishes, continues from that offset or creates a
 * new session before SendChunks sends the parts. SendChunks builds each part's request, turns the
 * answer into an outcome (next offset, retry or complete), and retries failed parts with growing
 * pauses; for tus and Google it also asks the server how much it kept. FPoint, FOffset and
 * FFileSize are shared by all of these, and every change to the resume point is reported through
 * ResumePointChanged so that a later run can continue from it.
 */
#include "engine/uResumableUpload.h"

#include "common/uFileUtils.h"
#include "common/uFormat.h"
#include "diagnostics/uDebug.h"
#include "engine/uAnswerCheck.h"
#include "engine/uJsonAnswer.h"
#include "engine/uKeywords.h"
#include "localization/uLanguage.h"

#include <algorithm>
#include <charconv>
#include <sys/stat.h>

namespace quillora {
namespace {

// Pauses between tries start at this value and double with each failure, up to kLongestPause (see
// PauseAfter).
constexpr std::chrono::milliseconds kFirstPause{1000};
constexpr std::chrono::milliseconds kLongestPause{30000};
// Sent as the Tus-Resumable header on every tus request built by RequestOf.
const std::string kTusVersion = "1.0.0";

// Accepts only a whole non-negative decimal. "12" gives 12, while "12a", "", "-3" or a number too
// large for int64 give nullopt, because from_chars must succeed and consume every byte.
std::optional<std::int64_t> NumberOf(std::string_view text) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 0) {
        return std::nullopt;
    }
    return number;
}

// The first byte after a Range answer "bytes=0-N": N + 1; 0 without the header. An upload with nothing
// stored may say "bytes=0--1".
std::optional<std::int64_t> NextByteOfRange(const THTTPResponse& answer) {
    const auto range = answer.Header("Range");
    if (!range) {
        return 0;
    }
    const std::string_view text(*range);
    // The first "-" ends the start value, which must be a plain number after "bytes=" and is
    // otherwise unused. "bytes=5-99" gives 100, and "bytes=0--1" splits at the first dash, leaving
    // "-1", which gives 0.
    const std::size_t dash = text.find('-');
    if (!text.starts_with("bytes=") || dash == std::string_view::npos ||
        !NumberOf(text.substr(6, dash - 6))) {
        return std::nullopt;
    }
    std::int64_t last = 0;
    const std::string_view end = text.substr(dash + 1);
    // Unlike NumberOf, this accepts -1 as the last byte, and that is the only negative value
    // allowed.
    const auto [parsed, error] = std::from_chars(end.data(), end.data() + end.size(), last);
    if (error != std::errc() || parsed != end.data() + end.size() || last < -1) {
        return std::nullopt;
    }
    return last + 1;
}

// Statuses that a later try may not meet: an overloaded server, or one still busy with the request
// broken off before (uploadx answers 423 until it has let go of the file).
bool IsPassingTrouble(long status) {
    // Any 5xx, plus 408, 423 and 429. Every caller retries these instead of giving up at once.
    return status >= 500 || status == 408 || status == 423 || status == 429;
}

// AskServer treats these, and also 403, as a session that cannot be resumed; it returns the state
// without setting an offset or completion.
bool SaysGone(long status) {
    return status == 404 || status == 410;
}

// Traces: 0 or 1 failures give 1000 ms, 2 give 2000 ms, 3 give 4000 ms, and 6 reach 32000 ms
// inside the loop, which the final min caps at 30000 ms.
std::chrono::milliseconds PauseAfter(int failures) {
    auto pause = kFirstPause;
    for (int i = 1; i < failures && pause < kLongestPause; ++i) {
        pause *= 2;
    }
    return std::min(pause, kLongestPause);
}

// A session's address comes from the website; the account and the file go only where the upload began.
void CheckSameOrigin(const std::string& session, const std::string& createURL) {
    // Both addresses must yield an origin, and the two origins must be equal. An address without
    // an origin fails the check just as a different origin does.
    const auto sessionOrigin = OriginOf(session);
    const auto createOrigin = OriginOf(createURL);
    if (sessionOrigin && createOrigin && *sessionOrigin == *createOrigin) {
        return;
    }
    // The session's origin goes through RedactSecrets before it enters the message. The create URL
    // falls back to AddressForMessages when it has no origin.
    throw EScriptError(
        "The website gave the upload an address at " +
        (sessionOrigin ? RedactSecrets(sessionOrigin->Text()) : std::string("no web address")) + ", not at " +
        (createOrigin ? createOrigin->Text() : AddressForMessages(createURL)) +
        " where it was started, so nothing was sent there.");
}

} // namespace

// Letter case is ignored, so "TUS" gives Tus; any other name gives nullopt. The comparison relies
// on ChunkProtocolName returning lower-case names.
std::optional<TChunkProtocol> ChunkProtocolNamed(std::string_view name) {
    const std::string lowered = AsciiLower(std::string(name));
    for (const auto protocol : {TChunkProtocol::Tus, TChunkProtocol::Google, TChunkProtocol::Chunked}) {
        if (lowered == ChunkProtocolName(protocol)) {
            return protocol;
        }
    }
    return std::nullopt;
}

// Chunked falls through to the return after the switch, so an enum value outside the three cases
// also gives "chunked".
std::string ChunkProtocolName(TChunkProtocol protocol) {
    switch (protocol) {
    case TChunkProtocol::Tus:
        return "tus";
    case TChunkProtocol::Google:
        return "google";
    case TChunkProtocol::Chunked:
        break;
    }
    return "chunked";
}

TResumableUpload::TResumableUpload(TSettings settings, TCallbacks callbacks)
    : FSettings(std::move(settings)), FCallbacks(std::move(callbacks)) {}

THTTPResponse TResumableUpload::Run(const TResumePoint& stored) {
    struct stat status {};
    // stat fills in the size and the size:mtime stamp before CanResume compares the stored stamp
    // with them.
    if (::stat(FSettings.File.c_str(), &status) == 0) {
        FFileSize = status.st_size;
        // Size and time of change: a file changed since a stop is never completed with its old bytes.
        const std::int64_t nanoseconds =
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        FFileStamp = std::to_string(FFileSize) + ":" + std::to_string(nanoseconds);
    }
    // An empty or unreadable file ends the run before any request is sent.
    if (FFileSize == 0) {
        throw EScriptError("The file \"" + FSettings.File +
                           "\" is empty or cannot be read, so nothing was sent.");
    }
    // Only tus and Google keep a session on the server that can be resumed or created. Chunked
    // sends its parts straight away, starting from FOffset.
    if (FSettings.Protocol != TChunkProtocol::Chunked) {
        if (CanResume(stored)) {
            FPoint = stored;
            // The server may already hold the whole file. In that case the stored point is cleared
            // and reported, and the server's answer to the question becomes the final answer.
            const TServerState state = AskServerPatiently();
            if (state.Kind == TServerState::TKind::Complete) {
                FPoint = {};
                FCallbacks.ResumePointChanged(FPoint);
                return state.Final;
            }
            if (state.Kind == TServerState::TKind::Offset) {
                SetOffset(state.Offset);
                FCallbacks.Status(FormatText(Translate("cSUploadResumes"), {ByteCountText(state.Offset)}));
            } else {
                // The server reported neither completion nor an offset, so the stored session is
                // dropped and Create below starts a new one.
                FPoint = {};
                FCallbacks.Status(Translate("cSUploadStartsAgain"));
            }
        }
        // FPoint takes the stored point only when CanResume holds, and it is cleared when the
        // server no longer knows the session.
        if (FPoint.Empty()) {
            Create();
        }
    }
    // Once the upload is complete the resume point is cleared and reported, so a later run starts
    // afresh instead of resuming.
    THTTPResponse final = SendChunks();
    FPoint = {};
    FCallbacks.ResumePointChanged(FPoint);
    return final;
}

// Resuming needs the same protocol name, an identical size:mtime stamp and a session on the same
// origin as CreateURL. An empty stamp, left when stat failed, never resumes.
bool TResumableUpload::CanResume(const TResumePoint& stored) const {
    const auto storedOrigin = OriginOf(stored.Session);
    const auto createOrigin = OriginOf(FSettings.CreateURL);
    return !stored.Empty() && stored.Protocol == ChunkProtocolName(FSettings.Protocol) &&
           !FFileStamp.empty() && stored.FileStamp == FFileStamp && storedOrigin && createOrigin &&
           *storedOrigin == *createOrigin;
}

// Each request starts from the configured headers; tus requests also carry the protocol version.
THTTPRequest TResumableUpload::RequestOf(const std::string& method, const std::string& url) const {
    THTTPRequest request;
    request.Method = method;
    request.URL = url;
    request.Headers = FSettings.Headers;
    if (FSettings.Protocol == TChunkProtocol::Tus) {
        request.Headers.push_back({"Tus-Resumable", kTusVersion});
    }
    return request;
}

void TResumableUpload::Create() {
    THTTPRequest request = RequestOf("POST", FSettings.CreateURL);
    request.BodyKind = THTTPRequest::TBody::Text;
    // tus announces the file length in a header, with metadata if any is set. The Google protocol
    // announces the length and type in X-Upload headers and sends the metadata as the body.
    if (FSettings.Protocol == TChunkProtocol::Tus) {
        request.Headers.push_back({"Upload-Length", std::to_string(FFileSize)});
        if (!FSettings.TusMetadata.empty()) {
            request.Headers.push_back({"Upload-Metadata", FSettings.TusMetadata});
        }
    } else {
        request.Headers.push_back({"X-Upload-Content-Length", std::to_string(FFileSize)});
        request.Headers.push_back({"X-Upload-Content-Type", FSettings.FileType});
        request.Text = FSettings.MetadataBody;
        request.ContentType = FSettings.MetadataType;
    }
    // A website that is busy for a moment (503 while its storage starts, say) is asked again; an upload
    // created twice is never published, for only the last one receives the file.
    THTTPResponse answer = FCallbacks.Send(request);
    // Attempts includes the first send. With Attempts 3 there are at most three POSTs, separated
    // by pauses of 1 s and then 2 s.
    for (int failures = 1; IsPassingTrouble(answer.Status) && failures < FSettings.Attempts; ++failures) {
        FCallbacks.Pause(PauseAfter(failures));
        if (FCallbacks.Aborted()) {
            throw EHTTPError("Request aborted");
        }
        answer = FCallbacks.Send(request);
    }
    // tus accepts only 201 here, while the Google protocol accepts 200 or 201.
    const bool created = FSettings.Protocol == TChunkProtocol::Tus
                             ? answer.Status == 201
                             : answer.Status == 200 || answer.Status == 201;
    if (!created) {
        throw EScriptError(UnexpectedAnswerText(request.Method, request.URL, answer));
    }
    const auto location = answer.Header("Location");
    if (!location || location->empty()) {
        throw EScriptError("The website created the upload at " + AddressForMessages(request.URL) +
                           " but gave no address to send the file to (no Location header).");
    }
    // Location may be relative. It is resolved against the answer's URL when that is set, and
    // otherwise against the request URL.
    const std::string session = ResolveAddress(answer.URL.empty() ? request.URL : answer.URL, *location);
    // The origin is checked before the session is registered or saved, so no part is ever sent to
    // a session on another origin.
    CheckSameOrigin(session, FSettings.CreateURL);
    RegisterSecret(session);
    // The new point starts at offset 0 with the current stamp. It is reported at once, so a stop
    // after this point resumes this session.
    FPoint = {ChunkProtocolName(FSettings.Protocol), session, 0, FFileStamp};
    FOffset = 0;
    FCallbacks.ResumePointChanged(FPoint);
}

TResumableUpload::TServerState TResumableUpload::AskServer() {
    TServerState state;
    THTTPRequest request;
    if (FSettings.Protocol == TChunkProtocol::Tus) {
        request = RequestOf("HEAD", FPoint.Session);
    } else {
        request = RequestOf("PUT", FPoint.Session);
        request.Headers.push_back({"Content-Range", "bytes */" + std::to_string(FFileSize)});
        request.BodyKind = THTTPRequest::TBody::Text;
    }
    THTTPResponse answer = FCallbacks.Send(request);
    // The Busy state carries the answer so that AskServerPatiently can quote its status line when
    // it gives up.
    if (IsPassingTrouble(answer.Status)) {
        state.Kind = TServerState::TKind::Busy;
        state.Final = std::move(answer);
        return state;
    }
    if (SaysGone(answer.Status) || answer.Status == 403) {
        return state;
    }
    std::optional<std::int64_t> offset;
    if (FSettings.Protocol == TChunkProtocol::Tus && (answer.Status == 200 || answer.Status == 204)) {
        const auto length = answer.Header("Upload-Length");
        if (length && NumberOf(*length) != FFileSize) {
            return state; // the session belongs to another file
        }
        const auto named = answer.Header("Upload-Offset");
        offset = named ? NumberOf(*named) : std::nullopt;
    } else if (FSettings.Protocol == TChunkProtocol::Google && answer.Status == 308) {
        offset = NextByteOfRange(answer);
    } else if (FSettings.Protocol == TChunkProtocol::Google &&
               (answer.Status == 200 || answer.Status == 201)) {
        state.Kind = TServerState::TKind::Complete;
        state.Final = std::move(answer);
        return state;
    } else {
        throw EScriptError(UnexpectedAnswerText(request.Method, request.URL, answer));
    }
    // An offset beyond the file size is treated like a lost session.
    if (!offset || *offset > FFileSize) {
        return state; // a number that cannot be right: the file goes again from the start
    }
    state.Offset = *offset;
    // For tus, an offset equal to the size means complete. The Google protocol completes only on
    // 200 or 201, so a 308 covering every byte stays Offset.
    state.Kind = *offset == FFileSize && FSettings.Protocol == TChunkProtocol::Tus
                     ? TServerState::TKind::Complete
                     : TServerState::TKind::Offset;
    state.Final = std::move(answer);
    return state;
}

TResumableUpload::TServerState TResumableUpload::AskServerPatiently() {
    // Attempts counts questions here. With Attempts 3 the server is asked up to three times, with
    // two pauses, before the error quotes the last status line.
    for (int failures = 1;; ++failures) {
        TServerState state = AskServer();
        if (state.Kind != TServerState::TKind::Busy) {
            return state;
        }
        if (failures >= FSettings.Attempts) {
            throw EScriptError("The website stayed busy after " + std::to_string(failures) +
                               " questions about the upload: it answered \"" + state.Final.StatusLine +
                               "\".");
        }
        FCallbacks.Pause(PauseAfter(failures));
        if (FCallbacks.Aborted()) {
            throw EHTTPError("Request aborted");
        }
    }
}

// Chunked requests come from the script's callback. For Google, the Content-Range names the last
// byte inclusively: offset 0, length 1000 and size 2500 give "bytes 0-999/2500".
THTTPRequest TResumableUpload::ChunkRequest(std::int64_t offset, std::int64_t length) const {
    THTTPRequest request;
    if (FSettings.Protocol == TChunkProtocol::Chunked) {
        request = FCallbacks.ChunkRequest(offset, length);
    } else {
        if (FSettings.Protocol == TChunkProtocol::Tus) {
            request = RequestOf("PATCH", FPoint.Session);
            request.Headers.push_back({"Upload-Offset", std::to_string(offset)});
            request.ContentType = "application/offset+octet-stream";
        } else {
            request = RequestOf("PUT", FPoint.Session);
            request.Headers.push_back({"Content-Range", "bytes " + std::to_string(offset) + "-" +
                                                            std::to_string(offset + length - 1) + "/" +
                                                            std::to_string(FFileSize)});
            request.ContentType = FSettings.FileType;
        }
        request.BodyKind = THTTPRequest::TBody::FileRange;
        request.FilePath = FSettings.File;
        request.Offset = offset;
        request.Length = length;
    }
    request.ProgressBase = offset;
    request.ProgressTotal = FFileSize;
    return request;
}

// named must lie between offset and offset + length. With offset 1000 and length 500, named 1200
// gives Next at 1200, named 1000 gives Retry, and 900 or 1600 throw.
TResumableUpload::TChunkOutcome TResumableUpload::CheckNextOffset(std::int64_t named, std::int64_t offset,
                                                                  std::int64_t length) const {
    if (named < offset) {
        throw EScriptError("The website moved the upload back from byte " + std::to_string(offset) +
                           " to byte " + std::to_string(named) + " of " + std::to_string(FFileSize) +
                           ", so nothing more was sent.");
    }
    if (named > offset + length) {
        throw EScriptError("The website says it has " + std::to_string(named) +
                           " bytes of the upload, but only " + std::to_string(offset + length) + " of " +
                           std::to_string(FFileSize) + " were sent, so nothing more was sent.");
    }
    if (named == offset) {
        return {TChunkOutcome::TKind::Retry, offset,
                "the website stored nothing of the bytes from " + std::to_string(offset) + " on"};
    }
    return {TChunkOutcome::TKind::Next, named, {}};
}

TResumableUpload::TChunkOutcome TResumableUpload::ReadChunkAnswer(const THTTPRequest& request,
                                                                  const THTTPResponse& answer,
                                                                  std::int64_t offset, std::int64_t length) {
    // tus answers 409 when the offsets disagree. The part is retried, and SendChunks then asks the
    // server for its real offset.
    if (IsPassingTrouble(answer.Status) ||
        (FSettings.Protocol == TChunkProtocol::Tus && answer.Status == 409)) {
        return {TChunkOutcome::TKind::Retry, offset, "the website answered \"" + answer.StatusLine + "\""};
    }
    const auto unexpected = [&] {
        return EScriptError(UnexpectedAnswerText(request.Method, request.URL, answer));
    };
    std::optional<std::int64_t> named;
    switch (FSettings.Protocol) {
    case TChunkProtocol::Tus: {
        if (answer.Status != 204 && answer.Status != 200) {
            throw unexpected();
        }
        const auto header = answer.Header("Upload-Offset");
        named = header ? NumberOf(*header) : std::nullopt;
        if (!named) {
            throw EScriptError("The website answered a part of the upload without a valid Upload-Offset, so "
                               "nothing more was sent.");
        }
        break;
    }
    case TChunkProtocol::Google:
        if (answer.Status == 200 || answer.Status == 201) {
            // A Google completion is accepted only when this part reached the end of the file.
            if (offset + length != FFileSize) {
                throw EScriptError("The website said the upload was complete after " +
                                   std::to_string(offset + length) + " of " + std::to_string(FFileSize) +
                                   " bytes, so nothing more was sent.");
            }
            return {TChunkOutcome::TKind::Complete, FFileSize, {}};
        }
        if (answer.Status != 308) {
            throw unexpected();
        }
        named = NextByteOfRange(answer);
        if (!named) {
            throw EScriptError(
                "The website answered a part of the upload with a Range it does not explain (\"" +
                answer.Header("Range").value_or("") + "\"), so nothing more was sent.");
        }
        break;
    case TChunkProtocol::Chunked:
        if (answer.Status >= 400) {
            throw unexpected();
        }
        // ChunkAnswered sees every accepted answer. When OffsetPath is empty or yields no number,
        // the whole part counts as stored.
        FCallbacks.ChunkAnswered(answer);
        if (!FSettings.OffsetPath.empty()) {
            const auto value = FindJsonValue(answer.Body, FSettings.OffsetPath);
            named = value ? NumberOf(*value) : std::nullopt;
        }
        if (!named) {
            named = offset + length;
        }
        break;
    }
    TChunkOutcome outcome = CheckNextOffset(*named, offset, length);
    // For tus and chunked, reaching the size means complete. For Google, reaching the size through
    // a 308 stays Next, and the loop then asks the server.
    if (outcome.Kind == TChunkOutcome::TKind::Next && outcome.Offset == FFileSize &&
        FSettings.Protocol != TChunkProtocol::Google) {
        outcome.Kind = TChunkOutcome::TKind::Complete;
    }
    return outcome;
}

// FOffset always moves. The resume point moves and is reported only while a session exists, so it
// stays empty for chunked uploads.
void TResumableUpload::SetOffset(std::int64_t offset) {
    FOffset = offset;
    if (!FPoint.Empty()) {
        FPoint.Offset = offset;
        FCallbacks.ResumePointChanged(FPoint);
    }
}

THTTPResponse TResumableUpload::SendChunks() {
    int failures = 0;
    for (;;) {
        // This is reached when a Google 308 covered every byte, or when a resumed session already
        // held them all.
        if (FOffset == FFileSize) {
            // Every byte is there but the website has not said so yet: it answers the question.
            const TServerState state = AskServerPatiently();
            if (state.Kind != TServerState::TKind::Complete) {
                throw EScriptError(
                    "The website has every byte of the upload but does not call it complete, so "
                    "the video may not be published.");
            }
            return state.Final;
        }
        const std::int64_t offset = FOffset;
        // The last part may be shorter: with size 2500, ChunkSize 1000 and offset 2000, length is
        // 500.
        const std::int64_t length = std::min(FSettings.ChunkSize, FFileSize - offset);
        const THTTPRequest request = ChunkRequest(offset, length);
        THTTPResponse answer;
        TChunkOutcome outcome;
        try {
            answer = FCallbacks.Send(request);
            outcome = ReadChunkAnswer(request, answer, offset, length);
        } catch (const EHTTPError& error) {
            if (FCallbacks.Aborted()) {
                throw;
            }
            outcome = {TChunkOutcome::TKind::Retry, offset, error.what()};
        }
        if (outcome.Kind == TChunkOutcome::TKind::Complete) {
            SetOffset(FFileSize);
            return answer;
        }
        if (outcome.Kind == TChunkOutcome::TKind::Next) {
            // Progress resets the count, so Attempts limits failures in a row. With Attempts 3,
            // the third failure in a row throws.
            failures = 0;
            SetOffset(outcome.Offset);
            continue;
        }
        if (++failures >= FSettings.Attempts) {
            throw EScriptError("Gave up sending the upload from byte " + std::to_string(offset) + " of " +
                               std::to_string(FFileSize) + " after " + std::to_string(failures) +
                               " attempts: " + outcome.Reason + ".");
        }
        DebugLog("Part of the upload failed: " + outcome.Reason);
        FCallbacks.Status(FormatText(Translate("cSChunkAttempt"),
                                     {std::to_string(failures + 1), std::to_string(FSettings.Attempts)}));
        FCallbacks.Pause(PauseAfter(failures));
        if (FCallbacks.Aborted()) {
            throw EHTTPError("Request aborted");
        }
        // Chunked uploads have no server to ask, so the same part is sent again from the same
        // offset.
        if (FSettings.Protocol == TChunkProtocol::Chunked) {
            continue;
        }
        // The website says what it kept of the failed part; the next try starts there.
        try {
            const TServerState state = AskServer();
            if (state.Kind == TServerState::TKind::Complete) {
                return state.Final;
            }
            if (state.Kind == TServerState::TKind::Forgotten) {
                throw EScriptError(
                    "The website no longer has the upload it was receiving, so nothing more was "
                    "sent; the next run sends the file again from the start.");
            }
            // When the server reports less than FOffset, CheckNextOffset with length zero always
            // throws, reporting that the website moved the upload back.
            if (state.Offset < FOffset) {
                CheckNextOffset(state.Offset, FOffset, 0);
            }
            SetOffset(state.Offset);
        } catch (const EHTTPError& error) {
            if (FCallbacks.Aborted()) {
                throw;
            }
            DebugLog(error.what());
        }
    }
}

} // namespace quillora
