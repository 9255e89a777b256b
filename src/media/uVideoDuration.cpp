#include "media/uVideoDuration.h"

#include "common/uFormat.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <memory>
#include <mutex>

namespace quillora {

namespace {

struct TFormatContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

std::optional<double> StatedDuration(const AVFormatContext& context) {
    if (context.duration == AV_NOPTS_VALUE || context.duration <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(context.duration) / AV_TIME_BASE;
}

} // namespace

TVideoDuration ProbeVideoDuration(const std::filesystem::path& file) {
    // The libraries would otherwise write a line on standard error for every file that is no video.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* opened = nullptr;
    const std::string url = "file:" + file.string();
    const int result = avformat_open_input(&opened, url.c_str(), nullptr, &options);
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
