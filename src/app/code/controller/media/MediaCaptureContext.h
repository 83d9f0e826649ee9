#pragma once

#include <QString>

// Capture parameters of one microphone, built by the media controller and
// shared with the microphone's capturer, which writes back `delayMs`.
struct MicContext
{
    QString audioPath;
    int sampleRate = 48000;
    int channels = 2;
    int delayMs = 0;
    // Linear factor.
    double volume = 1.0;
};

// Capture parameters of one camera, built by the media controller and shared
// with the camera's capturer.
struct VideoCaptureInfo
{
    int width = 0;
    int height = 0;
    QString videoPath;
    int fps = 0;
    // The camera's media-engine source.
    QString uuid;
};

// Capture parameters of one network device, built by the media controller and
// shared with the device's capturer.
struct MediaCaptureInfo
{
    // The RIST URL (or any URL FFmpeg opens); may carry a pass phrase, so it
    // is logged only redacted.
    QString url;
    int width = 1920;
    int height = 1080;
    int fps = 30;
    int sampleRate = 48000;
    int channels = 2;
    int audioDelayMs = 0;
    int ristBufferMs = 1000;
    // Linear factor.
    double volume = 1.0;
    // The device's media-engine source.
    QString uuid;
};
