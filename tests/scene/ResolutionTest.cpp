/*
 * Checks the resolution helpers and the PushPullParam record. kResolutionSizes maps nine names to
 * width and height pairs and is iterated in name order. Looking up a size by name falls back to
 * 1920 by 1080, while looking up a name by size gives an empty string. A separate numeric setting
 * maps to six sizes, and only seven names count as stream qualities. PushPullParam takes its name
 * from the table and orders records by height, then width, then fps.
 */
#include "app/code/controller/media/PushPullParam.h"

#include <gtest/gtest.h>

#include <limits>

using Size = std::pair<std::int32_t, std::int32_t>;

TEST(ResolutionTable, HoldsTheNineSizesInNameOrder)
{
    // Names compare as strings, so "1080P" comes before "2K" and "360P" before "480P". The order
    // is not by pixel count.
    const QList<std::pair<QString, Size>> expected{
        {"1080P", {1920, 1080}}, {"2K", {2560, 1440}}, {"360P", {640, 360}},
        {"480P", {864, 486}},    {"4K", {3840, 2160}}, {"576P", {1024, 576}},
        {"600P", {800, 600}},    {"720P", {1280, 720}}, {"960P", {1820, 960}},
    };
    QList<std::pair<QString, Size>> actual;
    // Collects each key and value in the map's own iteration order.
    for (auto it = kResolutionSizes.constBegin(); it != kResolutionSizes.constEnd(); ++it)
        actual.append({it.key(), it.value()});
    EXPECT_EQ(actual, expected);
}

TEST(ResolutionTable, NameToSizeIsExactWithAFullHdFallback)
{
    const std::pair<const char *, Size> cases[] = {
        {"1080P", {1920, 1080}}, {"480P", {864, 486}}, {"960P", {1820, 960}},
        {"600P", {800, 600}},    {"4K", {3840, 2160}}, {"360P", {640, 360}},
        // Not in the table: no case folding, no trimming.
        {"1080p", {1920, 1080}}, {" 1080P", {1920, 1080}}, {"", {1920, 1080}},
        {"4k", {1920, 1080}},    {"720P ", {1920, 1080}},
    };
    // The pair form and the QSize form must agree for every name, including the fallback cases.
    for (const auto &[name, size] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(resolutionPairFromName(QString::fromLatin1(name)), size);
        EXPECT_EQ(resolutionSizeFromName(QString::fromLatin1(name)), QSize(size.first, size.second));
    }
    // A null QString falls back the same way as the empty string above.
    EXPECT_EQ(resolutionPairFromName(QString()), Size(1920, 1080));
}

TEST(ResolutionTable, SizeToNameAndSettingToSize)
{
    // Only an exact width and height pair matches. 854 by 480 is not the table's 480P size, and
    // 1080 by 1920 is not 1080P turned on its side.
    const std::pair<Size, const char *> names[] = {
        {{1920, 1080}, "1080P"}, {{864, 486}, "480P"}, {{1820, 960}, "960P"},
        {{854, 480}, ""},        {{1080, 1920}, ""},  {{0, 0}, ""},
    };
    for (const auto &[size, name] : names) {
        SCOPED_TRACE(name);
        const QString found = resolutionNameFromSize(size);
        EXPECT_EQ(found, QLatin1String(name));
        // A miss returns an empty but non-null string.
        EXPECT_FALSE(found.isNull());
    }

    // Settings 0 to 5 run from 4K down to 360P. Any higher value, up to the uint8 maximum of 255,
    // gives 0 by 0.
    const std::pair<int, Size> settings[] = {
        {0, {3840, 2160}}, {1, {2560, 1440}}, {2, {1920, 1080}}, {3, {1280, 720}},
        {4, {864, 486}},   {5, {640, 360}},   {6, {0, 0}},       {255, {0, 0}},
    };
    for (const auto &[setting, size] : settings)
        EXPECT_EQ(videoResolutionToSize(static_cast<std::uint8_t>(setting)), size) << setting;
}

