#pragma once

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

// The functions of FFmpeg's filter library that the audio filters call. The
// library and everything it pulls in are loaded the first time a filter graph
// is built, not when the program starts.
struct AvFilterLibrary
{
    decltype(&::avfilter_get_by_name) avfilter_get_by_name = nullptr;
    decltype(&::avfilter_graph_alloc) avfilter_graph_alloc = nullptr;
    decltype(&::avfilter_graph_free) avfilter_graph_free = nullptr;
    decltype(&::avfilter_graph_create_filter) avfilter_graph_create_filter = nullptr;
    decltype(&::avfilter_graph_parse_ptr) avfilter_graph_parse_ptr = nullptr;
    decltype(&::avfilter_graph_config) avfilter_graph_config = nullptr;
    decltype(&::avfilter_link) avfilter_link = nullptr;
    decltype(&::avfilter_inout_alloc) avfilter_inout_alloc = nullptr;
    decltype(&::avfilter_inout_free) avfilter_inout_free = nullptr;
    decltype(&::av_buffersrc_add_frame_flags) av_buffersrc_add_frame_flags = nullptr;
    decltype(&::av_buffersink_get_frame) av_buffersink_get_frame = nullptr;

    // Loads the library on the first call, from any thread; null, with one
    // critical log line naming the cause, when it or a function is missing.
    static const AvFilterLibrary *get();
};
