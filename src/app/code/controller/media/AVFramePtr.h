#pragma once

#include <QMetaType>

#include <memory>

struct AVFrame;

// A shared FFmpeg frame that frees itself when its last holder lets go; the
// raw-preview signals carry it across threads.
using AVFramePtr = std::shared_ptr<AVFrame>;

Q_DECLARE_METATYPE(AVFramePtr)
