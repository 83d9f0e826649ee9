/*
 * Resolves the filter library's functions into one process-wide table of pointers the first time
 * get is called; every later call returns that same table, or the same null if loading failed.
 */
#include "AvFilterLibrary.h"

#include "frameworks/av/OnDemandLibrary.h"

#include <QDebug>
#include <QString>

#include <optional>

// The name comes from the build's FFmpeg; a library of another major version
// would not match the headers the calls were compiled against.
static_assert(TAVRO_AVFILTER_MAJOR == LIBAVFILTER_VERSION_MAJOR,
              "libavfilter's headers and the library the build found differ in major version");

const AvFilterLibrary *AvFilterLibrary::get()
{
    // A function-local static is initialised only once, even when threads race to the first call,
    // so the library is opened and any failure is logged at most once per process.
    static const std::optional<AvFilterLibrary> loaded = []() -> std::optional<AvFilterLibrary> {
        vx::OnDemandLibrary library(TAVRO_AVFILTER_SONAME);
        AvFilterLibrary functions;
#define TAVRO_RESOLVE(name) library.resolve(#name, functions.name)
        // The && chain stops at the first name that fails to resolve, and the partly filled table
        // is then discarded in favour of nullopt.
        const bool complete = TAVRO_RESOLVE(avfilter_get_by_name) && TAVRO_RESOLVE(avfilter_graph_alloc) &&
                              TAVRO_RESOLVE(avfilter_graph_free) && TAVRO_RESOLVE(avfilter_graph_create_filter) &&
                              TAVRO_RESOLVE(avfilter_graph_parse_ptr) && TAVRO_RESOLVE(avfilter_graph_config) &&
                              TAVRO_RESOLVE(avfilter_link) && TAVRO_RESOLVE(avfilter_inout_alloc) &&
                              TAVRO_RESOLVE(avfilter_inout_free) && TAVRO_RESOLVE(av_buffersrc_add_frame_flags) &&
                              TAVRO_RESOLVE(av_buffersink_get_frame);
#undef TAVRO_RESOLVE
        if (!complete) {
            qCritical().noquote() << "[AvFilter] audio filters unavailable:" << QString::fromStdString(library.error());
            return std::nullopt;
        }
        return functions;
    }();
    return loaded ? &*loaded : nullptr;
}
