#pragma once

// For the benchmarks that run the program's engine and a bare libobs, each
// in a child process: the engine as a bare process starts it (the program's
// platform set-up, start-up without configuration folders, one video reset)
// and a child's environment with configuration folders of its own.

#include "app/code/obs_core/ObsEnginePlatform.h"

#include <obs.h>

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdint>

// The canvas of base and output size width x height at fpsNum/fpsDen on the
// OpenGL renderer, in the program's output format and colours.
inline obs_video_info bareVideoInfo(std::uint32_t width, std::uint32_t height, std::uint32_t fpsNum,
                                    std::uint32_t fpsDen, std::uint32_t outputWidth = 0,
                                    std::uint32_t outputHeight = 0)
{
    obs_video_info ovi{};
    ovi.graphics_module = "libobs-opengl";
    ovi.fps_num = fpsNum;
    ovi.fps_den = fpsDen;
    ovi.base_width = width;
    ovi.base_height = height;
    ovi.output_width = outputWidth ? outputWidth : width;
    ovi.output_height = outputHeight ? outputHeight : height;
    ovi.output_format = VIDEO_FORMAT_NV12;
    ovi.colorspace = VIDEO_CS_709;
    ovi.range = VIDEO_RANGE_PARTIAL;
    ovi.scale_type = OBS_SCALE_BICUBIC;
    ovi.gpu_conversion = true;
    return ovi;
}

// The platform and the start-up, without video yet; false when either
// failed.
inline bool startBareEngineWithoutVideo()
{
    return prepareEnginePlatform() && obs_startup("en-US", nullptr, nullptr);
}

// Platform, start-up and a canvas as bareVideoInfo describes it; false
// when any step failed.
inline bool startBareEngine(std::uint32_t width, std::uint32_t height, std::uint32_t fpsNum, std::uint32_t fpsDen,
                            std::uint32_t outputWidth = 0, std::uint32_t outputHeight = 0)
{
    if (!startBareEngineWithoutVideo())
        return false;
    obs_video_info ovi = bareVideoInfo(width, height, fpsNum, fpsDen, outputWidth, outputHeight);
    return obs_reset_video(&ovi) == OBS_VIDEO_SUCCESS;
}

// A source of the input type `id` (registered here) in `scene`, fed from
// outside through obs_source_output_video, each frame shown as soon as it
// comes, as the program's camera source; null when it could not be made.
inline obs_source_t *addBareCameraSource(obs_scene_t *scene, const char *id)
{
    obs_source_info info{};
    info.id = id;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_ASYNC_VIDEO;
    info.get_name = [](void *) { return "bare camera"; };
    info.create = [](obs_data_t *, obs_source_t *source) -> void * { return source; };
    info.destroy = [](void *) {};
    obs_register_source(&info);
    obs_source_t *source = obs_source_create(id, id, nullptr, nullptr);
    if (!source)
        return nullptr;
    obs_source_set_async_unbuffered(source, true);
    obs_scene_add(scene, source);
    return source;
}

// This process's environment with the configuration, data and cache folders
// below `home`, on X unless a platform is set.
inline QProcessEnvironment freshChildEnvironment(const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name)));
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}
