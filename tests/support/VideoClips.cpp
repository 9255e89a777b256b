/*
 * Writes media fixtures for tests. One is a real clip, made by running ffmpeg as a child process
 * and waiting for it. Another is a hand-built MP4 made of length-prefixed boxes, built from the
 * inside out with Atom, each box wrapping the bytes of the boxes inside it; its compressed payload
 * comes from DeflatedZeros, which streams zeros through zlib. The two list files are plain text,
 * each written in one go.
 */
#include "VideoClips.h"

#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <zlib.h>

extern char** environ;

namespace quillora::test {

// argv holds pointers into the strings of arguments, so arguments must not grow or be destroyed
// before the spawn. posix_spawnp looks ffmpeg up on PATH, and environ gives the child this
// process's environment.
void WriteVideoClip(const std::filesystem::path& file, int seconds) {
    const std::string source = "testsrc=duration=" + std::to_string(seconds) + ":size=32x24:rate=25";
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-v",   "error",    "-y",      "-f",
                                          "lavfi",  "-i",       source, "-pix_fmt", "yuv420p", file.string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // Any nonzero result from posix_spawnp is reported as ffmpeg being absent, whatever the actual
    // cause.
    if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("the ffmpeg command line is not installed");
    }
    int status = 0;
    // Only a normal exit with code 0 counts as success. A child ended by a signal fails WIFEXITED
    // and gets the same error.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("ffmpeg could not write " + file.string());
    }
}

namespace {

// Four bytes, most significant first: 12 gives the bytes 00 00 00 0C.
std::string BigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A box is its total length (header included), then its four-letter type, then its body.
// Atom("dcom", "zlib") has the length 8 + 4 = 12.
std::string Atom(const std::string& type, const std::string& body) {
    return BigEndian32(static_cast<std::uint32_t>(8 + body.size())) + type + body;
}

std::string DeflatedZeros(std::uint32_t size) {
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) {
        throw std::runtime_error("zlib cannot compress");
    }
    std::vector<unsigned char> zeros(1 << 20);
    std::vector<unsigned char> out(1 << 16);
    std::string deflated;
    std::uint64_t left = size;
    int result = Z_OK;
    // Feeds the zeros in pieces of at most 1 MiB and drains the output 64 KiB at a time. Z_FINISH
    // goes only with the last piece, and the loop ends once zlib reports the stream complete. For
    // 3 MiB the third piece finishes the stream; for 0 the first, empty piece does.
    while (result != Z_STREAM_END) {
        const auto piece = static_cast<uInt>(std::min<std::uint64_t>(left, zeros.size()));
        stream.next_in = zeros.data();
        stream.avail_in = piece;
        left -= piece;
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            deflated.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return deflated;
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace

void WriteInflatingHeaderVideo(const std::filesystem::path& file, std::uint32_t inflatedSize) {
    const std::string compressed =
        Atom("dcom", "zlib") + Atom("cmvd", BigEndian32(inflatedSize) + DeflatedZeros(inflatedSize));
    WriteText(file,
              Atom("ftyp", "isom" + BigEndian32(0x200) + "isom") + Atom("moov", Atom("cmov", compressed)));
}

void WriteFileListNamedLikeVideos(const std::filesystem::path& concatList,
                                  const std::filesystem::path& playlist, const std::string& target) {
    // The target is written between single quotes exactly as passed.
    WriteText(concatList, "ffconcat version 1.0\nfile '" + target + "'\n");
    WriteText(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + target + "\n#EXT-X-ENDLIST\n");
}

} // namespace quillora::test
