#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace quillora {

// A video's length in seconds as its container tells it; none when the file cannot be read as a video
// (missing, no media file, damaged, no length stated).
using TVideoDuration = std::optional<double>;

// Reads the file's header with the FFmpeg libraries. Only the file itself is read, and only when it is a
// regular file in a video container: a path that looks like an address or a protocol ("http://…",
// "concat:…") is taken as a file name, and a playlist or list of files is no video. The probe gives up
// after a few seconds, on a header that needs more memory than a video's does, or when `stop` is asked.
TVideoDuration ProbeVideoDuration(const std::filesystem::path& file, std::stop_token stop = {});

// What the queue's Duration column shows: "0:07", "1:02:03", or "—" for a file that is no video.
std::string DurationText(const TVideoDuration& duration);

} // namespace quillora
