#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quillora::bench {

// How long THTTPWrapper::Abort takes to break off a request: from the call on this thread until the
// request returns on its own thread, in milliseconds, one figure per attempt. Each starts a demo
// website of its own.

// GETs that the website never answers, aborted once the website holds them.
std::vector<double> AbortStalledRequests(int attempts);

// Uploads of `file` to a website that reads slowly (--slow-ms), aborted once `abortAfter` bytes are
// sent and a few milliseconds more, different for every attempt.
std::vector<double> AbortRunningUploads(int attempts, int slowMilliseconds, const std::filesystem::path& file,
                                        std::int64_t abortAfter);

} // namespace quillora::bench
