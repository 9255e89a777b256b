#include "VideoClips.h"

#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace quillora::test {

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
    if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("the ffmpeg command line is not installed");
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("ffmpeg could not write " + file.string());
    }
}

} // namespace quillora::test
