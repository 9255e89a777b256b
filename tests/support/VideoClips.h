#pragma once

#include <filesystem>

namespace quillora::test {

// Writes a small test-pattern video of `seconds` seconds with the ffmpeg command line; the container
// follows the file's extension (.mp4, .mkv, .mpg, …). Throws when ffmpeg fails.
void WriteVideoClip(const std::filesystem::path& file, int seconds);

} // namespace quillora::test
