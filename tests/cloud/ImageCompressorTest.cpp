/*
 * Tests ImageCompressor::compressIfNeeded, which returns either the source path or the path of a
 * JPEG copy in the caches folder, and sets ok to whether the returned file fits the byte limit.
 * The copy's name is the MD5 hex of the source path plus ".jpg", so each source path maps to one
 * copy, as expectedCopy reproduces. outcomeOf reads the quality and resolution from the single
 * info line logged when compression succeeds. Limits that must match the encoder exactly are
 * derived from jpegSize instead of being written as numbers.
 */
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/rpc/ImageCompressor.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace tavro::test;

namespace {

// The fixed seed makes the image repeatable, and random opaque pixels compress poorly, which keeps
// JPEG sizes large. Writing through QRgb assumes a 32-bit pixel format.
QImage noise(int width, int height, quint32 seed, QImage::Format format = QImage::Format_RGB32)
{
    QRandomGenerator random(seed);
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A quality of -1 keeps the writer's default.
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return data;
}

// The size the encoder gives the decoded file at a quality.
qint64 jpegSize(const QString &path, int quality)
{
    // The file is decoded and re-encoded at the given quality, so a limit equal to this size is
    // met at exactly that quality.
    return encoded(QImage(path), "jpeg", quality).size();
}

QString folder()
{
    return FileStoreManager::getCachesPath() + QStringLiteral("TAVRO_STUDIO_CompressedImages");
}

QString expectedCopy(const QString &source)
{
    return folder() + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Md5).toHex())
           + QStringLiteral(".jpg");
}

// "quality: 40 resolution: 320x320" out of the success line.
QString outcomeOf(const LogCapture &log)
{
    const QStringList lines = log.matching(QtInfoMsg, "[ImageCompressor] compressed:");
    if (lines.size() != 1)
        return QStringLiteral("%1 success lines").arg(lines.size());
    return lines[0].mid(lines[0].indexOf(QLatin1String("quality:")));
}

} // namespace

TEST(ImageCompressor, ShrinksOrExplainsWhyNot)
{
    TempDir dir;
    const QString noisy = dir.write("noisy.jpg", encoded(noise(500, 500, 1), "jpeg", 100));
    const QString tall = dir.write("tall.png", encoded(noise(321, 2000, 2), "png"));
    // The file is exactly at the limit and is returned untouched with ok true, so only a size
    // above the limit triggers work, and the content is never decoded.
    const QString exact = dir.write("exact.png", QByteArray(2097152, 'x'));
    const QString text = dir.write("notes.png", QByteArray(5000, 'n'));
    const QString huge = dir.filePath("huge.png");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is grown to one byte past 200 MiB without being written, enough to trip the
        // size check before decoding.
        ASSERT_TRUE(file.resize(209715201)); // sparse
    }
    // A non-empty directory is created at this source's copy path, so writing the copy fails.
    const QString blocked = dir.write("blocked.jpg", encoded(noise(400, 400, 3), "jpeg", 100));
    // A folder, not empty, where the copy would go.
    ASSERT_TRUE(QDir().mkpath(expectedCopy(blocked)));
    {
        QFile keep(expectedCopy(blocked) + "/keep");
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    }

    const struct
    {
        const char *name;
        QString source;
        std::function<qint64()> limit;
        bool ok;
        bool copy;        // a compressed copy comes back, not the source
        QString outcome;  // quality and resolution of the copy
        QString warning;  // a warning that must appear
    } rows[] = {
        {"exactly the limit", exact, [] { return 2097152; }, true, false, "0 success lines", {}},
        {"fits at 90", noisy, [&] { return jpegSize(noisy, 90); }, true, true, "quality: 90 resolution: 500x500", {}},
        {"fits at 70", noisy, [&] { return jpegSize(noisy, 70); }, true, true, "quality: 70 resolution: 500x500", {}},
        {"fits scaled once", noisy, [&] { return jpegSize(noisy, 40) - 1; }, true, true,
         "quality: 40 resolution: 400x400", {}},
        {"never fits", noisy, [] { return 1000; }, false, true, "quality: 40 resolution: 320x320",
         "[ImageCompressor] still exceeds limit after compression:"},
        {"narrow picture scaled at most once", tall, [] { return 1000; }, false, true,
         "quality: 40 resolution: 256x1600", "[ImageCompressor] still exceeds limit after compression:"},
        {"too large to decode", huge, [] { return 2097152; }, false, false, "0 success lines",
         "[ImageCompressor] file too large to attempt decode: " + huge},
        {"undecodable", text, [] { return 100; }, false, false, "0 success lines",
         "[ImageCompressor] decode failed: " + text},
        {"copy cannot be written", blocked, [] { return 1000; }, false, false, "0 success lines",
         "[ImageCompressor] write output file failed: " + expectedCopy(blocked)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const qint64 limit = row.limit();
        LogCapture log;
        // ok starts at the opposite of the expected value, so a pass shows the function wrote it.
        bool ok = !row.ok;
        const QString result = ImageCompressor::compressIfNeeded(row.source, limit, &ok);
        EXPECT_EQ(ok, row.ok);
        EXPECT_EQ(result, row.copy ? expectedCopy(row.source) : row.source);
        EXPECT_EQ(outcomeOf(log), row.outcome);
        if (!row.warning.isEmpty()) {
            EXPECT_EQ(log.count(QtWarningMsg, row.warning), 1);
        }
        if (row.copy) {
            // For any copy, ok must match whether the copy's size is at most the limit, including
            // the rows that never fit.
            EXPECT_EQ(row.ok, QFileInfo(result).size() <= limit);
            EXPECT_EQ(QImageReader(result).format(), "jpeg");
        }
    }
}

