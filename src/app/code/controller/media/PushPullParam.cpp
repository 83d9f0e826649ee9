/*
 * Ties short resolution names to pixel sizes through one static table and builds stream-quality
 * records on top of it. The constructor looks up the name of its size and zeroes width and height
 * when the table has none. The free functions translate a name to a size (falling back to 1920 x
 * 1080), a size back to a name, and a one-byte setting index to a size. Every lookup walks the
 * table linearly through const iterators.
 */
#include "PushPullParam.h"

#include <array>
#include <optional>

namespace {

using Size = std::pair<std::int32_t, std::int32_t>;

QMap<QString, Size> buildResolutionSizes()
{
    QMap<QString, Size> table;
    table.insert(QStringLiteral("4K"), {3840, 2160});
    table.insert(QStringLiteral("2K"), {2560, 1440});
    table.insert(QStringLiteral("1080P"), {1920, 1080});
    table.insert(QStringLiteral("960P"), {1820, 960});
    table.insert(QStringLiteral("720P"), {1280, 720});
    table.insert(QStringLiteral("600P"), {800, 600});
    table.insert(QStringLiteral("576P"), {1024, 576});
    table.insert(QStringLiteral("480P"), {864, 486});
    table.insert(QStringLiteral("360P"), {640, 360});
    return table;
}

constexpr Size kFallbackSize{1920, 1080};

std::optional<Size> sizeOfName(const QString &name)
{
    // Walks with const iterators, so the shared table is only read; a name that is not a key
    // yields no value rather than a default pair.
    for (auto it = kResolutionSizes.constBegin(); it != kResolutionSizes.constEnd(); ++it) {
        if (it.key() == name)
            return it.value();
    }
    return std::nullopt;
}

// Null when the table has no entry of that size.
QString nameOfSize(const Size &size)
{
    // If two names shared a size, the first in key order would be returned.
    for (auto it = kResolutionSizes.constBegin(); it != kResolutionSizes.constEnd(); ++it) {
        if (it.value() == size)
            return it.key();
    }
    return QString();
}

} // namespace

const QMap<QString, Size> kResolutionSizes = buildResolutionSizes();

// name is declared first in the struct, so it is set before width and height, which depend on it:
// (1280, 720) keeps its size as "720P", while (1000, 1000) gets a null name and a 0 x 0 size. fps
// and the bitrates are kept in both cases.
PushPullParam::PushPullParam(int width, int height, int fps, int maxBitrate, int defaultBitrate,
                             int minBitrate)
    : name(nameOfSize({width, height}))
    , width(name.isNull() ? 0 : width)
    , height(name.isNull() ? 0 : height)
    , fps(fps)
    , maxBitrate(maxBitrate)
    , defaultBitrate(defaultBitrate)
    , minBitrate(minBitrate)
{
}

bool PushPullParam::operator>(const PushPullParam &other) const
{
    // Arrays compare element by element, so height decides first: 1080 beats 720 whatever the fps.
    // At equal height and width, 60 fps beats 30. A negative value cast to unsigned ranks above
    // every positive one.
    const auto key = [](const PushPullParam &p) {
        return std::array<std::uint32_t, 3>{static_cast<std::uint32_t>(p.height),
                                            static_cast<std::uint32_t>(p.width),
                                            static_cast<std::uint32_t>(p.fps)};
    };
    return key(*this) > key(other);
}

QString PushPullParam::toString() const
{
    return QStringLiteral("name:%1 ").arg(name) + QStringLiteral("width:%1 ").arg(width)
        + QStringLiteral("height:%1 ").arg(height) + QStringLiteral("fps:%1 ").arg(fps)
        + QStringLiteral("maxBitrate:%1 ").arg(maxBitrate)
        + QStringLiteral("defaultBitrate:%1 ").arg(defaultBitrate)
        + QStringLiteral("minBitrate:%1 ").arg(minBitrate);
}

bool isSupportedResolutionName(const QString &name)
{
    static const std::array<QLatin1String, 7> kSupported{
        QLatin1String("4K"),   QLatin1String("2K"),   QLatin1String("1080P"),
        QLatin1String("720P"), QLatin1String("576P"), QLatin1String("480P"),
        QLatin1String("360P"),
    };
    // An exact, case-sensitive match: "1080p" is not supported, and neither is "960P", even though
    // the table has it.
    for (const QLatin1String &supported : kSupported) {
        if (name == supported)
            return true;
    }
    return false;
}

QSize resolutionSizeFromName(const QString &name)
{
    const auto [width, height] = resolutionPairFromName(name);
    return QSize(width, height);
}

Size resolutionPairFromName(const QString &name)
{
    // An unknown name such as "8K" gives {1920, 1080}.
    return sizeOfName(name).value_or(kFallbackSize);
}

Size videoResolutionToSize(std::uint8_t value)
{
    static constexpr std::array<const char *, 6> kSettingNames{"4K",   "2K",   "1080P",
                                                               "720P", "480P", "360P"};
    // The index is bounds-checked first: 2 gives "1080P" and so {1920, 1080}, while 6 gives {0,
    // 0}.
    if (value >= kSettingNames.size())
        return {0, 0};
    return resolutionPairFromName(QString::fromLatin1(kSettingNames[value]));
}

QString resolutionNameFromSize(const Size &size)
{
    const QString name = nameOfSize(size);
    // Turns the null that nameOfSize returns for an unknown size, e.g. {100, 100}, into an empty
    // string.
    return name.isNull() ? QStringLiteral("") : name;
}
