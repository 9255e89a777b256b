#pragma once

#include "engine/uTypes.h"
#include "http/uHTTPWrapper.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillora {

// The protocols of uploads in chunks.
enum class TChunkProtocol {
    Tus,     // tus 1.0: POST creates, PATCH sends at Upload-Offset, HEAD asks where to go on
    Google,  // the resumable uploads of Google's APIs and PeerTube: POST creates, PUT sends with
             // Content-Range, 308 with Range goes on, PUT "bytes */size" asks where to go on
    Chunked, // a request of the script's own per chunk (MediaWiki's stashed upload); nothing to ask
};

// "tus", "google", "chunked" (any letter case); nullopt for another name.
std::optional<TChunkProtocol> ChunkProtocolNamed(std::string_view name);
std::string ChunkProtocolName(TChunkProtocol protocol);

inline constexpr std::int64_t kDefaultChunkSize = 8 << 20;
inline constexpr int kDefaultChunkAttempts = 5;

// One upload of a file in chunks, from its creation (or the point a stopped one reached) to the answer
// that ends it. Every check of what the website answers is here; the requests go out through the
// caller, which checks where they go and can abort them.
class TResumableUpload {
public:
    struct TSettings {
        TChunkProtocol Protocol = TChunkProtocol::Tus;
        std::string CreateURL;            // tus and google: where the upload is created
        std::vector<THTTPHeader> Headers; // sent with every request of the upload
        std::string File;
        std::string FileType;     // the file's content type (google)
        std::string MetadataBody; // google: the create request's body, and its content type
        std::string MetadataType;
        std::string TusMetadata; // tus: the Upload-Metadata header's value; none when empty
        std::int64_t ChunkSize = kDefaultChunkSize;
        int Attempts = kDefaultChunkAttempts; // tries of one chunk before the upload fails
        std::string OffsetPath;               // chunked: where an answer names the next offset (JSON path)
    };
    struct TCallbacks {
        std::function<THTTPResponse(const THTTPRequest&)> Send;
        // Waits, returning early once the upload is aborted.
        std::function<void(std::chrono::milliseconds)> Pause;
        std::function<bool()> Aborted;
        std::function<void(const std::string& status)> Status;
        std::function<void(const TResumePoint&)> ResumePointChanged;
        // chunked: the request of one chunk, and what the script does with its answer.
        std::function<THTTPRequest(std::int64_t offset, std::int64_t length)> ChunkRequest;
        std::function<void(const THTTPResponse&)> ChunkAnswered;
    };

    TResumableUpload(TSettings settings, TCallbacks callbacks);

    // Sends the file, going on from `stored` when the website still has that upload of this file.
    // Returns the answer that ended the upload. EScriptError with the reason when the website answers
    // what it must not; EHTTPError when a request could not be made after every attempt or was aborted.
    THTTPResponse Run(const TResumePoint& stored);

    // Where the upload stands: its session while one is under way, empty once the file is complete.
    const TResumePoint& Point() const { return FPoint; }

private:
    // What the website has of the upload, as it says.
    struct TServerState {
        enum class TKind { Offset, Complete, Forgotten, Busy } Kind = TKind::Forgotten;
        std::int64_t Offset = 0;
        THTTPResponse Final; // Complete; Busy: the answer that said so
    };
    // What one chunk's answer means.
    struct TChunkOutcome {
        enum class TKind { Next, Complete, Retry } Kind = TKind::Retry;
        std::int64_t Offset = 0;
        std::string Reason; // Retry
    };

    bool CanResume(const TResumePoint& stored) const;
    void Create();
    TServerState AskServer();
    // AskServer again after growing pauses while the website is busy; EScriptError when it stays so.
    TServerState AskServerPatiently();
    THTTPRequest ChunkRequest(std::int64_t offset, std::int64_t length) const;
    TChunkOutcome ReadChunkAnswer(const THTTPRequest& request, const THTTPResponse& answer,
                                  std::int64_t offset, std::int64_t length);
    // The offset the website names after a chunk that began at `offset`: EScriptError when it goes back
    // or beyond the chunk; a Retry when it stored nothing.
    TChunkOutcome CheckNextOffset(std::int64_t named, std::int64_t offset, std::int64_t length) const;
    THTTPResponse SendChunks();
    void SetOffset(std::int64_t offset);
    THTTPRequest RequestOf(const std::string& method, const std::string& url) const;

    TSettings FSettings;
    TCallbacks FCallbacks;
    std::int64_t FFileSize = 0;
    std::string FFileStamp;
    TResumePoint FPoint;
    std::int64_t FOffset = 0;
};

} // namespace quillora