TEST(ImageCompressor, TransparentAreasBecomeWhite)
{
    TempDir dir;
    // The left 150 columns are made fully transparent, and the limit is one byte under the PNG
    // size so a copy must be made.
    QImage picture = noise(300, 300, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 150; ++x)
            picture.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    const QString source = dir.write("clear.png", encoded(picture, "png"));

    bool ok = false;
    const QString result = ImageCompressor::compressIfNeeded(source, QFileInfo(source).size() - 1, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(result, expectedCopy(source));
    const QImage copy(result);
    ASSERT_EQ(copy.size(), QSize(300, 300));
    EXPECT_FALSE(copy.hasAlphaChannel());
    for (const QPoint point : {QPoint(5, 5), QPoint(70, 150), QPoint(140, 295)}) {
        const QColor color = copy.pixelColor(point);
        // Every sampled point lies in the transparent half. Each channel at 245 or above allows
        // for JPEG error around white.
        EXPECT_GE(qMin(color.red(), qMin(color.green(), color.blue())), 245) << point.x() << "," << point.y();
    }
}

TEST(ImageCompressor, OneSourceHasOnePrivateCopy)
{
    // The folder holds this source's copy alone, whatever tests ran before.
    QDir(folder()).removeRecursively();
    TempDir dir;
    const QString source = dir.write("same.jpg", encoded(noise(500, 500, 5), "jpeg", 100));
    bool ok = false;
    ASSERT_EQ(ImageCompressor::compressIfNeeded(source, 50000, &ok), expectedCopy(source));
    // The same path gets new 400x300 content; the copy name depends only on the path, so the
    // second call overwrites the first copy.
    dir.write("same.jpg", encoded(noise(400, 300, 6), "jpeg", 100));
    ASSERT_EQ(ImageCompressor::compressIfNeeded(source, 50000, &ok), expectedCopy(source));

    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(expectedCopy(source)).fileName()});
    // A 4:3 ratio means the copy came from the second, 400x300 image and not from the 500x500 one.
    EXPECT_EQ(QImage(expectedCopy(source)).width() * 3, QImage(expectedCopy(source)).height() * 4);
    struct stat info{};
    ASSERT_EQ(::stat(folder().toLocal8Bit().constData(), &info), 0);
    // Only the permission bits are compared: owner read, write and search, and nothing for group
    // or others.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}
