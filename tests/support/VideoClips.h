#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillora::test {

// Writes a small test-pattern video of `seconds` seconds with the ffmpeg command line; the container
// follows the file's extension (.mp4, .mkv, .mpg, …). Throws when ffmpeg fails.
void WriteVideoClip(const std::filesystem::path& file, int seconds);

// Writes an MP4 file whose header is compressed and inflates to `inflatedSize` zero bytes (at most
// 4 GiB), as a hostile file made to swell a reader's memory does.
void WriteInflatingHeaderVideo(const std::filesystem::path& file, std::uint32_t inflatedSize);

// Files named like videos that list other files for the libraries to open: an FFmpeg concatenation
// list and an HLS playlist, each naming `target` as written (a name beside them, as lists do).
void WriteFileListNamedLikeVideos(const std::filesystem::path& concatList,
                                  const std::filesystem::path& playlist, const std::string& target);

} // namespace quillora::test
