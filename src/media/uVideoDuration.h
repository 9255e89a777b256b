#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillora {

// A video's length in seconds as its container tells it; none when the file cannot be read as a video
// (missing, no media file, damaged, no length stated).
using TVideoDuration = std::optional<double>;

// Reads the file's header with the FFmpeg libraries. Only the file itself is read: a path that looks
// like an address or a protocol ("http://…", "concat:…") is taken as a file name.
TVideoDuration ProbeVideoDuration(const std::filesystem::path& file);

// What the queue's Duration column shows: "0:07", "1:02:03", or "—" for a file that is no video.
std::string DurationText(const TVideoDuration& duration);

} // namespace quillora
