/*
 * Makes a JPEG copy of a picture that is over a byte limit, first by lowering the quality and then
 * by shrinking the image. The copy goes to a private cache folder under a name taken from the
 * source path. compressIfNeeded decides, decodes, encodes and writes; compressedImagePath and
 * compressedImageFolder fix where the copy goes and create the folder on the way. The same source
 * path maps to the same copy each time, so a later compression replaces the earlier one.
 */
#include "ImageCompressor.h"

#include "app/code/FileStore/FileStoreManager.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

namespace {

const QString kFolderName = QStringLiteral("TAVRO_STUDIO_CompressedImages");
// Quality tries run 90, 80, 70, 60, 50 and 40; the scaling loop keeps whichever quality was
// reached.
constexpr int kFirstQuality = 90;
constexpr int kLowestQuality = 40;
constexpr int kQualityStep = 10;
// Scaling stops once either side is 320 pixels or less, and the last step may go below that:
// 500x400 becomes 400x320.
constexpr int kSmallestSide = 320;

// Empty when the encoder fails.
QByteArray encodeJpeg(const QImage &image, int quality)
{
    // Encodes into memory, so the size can be compared with the limit before anything touches the
    // disk.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return QByteArray();
    return data;
}

// Paints the image over an opaque white canvas: fully opaque pixels keep their colour, and partly
// transparent ones blend toward white.
QImage onWhite(const QImage &image)
{
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    return opaque;
}

} // namespace

QString ImageCompressor::compressedImageFolder()
{
    // The caches path and the folder name are joined directly, with no separator added between
    // them.
    const QString folder = FileStoreManager::getCachesPath() + kFolderName;
    // Private pictures: readable by the user alone, from the first moment.
    if (!QFileInfo(folder).isDir())
        QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString ImageCompressor::compressedImagePath(const QString &filePath)
{
    // MD5 of the UTF-8 path, in hex: one path always names one copy, and two different paths to
    // the same file give two copies.
    const QByteArray digest = QCryptographicHash::hash(filePath.toUtf8(), QCryptographicHash::Md5).toHex();
    return compressedImageFolder() + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".jpg");
}

QString ImageCompressor::compressIfNeeded(const QString &filePath, qint64 limitBytes, bool *ok)
{
    auto result = [ok](bool value) {
        if (ok)
            *ok = value;
    };

    const qint64 size = QFileInfo(filePath).size();
    // Within the limit, the source is used unchanged and nothing is decoded.
    if (size <= limitBytes) {
        result(true);
        return filePath;
    }
    qInfo().noquote() << "[ImageCompressor] file exceeds limit, compressing:" << filePath << "size:" << size
                      << "limit:" << limitBytes;

    // Above kDecodeLimitBytes the file is refused before any decode, and the source path comes
    // back.
    if (size > kDecodeLimitBytes) {
        qWarning().noquote() << "[ImageCompressor] file too large to attempt decode:" << filePath << "size:" << size
                             << "decodeLimit:" << kDecodeLimitBytes;
        result(false);
        return filePath;
    }

    QImageReader reader(filePath);
    // Applies the orientation stored in the file, so the pixels of the copy are already upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        qWarning().noquote() << "[ImageCompressor] decode failed:" << filePath << "error:" << reader.errorString();
        result(false);
        return filePath;
    }
    // JPEG has no transparency: transparent areas become white, not black.
    if (image.hasAlphaChannel())
        image = onWhite(image);

    int quality = kFirstQuality;
    QByteArray data = encodeJpeg(image, quality);
    // Quality is lowered first; the loop also stops on an empty result, which marks an encoder
    // failure.
    while (!data.isEmpty() && data.size() > limitBytes && quality > kLowestQuality) {
        quality -= kQualityStep;
        data = encodeJpeg(image, quality);
    }
    while (!data.isEmpty() && data.size() > limitBytes && image.width() > kSmallestSide
           && image.height() > kSmallestSide) {
        // Each pass scales both sides to four fifths, rounding down, and re-encodes at the quality
        // reached above; for example, 4000x3000 becomes 3200x2400, then 2560x1920.
        image = image.scaled((image.width() * 4) / 5, (image.height() * 4) / 5, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
        data = encodeJpeg(image, quality);
    }
    if (data.isEmpty()) {
        qWarning().noquote() << "[ImageCompressor] JPEG encode failed:" << filePath;
        result(false);
        return filePath;
    }
    if (data.size() > limitBytes)
        qWarning().noquote() << "[ImageCompressor] still exceeds limit after compression:" << filePath
                             << "size:" << data.size();

    const QString out = compressedImagePath(filePath);
    // Replaced whole; unbuffered, so that a short write shows here.
    QSaveFile file(out);
    // write must accept every byte; commit then replaces any earlier copy in one step, so a failed
    // run leaves the old copy as it was.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(data) == data.size();
    written = written && file.commit();
    if (!written) {
        qWarning().noquote() << "[ImageCompressor] write output file failed:" << out << "error:" << file.errorString();
        // Marks the write as cancelled, so the temporary file is dropped rather than committed.
        file.cancelWriting();
        result(false);
        return filePath;
    }

    qInfo().noquote() << "[ImageCompressor] compressed:" << filePath << "->" << out << "size:" << data.size()
                      << "quality:" << quality
                      << "resolution:" << QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
    // A copy that is still too large is returned anyway, with ok false.
    result(data.size() <= limitBytes);
    return out;
}
