#pragma once

// Small functions over FFmpeg frames shared by the framework and its callers.
//
// Frames made by allocVideoFrame, cloneVideoFrame and cloneAudioFrame own one
// plane (or sample) block outside FFmpeg's reference counting, starting at
// data[0]: release them with av_freep(&frame->data[0]) and av_frame_free.

#include <string>

struct AVFrame;
struct SwrContext;

// Copies size, format, time base, pts and line sizes (made positive for a
// bottom-up source) from src to dst, and with copyData the pixels. dst's
// planes are not reallocated; a copy that would not fit the buffers holding
// them is refused. 0 or a negative FFmpeg code; -1 for a null argument.
int copyVideoFrame(AVFrame *dst, const AVFrame *src, bool copyData);
// copyVideoFrame with the pixels, written past the caches (non-temporal
// stores): for a picture that other threads read next. Writing a buffer
// through the cache first pulls each of its lines back from the core that
// read it last, and pushes this thread's own data out of its cache.
int streamVideoFrame(AVFrame *dst, const AVFrame *src);
// The pixels alone, as av_frame_copy copies them (dst keeps its line sizes;
// size and format must match), written past the caches like
// streamVideoFrame. 0, or a negative FFmpeg code (-1 for a null argument).
int streamVideoPixels(AVFrame *dst, const AVFrame *src);
AVFrame *cloneVideoFrame(const AVFrame *src);
// Copies the pts, time base and colour description of a picture, nothing
// else (side data would pile up on a reused frame).
void copyVideoFrameProps(AVFrame *dst, const AVFrame *src);
AVFrame *allocVideoFrame(int width, int height, int format);

// JPEG for the extensions jpg and jpeg (any case), PNG otherwise. 0 when the
// picture was written; the negative codes are listed in FrameUtils.cpp. The
// path is UTF-8.
int saveFrameAsImage(const AVFrame *frame, const std::string &path);

// The folder of screenshots requested without one: the user's pictures
// folder, which the host passes in; $HOME/Pictures until it does.
void setDefaultScreenshotDir(const std::string &dir);
std::string defaultScreenshotDir();

int audioFrameBytes(const AVFrame *frame);
AVFrame *cloneAudioFrame(const AVFrame *src);
// Converts an audio frame through the resampler into a new frame of
// outFormat at outRate with the default layout of outChannels. Its sample
// count is what the conversion wrote; pts and time base are the source's.
// Null when nothing can be allocated or the conversion fails. Released like
// a cloned frame.
AVFrame *resampleAudioFrame(SwrContext *resampler, const AVFrame *in, int outRate, int outFormat, int outChannels);

// True for URLs that begin with rtmp:// or rtmps:// in any case. FFmpeg also
// pushes to "rtmp:host/app/KEY", which no server hands out and no log
// reading of a URL takes for one: that is no push address here.
bool isRtmpUrl(const std::string &url);
// Bits per second of the AAC encoder for a picture size.
int defaultAudioBitrate(int width, int height);
