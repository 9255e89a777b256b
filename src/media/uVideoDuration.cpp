#include "media/uVideoDuration.h"

#include "common/uFormat.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quillora {

namespace {

// The containers a video is uploaded in. Playlists, concatenation lists and the like are no videos:
// they name other files, which may be anything (a FIFO that never answers).
constexpr const char* kMediaContainers =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,flv,mpegts,mpeg,asf,ogg,mxf,dv,nut,rm";
// No part of a real header needs more at once; a file that asks for more (a compressed header that
// inflates to gigabytes) is no video.
constexpr std::size_t kMaxProbeAllocation = 64u << 20;
// A header is read in a moment; a file that keeps the probe longer is given up.
constexpr std::chrono::seconds kProbeTimeLimit{10};
constexpr int kReadBufferSize = 32768;

// The file the libraries read, through our own reads: nothing else is ever opened, and a stop or the
// time limit ends the probe at the next read.
struct TProbeInput {
    int Descriptor = -1;
    std::stop_token Stop;
    std::chrono::steady_clock::time_point Deadline;

    ~TProbeInput() {
        if (Descriptor >= 0) {
            ::close(Descriptor);
        }
    }
    bool GivenUp() const { return Stop.stop_requested() || std::chrono::steady_clock::now() > Deadline; }
};

int ReadInput(void* opaque, std::uint8_t* buffer, int size) {
    auto& input = *static_cast<TProbeInput*>(opaque);
    if (input.GivenUp()) {
        return AVERROR_EXIT;
    }
    const ssize_t count = ::read(input.Descriptor, buffer, static_cast<std::size_t>(size));
    if (count < 0) {
        return AVERROR(errno);
    }
    return count == 0 ? AVERROR_EOF : static_cast<int>(count);
}

std::int64_t SeekInput(void* opaque, std::int64_t offset, int whence) {
    auto& input = *static_cast<TProbeInput*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(input.Descriptor, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    const off_t position = ::lseek(input.Descriptor, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

int InputGivenUp(void* opaque) {
    return static_cast<const TProbeInput*>(opaque)->GivenUp() ? 1 : 0;
}

// A container that names further files or addresses opens none of them.
int RefuseFurtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// Only a regular file is read: opening a FIFO or a device could wait for ever.
int OpenRegularFile(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

struct TIOContextCloser {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

struct TFormatContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

std::optional<double> StatedDuration(const AVFormatContext& context) {
    if (context.duration == AV_NOPTS_VALUE || context.duration <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(context.duration) / AV_TIME_BASE;
}

void SetUpLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The libraries would otherwise write a line on standard error for every file that is no video.
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kMaxProbeAllocation);
    });
}

} // namespace

TVideoDuration ProbeVideoDuration(const std::filesystem::path& file, std::stop_token stop) {
    SetUpLibraries();
    TProbeInput input{OpenRegularFile(file), std::move(stop),
                      std::chrono::steady_clock::now() + kProbeTimeLimit};
    if (input.Descriptor < 0) {
        return std::nullopt;
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kReadBufferSize));
    if (!buffer) {
        return std::nullopt;
    }
    const std::unique_ptr<AVIOContext, TIOContextCloser> io(
        avio_alloc_context(buffer, kReadBufferSize, 0, &input, ReadInput, nullptr, SeekInput));
    if (!io) {
        av_free(buffer);
        return std::nullopt;
    }
    AVFormatContext* opened = avformat_alloc_context();
    if (!opened) {
        return std::nullopt;
    }
    opened->pb = io.get();
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    opened->interrupt_callback = {InputGivenUp, &input};
    opened->io_open = RefuseFurtherFiles;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kMediaContainers, 0);
    const int result = avformat_open_input(&opened, "", nullptr, &options); // frees the context on failure
    av_dict_free(&options); // what is left of it: the options the libraries did not take
    if (result < 0) {
        return std::nullopt;
    }
    const std::unique_ptr<AVFormatContext, TFormatContextCloser> context(opened);
    if (const auto stated = StatedDuration(*context)) {
        return stated;
    }
    // Containers without a length in their header (MPEG streams): the libraries read the first
    // packets and estimate it.
    if (avformat_find_stream_info(context.get(), nullptr) < 0) {
        return std::nullopt;
    }
    return StatedDuration(*context);
}

std::string DurationText(const TVideoDuration& duration) {
    return duration ? ClockText(*duration) : "\u2014";
}

} // namespace quillora
