/*
 * Checks the static product tables of VideoDeviceInfo, which map a device type to a product name,
 * a picture path and a turned picture path, together with the wifi level icons of
 * WirelessNetworkInfo. EdgeRows probes types at the table's edges and gaps, and TableCounts sweeps
 * every 16-bit id to check the table as a whole. The last test loads each resulting URL through a
 * QML Image to show that the resource exists and decodes. Picture paths are resource paths that
 * start with a colon, and prefixing "qrc" turns them into the URLs the views bind to.
 */
#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/model/device/WirelessNetworkInfo.h"

#include "support/LogCapture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// deviceImageForType returns kPictures plus a file name; deviceRotateImageForType returns kTurned
// plus a file name, or the normal picture when the type has no turned one.
constexpr const char *kPictures = ":res2/data/image/picture/device/";
constexpr const char *kTurned = ":res2/data/image/picture/device_rotate/";

DeviceType type(int value)
{
    return static_cast<DeviceType>(value);
}

// Every product id; no type outside this range can have a row.
template <typename Visit>
void forEveryProductId(Visit visit)
{
    // Covers all 65536 ids including 0xFFFF; value is an int so the loop can pass the last id and
    // end, where a 16-bit counter would wrap and never stop.
    for (int value = 0; value <= 0xFFFF; ++value)
        visit(type(value));
}

} // namespace

TEST(DeviceProducts, EdgeRows)
{
    struct Row
    {
        int type;
        const char *name;
        const char *picture;
        const char *turned;
    };
    const QString pictures = QLatin1String(kPictures);
    const QString turned = QLatin1String(kTurned);
    const Row rows[] = {
        // A name without a picture.
        {0x00DB, "REMOTE", "", ""},
        // No row, inside and outside the range of the table.
        {0x00DC, "", "", ""},
        {0x0100, "", "", ""},
        {0x009A, "", "", ""},
        {0x013D, "", "", ""},
        {0xFFFF, "", "", ""},
        {-1, "", "", ""},
        // A shared picture with a turned one of the same name.
        {0x0102, "Orbi Dual", "Orbi.png", "Orbi.png"},
        // No turned picture: the normal one, in its own folder.
        {0x00E5, "Z27T 4K", "Z915_AF.png", nullptr},
        {0x009B, "W520", "W520.png", nullptr},
        {0x013C, "Kelo", "Kelo.png", nullptr},
        {0x0126, "G9403", "G9403.png", "G9403.png"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.type);
        // An empty picture field means an empty path; a null turned field means the turned picture
        // is the normal one, an empty one means no turned picture, and otherwise it is the name
        // inside kTurned.
        const QString picture = *row.picture ? pictures + QLatin1String(row.picture) : QString();
        const QString turnedPicture =
            !row.turned ? picture : (*row.turned ? turned + QLatin1String(row.turned) : QString());
        EXPECT_EQ(VideoDeviceInfo::productNameForType(type(row.type)), QLatin1String(row.name));
        EXPECT_EQ(VideoDeviceInfo::deviceImageForType(type(row.type)), picture);
        EXPECT_EQ(VideoDeviceInfo::deviceRotateImageForType(type(row.type)), turnedPicture);

        VideoDeviceInfo device;
        device.setDeviceType(type(row.type));
        // The instance URL is the static turned path with "qrc" in front, so a type without a row
        // yields just "qrc".
        EXPECT_EQ(device.getDeviceRotateImgUrl(), QLatin1String("qrc") + turnedPicture);
    }
}

TEST(DeviceProducts, TableCounts)
{
    int types = 0;
    int turned = 0;
    QSet<QString> names;
    QSet<QString> pictures;
    forEveryProductId([&](DeviceType t) {
        const QString name = VideoDeviceInfo::productNameForType(t);
        const QString picture = VideoDeviceInfo::deviceImageForType(t);
        const QString turnedPicture = VideoDeviceInfo::deviceRotateImageForType(t);
        if (name.isEmpty()) {
            // A type without a name must have no pictures either, and it is left out of every
            // count.
            EXPECT_TRUE(picture.isEmpty() && turnedPicture.isEmpty()) << int(t);
            return;
        }
        ++types;
        names.insert(name);
        if (!picture.isEmpty())
            pictures.insert(picture);
        // A distinct turned picture differs only by folder: it lives under kTurned with the same
        // file name as the normal one.
        if (turnedPicture != picture) {
            ++turned;
            EXPECT_TRUE(turnedPicture.startsWith(QLatin1String(kTurned))) << int(t);
            EXPECT_EQ(turnedPicture.section(QLatin1Char('/'), -1), picture.section(QLatin1Char('/'), -1));
        }
    });
    // 38 named types share 29 names and 23 distinct pictures, and 6 of them have a turned picture
    // of their own.
    EXPECT_EQ(types, 38);
    EXPECT_EQ(names.size(), 29);
    EXPECT_EQ(pictures.size(), 23);
    EXPECT_EQ(turned, 6);
}

// The views use these URLs as image sources as they are.
TEST(DeviceProducts, EveryPictureAndWifiIconLoadsInQml)
{
    QSet<QString> urls;
    forEveryProductId([&](DeviceType t) {
        for (const QString &path :
             {VideoDeviceInfo::deviceImageForType(t), VideoDeviceInfo::deviceRotateImageForType(t)}) {
            if (!path.isEmpty())
                urls.insert(QLatin1String("qrc") + path);
        }
    });
    // 23 pictures plus 4 distinct turned ones; the 4 wifi icons must then add 4 new URLs, so none
    // may equal a picture URL.
    EXPECT_EQ(urls.size(), 23 + 4);
    for (int level = 0; level <= 3; ++level)
        urls.insert(WirelessNetworkInfo::wifiLevelImgForLevel(level));
    ASSERT_EQ(urls.size(), 23 + 4 + 4);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    // With asynchronous off, a local resource loads during creation, so status is final without
    // running an event loop.
    component.setData("import QtQuick\nImage { asynchronous: false }", QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    for (const QString &url : urls) {
        SCOPED_TRACE(url.toStdString());
        // Collects the messages logged while this one image is created, so any warning fails that
        // URL.
        tavro::test::LogCapture log;
        QScopedPointer<QObject> image(component.createWithInitialProperties({{QStringLiteral("source"), QUrl(url)}}));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->property("status").toInt(), 1); // Image.Ready
        // A positive implicit size shows that the file decoded, not merely that the URL resolved.
        EXPECT_GT(image->property("implicitWidth").toReal(), 0);
        EXPECT_GT(image->property("implicitHeight").toReal(), 0);
        EXPECT_EQ(log.count(QtWarningMsg, QString()), 0);
    }
}
