#include "media/uVideoDuration.h"

#include "common/uFormat.h"
#include "common/uSharedLibrary.h"
#include "diagnostics/uDebug.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <type_traits>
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

// The libraries' functions the probe calls. The libraries are loaded at the first probe, not with the
// program: they bring a hundred further libraries, whose loading would cost every start-up more than a
// whole batch file's reading.
struct TLibav {
    decltype(&av_log_set_level) LogSetLevel = nullptr;
    decltype(&av_max_alloc) MaxAlloc = nullptr;
    decltype(&av_malloc) Malloc = nullptr;
    decltype(&av_free) Free = nullptr;
    decltype(&av_freep) FreeP = nullptr;
    decltype(&av_dict_set) DictSet = nullptr;
    decltype(&av_dict_free) DictFree = nullptr;
    decltype(&avio_alloc_context) IOAllocContext = nullptr;
    decltype(&avio_context_free) IOContextFree = nullptr;
    decltype(&avformat_alloc_context) AllocContext = nullptr;
    decltype(&avformat_open_input) OpenInput = nullptr;
    decltype(&avformat_close_input) CloseInput = nullptr;
    decltype(&avformat_find_stream_info) FindStreamInfo = nullptr;
};

// The libraries the headers were built against, by the names their major versions give them.
constexpr const char* kFormatLibrary = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kUtilityLibrary = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

template <typename Function>
bool FindInto(TSharedLibrary& library, const char* name, Function& into) {
    into = library.Find<std::remove_pointer_t<Function>>(name);
    return into != nullptr;
}

std::optional<TLibav> LoadLibav() {
    static TSharedLibrary utility(kUtilityLibrary);
    static TSharedLibrary format(kFormatLibrary);
    TLibav libav;
    const bool found =
        FindInto(utility, "av_log_set_level", libav.LogSetLevel) &&
        FindInto(utility, "av_max_alloc", libav.MaxAlloc) && FindInto(utility, "av_malloc", libav.Malloc) &&
        FindInto(utility, "av_free", libav.Free) && FindInto(utility, "av_freep", libav.FreeP) &&
        FindInto(utility, "av_dict_set", libav.DictSet) &&
        FindInto(utility, "av_dict_free", libav.DictFree) &&
        FindInto(format, "avio_alloc_context", libav.IOAllocContext) &&
        FindInto(format, "avio_context_free", libav.IOContextFree) &&
        FindInto(format, "avformat_alloc_context", libav.AllocContext) &&
        FindInto(format, "avformat_open_input", libav.OpenInput) &&
        FindInto(format, "avformat_close_input", libav.CloseInput) &&
        FindInto(format, "avformat_find_stream_info", libav.FindStreamInfo);
    if (!found) {
        DebugLog("Video durations are not shown: " +
                 (utility.Error().empty() ? format.Error() : utility.Error()));
        return std::nullopt;
    }
    // The libraries would otherwise write a line on standard error for every file that is no video.
    libav.LogSetLevel(AV_LOG_QUIET);
    libav.MaxAlloc(kMaxProbeAllocation);
    return libav;
}

// Null when the libraries cannot be loaded: no file then has a known duration.
const TLibav* Libav() {
    static const std::optional<TLibav> libav = LoadLibav();
    return libav ? &*libav : nullptr;
}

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
    const TLibav* Libav;
    void operator()(AVIOContext* io) const {
        Libav->FreeP(&io->buffer);
        Libav->IOContextFree(&io);
    }
};

struct TFormatContextCloser {
    const TLibav* Libav;
    void operator()(AVFormatContext* context) const { Libav->CloseInput(&context); }
};

std::optional<double> StatedDuration(const AVFormatContext& context) {
    if (context.duration == AV_NOPTS_VALUE || context.duration <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(context.duration) / AV_TIME_BASE;
}

} // namespace

TVideoDuration ProbeVideoDuration(const std::filesystem::path& file, std::stop_token stop) {
    const TLibav* libav = Libav();
    if (libav == nullptr) {
        return std::nullopt;
    }
    TProbeInput input{OpenRegularFile(file), std::move(stop),
                      std::chrono::steady_clock::now() + kProbeTimeLimit};
    if (input.Descriptor < 0) {
        return std::nullopt;
    }
    auto* buffer = static_cast<std::uint8_t*>(libav->Malloc(kReadBufferSize));
    if (!buffer) {
        return std::nullopt;
    }
    const std::unique_ptr<AVIOContext, TIOContextCloser> io(
        libav->IOAllocContext(buffer, kReadBufferSize, 0, &input, ReadInput, nullptr, SeekInput), {libav});
    if (!io) {
        libav->Free(buffer);
        return std::nullopt;
    }
    AVFormatContext* opened = libav->AllocContext();
    if (!opened) {
        return std::nullopt;
    }
    opened->pb = io.get();
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    opened->interrupt_callback = {InputGivenUp, &input};
    opened->io_open = RefuseFurtherFiles;
    AVDictionary* options = nullptr;
    libav->DictSet(&options, "format_whitelist", kMediaContainers, 0);
    const int result = libav->OpenInput(&opened, "", nullptr, &options); // frees the context on failure
    libav->DictFree(&options); // what is left of it: the options the libraries did not take
    if (result < 0) {
        return std::nullopt;
    }
    const std::unique_ptr<AVFormatContext, TFormatContextCloser> context(opened, {libav});
    if (const auto stated = StatedDuration(*context)) {
        return stated;
    }
    // Containers without a length in their header (MPEG streams): the libraries read the first
    // packets and estimate it.
    if (libav->FindStreamInfo(context.get(), nullptr) < 0) {
        return std::nullopt;
    }
    return StatedDuration(*context);
}

std::string DurationText(const TVideoDuration& duration) {
    return duration ? ClockText(*duration) : "\u2014";
}

} // namespace quillora
