#pragma once

#include "http/uHTTPContent.h"
#include "http/uHTTPWrapper.h"

#include <filesystem>
#include <string>

namespace quillora::bench {

struct TUploadFigures {
    double Seconds = 0;     // the upload request alone, as the uploader itself timed it
    long PeakKiB = 0;       // the uploading process's peak memory after the upload (0: not measured)
    long PeakBeforeKiB = 0; // and just before it
};

// The demo website's upload form for `file`: the page's token (fetched with the session, whose
// cookie it belongs to) and the file as "video".
TMultipartFormData OpenUploadForm(THTTPWrapper& session, const std::string& pageURL,
                                  const std::filesystem::path& file);

// The uploading process: fetches the form at `pageURL`, posts the file there with progress reporting
// on, as an upload script does, and prints "RESULT <seconds> <peak KiB before> <peak KiB after>"
// (or "ERROR <text>"). Returns the exit code.
int RunUploadChild(const std::string& pageURL, const std::filesystem::path& file);

// Runs RunUploadChild in a fresh process (this program started as `program --upload-child URL FILE`),
// so that its peak memory is the upload's alone.
TUploadFigures TimeOwnUpload(const std::string& program, const std::string& pageURL,
                             const std::filesystem::path& file);

// The same upload with the curl command line (-F, without waiting for "100 Continue"), the cookie and
// token fetched with curl first.
TUploadFigures TimeCurlUpload(const std::string& curl, const std::string& pageURL,
                              const std::filesystem::path& file);

// The same request written by hand: its head and fields, then `cat FILE` into the socket, then the
// closing boundary; timed from connecting to the answer's status line.
TUploadFigures TimeCatUpload(const std::string& curl, const std::string& pageURL,
                             const std::filesystem::path& file);

} // namespace quillora::bench
