#pragma once

// Stream qualities by their short resolution names ("1080P", "4K", ...) and
// the table that ties those names to pixel sizes.

#include <QMap>
#include <QMetaType>
#include <QSize>
#include <QString>

#include <cstdint>
#include <utility>

// Name to (width, height). Built during static initialisation and only read
// afterwards, from several threads without a lock: touch it through const
// access only, so no lookup changes the map or its sharing state. Walks run
// in key order ("1080P", "2K", "360P", ...), not in the order of the sizes.
extern const QMap<QString, std::pair<std::int32_t, std::int32_t>> kResolutionSizes;

// One stream quality. A size without a name in the table is not a quality
// the program offers: its name stays empty and its size is zeroed.
struct PushPullParam
{
    PushPullParam() = default;
    PushPullParam(int width, int height, int fps, int maxBitrate, int defaultBitrate,
                  int minBitrate);

    bool operator==(const PushPullParam &other) const = default;
    // Whether this quality is higher than the other: by height, then width,
    // then fps, each compared unsigned.
    bool operator>(const PushPullParam &other) const;

    QString toString() const;

    QString name;
    int width = 0;
    int height = 0;
    int fps = 0;
    int maxBitrate = 0;
    int defaultBitrate = 0;
    int minBitrate = 0;
};

// The seven names offered as stream qualities; "960P" and "600P" are sizes
// of the table that are not offered.
bool isSupportedResolutionName(const QString &name);
// Exact, case-sensitive name; 1920 x 1080 for a name outside the table.
QSize resolutionSizeFromName(const QString &name);
std::pair<std::int32_t, std::int32_t> resolutionPairFromName(const QString &name);
// The record and live resolution setting (one byte): 0 "4K", 1 "2K",
// 2 "1080P", 3 "720P", 4 "480P", 5 "360P"; 0 x 0 for any other value.
std::pair<std::int32_t, std::int32_t> videoResolutionToSize(std::uint8_t value);
// Empty (not null) for a size outside the table.
QString resolutionNameFromSize(const std::pair<std::int32_t, std::int32_t> &size);

Q_DECLARE_METATYPE(PushPullParam)
