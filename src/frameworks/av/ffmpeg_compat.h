#pragma once

// The one place where FFmpeg release differences are bridged. The framework
// is written against the current FFmpeg interfaces; this machine has FFmpeg
// 5.1 (libavutil 57, libavcodec 59, libavformat 59), which still names a few
// fields the old way.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <sstream>
#include <string>

namespace vx::ffcompat {

// A frame's duration in its time base: `duration` from libavutil 58 on,
// `pkt_duration` before.
inline std::int64_t frameDuration(const AVFrame *frame)
{
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 2, 100)
    return frame->duration;
#else
    return frame->pkt_duration;
#endif
}

inline void setFrameDuration(AVFrame *frame, std::int64_t duration)
{
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 2, 100)
    frame->duration = duration;
#else
    frame->pkt_duration = duration;
#endif
}

// Releases before libavutil 58 still carry the old channel fields beside
// ch_layout, and a filter source of FFmpeg 5.1 fills in the old layout mask
// of a frame it is given without its channel count; the same frame given
// again is then refused ("Layout indicates a different number of channels
// than actually present"). Brings the old fields in line with ch_layout.
inline void syncLegacyChannelFields(AVFrame *frame)
{
#if FF_API_OLD_CHANNEL_LAYOUT
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!frame || frame->ch_layout.nb_channels <= 0)
        return;
    frame->channels = frame->ch_layout.nb_channels;
    frame->channel_layout = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
#pragma GCC diagnostic pop
#else
    (void)frame;
#endif
}

// The muxer flags of `wanted` ("a+b+c") that this FFmpeg's muxer knows for
// the flags option `option`; older releases lack some (mehd_update), and one
// unknown flag would make the whole header fail.
inline std::string knownMuxerFlags(const AVOutputFormat *format, const char *option, const std::string &wanted)
{
    if (!format || !format->priv_class)
        return wanted;
    const AVClass *privClass = format->priv_class;
    std::string known;
    std::stringstream flags(wanted);
    std::string flag;
    while (std::getline(flags, flag, '+')) {
        if (flag.empty() || !av_opt_find(&privClass, flag.c_str(), option, 0, AV_OPT_SEARCH_FAKE_OBJ))
            continue;
        known += (known.empty() ? "" : "+") + flag;
    }
    return known;
}

} // namespace vx::ffcompat