TEST(ResolutionTable, SevenNamesAreOfferedAsStreamQualities)
{
    for (const char *name : {"4K", "2K", "1080P", "720P", "576P", "480P", "360P"})
        EXPECT_TRUE(isSupportedResolutionName(QString::fromLatin1(name))) << name;
    // 960P and 600P are in the size table but are not offered. The match is exact, so case and
    // spaces matter here as well.
    for (const char *name : {"960P", "600P", "1080p", "", " 4K", "8K"})
        EXPECT_FALSE(isSupportedResolutionName(QString::fromLatin1(name))) << name;
}

TEST(PushPullParamRecord, NamedBySizeOrZeroedWithTheRatesKept)
{
    // 1280 by 720 is in the table, so the record takes the name 720P and keeps its size.
    const PushPullParam hd(1280, 720, 30, 4000, 3000, 1000);
    EXPECT_EQ(hd.name, QStringLiteral("720P"));
    EXPECT_EQ(hd.width, 1280);
    EXPECT_EQ(hd.height, 720);

    // 1366 by 768 has no row, so the name is empty and width and height are zeroed. The fps and
    // the three bitrates are kept as given.
    const PushPullParam odd(1366, 768, 25, 6000, 5000, 2000);
    EXPECT_TRUE(odd.name.isEmpty());
    EXPECT_EQ(odd.width, 0);
    EXPECT_EQ(odd.height, 0);
    EXPECT_EQ(odd.fps, 25);
    EXPECT_EQ(odd.maxBitrate, 6000);
    EXPECT_EQ(odd.defaultBitrate, 5000);
    EXPECT_EQ(odd.minBitrate, 2000);

    // toString ends with a space after the last field.
    EXPECT_EQ(hd.toString(), QStringLiteral("name:720P width:1280 height:720 fps:30 "
                                            "maxBitrate:4000 defaultBitrate:3000 minBitrate:1000 "));
}

TEST(PushPullParamRecord, EqualityCoversTheNameAndEveryNumber)
{
    const PushPullParam base(1920, 1080, 30, 8000, 6000, 2000);
    EXPECT_EQ(base, PushPullParam(1920, 1080, 30, 8000, 6000, 2000));
    // A change of one in minBitrate is enough to make the records differ.
    EXPECT_NE(base, PushPullParam(1920, 1080, 30, 8000, 6000, 2001));
    EXPECT_NE(base, PushPullParam(1920, 1080, 60, 8000, 6000, 2000));
    PushPullParam renamed = base;
    renamed.name = QStringLiteral("FHD");
    // The same numbers under another name are not equal.
    EXPECT_NE(base, renamed);
}

TEST(PushPullParamRecord, HigherByHeightThenWidthThenFpsUnsigned)
{
    // Builds a record with only the three compared fields set.
    const auto quality = [](int width, int height, int fps) {
        PushPullParam p;
        p.width = width;
        p.height = height;
        p.fps = fps;
        return p;
    };
    struct Case
    {
        PushPullParam a, b;
        bool aHigher;
    };
    const Case cases[] = {
        {quality(1280, 1080, 15), quality(3840, 720, 60), true},   // height decides
        {quality(1920, 1080, 15), quality(1440, 1080, 60), true},  // then width
        {quality(1920, 1080, 60), quality(1920, 1080, 30), true},  // then fps
        {quality(1920, 1080, 30), quality(1920, 1080, 30), false}, // equal is not higher
        {quality(1920, 720, 60), quality(1280, 1080, 30), false},
        // Unsigned: a negative number counts as a very large one.
        {quality(0, -1, 0), quality(3840, 2160, 60), true},
        {quality(1920, 1080, -1), quality(1920, 1080, 120), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.a.toString() + QStringLiteral("vs ") + c.b.toString()).toStdString());
        // The fields are compared as unsigned values. Height -1 becomes the largest unsigned value
        // and beats 2160, and fps -1 beats 120.
        EXPECT_EQ(c.a > c.b, c.aHigher);
        if (c.aHigher) {
            // Where a is higher, b must not also be higher, so the ordering is strict.
            EXPECT_FALSE(c.b > c.a);
        }
    }
}
