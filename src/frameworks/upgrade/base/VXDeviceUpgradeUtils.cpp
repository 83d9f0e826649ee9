/*
 * Implements the upgrade helpers: two version comparers that treat trailing parts differently, the
 * range checks built on compareDottedVersion, and file, URL, clock and signing helpers.
 * compareVersionString splits on "/" and hands each pair of groups to comparePaddedParts, which
 * pads the shorter side with zeros. compareDottedVersion instead lets the longer version win once
 * the common parts tie. isLocalFileNewest hashes through fileMd5Hex, and firmwareFilePath takes
 * its name from fileNameFromUrl. No call keeps state for the next apart from one compiled pattern.
 */
#include "VXDeviceUpgradeUtils.h"

#include "frameworks/qt/tool/WallClock.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator64>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <limits>

namespace {

// Bytes read per step while hashing, so a large firmware image is never held in memory whole.
constexpr qint64 kMd5ReadChunk = 10240;
constexpr int kRandomDigitCount = 16;

// toInt that counts anything unreadable as 0.
int partValue(const QString &part)
{
    // QString::toInt gives 0 for "", "1a" or a number too large for int, so all of these rank
    // equal to "0".
    return part.toInt(nullptr, 10);
}

// 1, -1 or 0 for the first differing pair of "."-separated parts, missing
// parts counting as "0".
int comparePaddedParts(const QString &a, const QString &b)
{
    const QStringList partsA = a.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList partsB = b.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // Running to the longer list pads the shorter one with zeros: "1.10" against "1.9.5" decides
    // at the second part, 10 > 9, and gives 1.
    const qsizetype count = qMax(partsA.size(), partsB.size());
    for (qsizetype j = 0; j < count; ++j) {
        const int valueA = j < partsA.size() ? partValue(partsA[j]) : 0;
        const int valueB = j < partsB.size() ? partValue(partsB[j]) : 0;
        if (valueA != valueB)
            return valueA > valueB ? 1 : -1;
    }
    return 0;
}

} // namespace

namespace VXDeviceUpgrade {

// Each "/" group is compared in turn and the first group that differs decides. For "1.2/3" against
// "1.2", the second group compares "3" with the padded "0" and gives 1. An empty string splits
// into one empty group and so equals "0".
int compareVersionString(QString verStr1, QString verStr2)
{
    qInfo() << "verStr1:" << verStr1 << ", verStr2:" << verStr2;
    const QStringList groups1 = verStr1.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const QStringList groups2 = verStr2.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const qsizetype count = qMax(groups1.size(), groups2.size());
    const QString missing = QStringLiteral("0");
    for (qsizetype i = 0; i < count; ++i) {
        const int result = comparePaddedParts(i < groups1.size() ? groups1[i] : missing,
                                              i < groups2.size() ? groups2[i] : missing);
        if (result != 0)
            return result;
    }
    return 0;
}

bool isLocalFileNewest(QString filePath, QString md5)
{
    if (!QFileInfo::exists(filePath))
        return false;
    // Both sides are lower-cased, so a server digest in upper-case hex still matches the
    // lower-case hex fileMd5Hex produces.
    const QString md5Cal = fileMd5Hex(filePath).toLower();
    const QString md5Get = md5.toLower();
    qDebug() << "md5Cal:" << md5Cal << ", md5Get:" << md5Get;
    // A path that exists but cannot be read has no digest; an empty expected
    // digest must not vouch for it.
    return !md5Cal.isEmpty() && md5Cal == md5Get;
}

QString resolveLocalUpgradeJsonPath(const QString &dir, const QString &jsonName)
{
    const QDir folder(dir);
    if (!folder.exists()) {
        qCritical() << "local upgrade dir not exist:" << dir;
        return {};
    }
    // A named file must be in the folder; there is no fallback to scanning when it is missing.
    if (!jsonName.isEmpty()) {
        const QString path = folder.filePath(jsonName);
        if (QFile::exists(path))
            return path;
        qCritical() << "local upgrade json file not exist:" << path;
        return {};
    }
    const QStringList jsonFiles =
        folder.entryList(QStringList{QStringLiteral("*.json")}, QDir::Files, QDir::Unsorted);
    if (jsonFiles.isEmpty()) {
        qCritical() << "no json file found in local upgrade dir:" << dir;
        return {};
    }
    if (jsonFiles.size() > 1)
        qWarning() << "multiple json files found in local upgrade dir, use the first one:" << jsonFiles;
    return folder.filePath(jsonFiles.first());
}

} // namespace VXDeviceUpgrade

int compareDottedVersion(const QString &a, const QString &b)
{
    const QStringList partsA = a.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList partsB = b.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // Only the common parts are compared first. For "1.2" against "1.2.0" they tie, and the longer
    // list wins, giving -1 where compareVersionString gives 0.
    const qsizetype common = qMin(partsA.size(), partsB.size());
    for (qsizetype j = 0; j < common; ++j) {
        const int valueA = partValue(partsA[j]);
        const int valueB = partValue(partsB[j]);
        if (valueA != valueB)
            return valueA > valueB ? 1 : -1;
    }
    if (partsA.size() == partsB.size())
        return 0;
    return partsA.size() > partsB.size() ? 1 : -1;
}

bool isValidVersionFormat(QString version)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d+\\.\\d+\\.\\d+")));
    return pattern.match(version).hasMatch();
}

bool isVersionInRange(const QPair<QString, QString> &range, QString version)
{
    const QString &min = range.first;
    const QString &max = range.second;
    return (min.isEmpty() || compareDottedVersion(min, version) != 1)
           && (max.isEmpty() || compareDottedVersion(max, version) != -1);
}

bool isValidVersionRange(QString min, QString max)
{
    // ("2.0", "1.9") is invalid; ("2.0", "2.0.0") is valid because the longer max counts as newer.
    return min.isEmpty() || max.isEmpty() || compareDottedVersion(min, max) != 1;
}

QString fileMd5Hex(QString filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads up to the size seen at open, in chunks. An empty read ends the loop early, so a read
    // error yields the digest of what was read so far. An empty file yields the digest of no data,
    // not an empty string.
    qint64 remaining = file.size();
    while (remaining > 0) {
        const QByteArray chunk = file.read(qMin(remaining, kMd5ReadChunk));
        if (chunk.isEmpty())
            break;
        hash.addData(chunk);
        remaining -= chunk.size();
    }
    file.close();
    return QString::fromLatin1(hash.result().toHex());
}

QString fileNameFromUrl(QString url)
{
    // TolerantMode accepts loosely escaped addresses, and FullyDecoded turns percent escapes back
    // into characters, including "%2F" into "/".
    return QUrl(url, QUrl::TolerantMode).fileName(QUrl::FullyDecoded);
}

QString firmwareFilePath(const QString &folder, const QString &url)
{
    const QString name = fileNameFromUrl(url);
    // fileNameFromUrl cuts at an escaped "/" as well; the last segment as
    // the server wrote it must decode to the same name.
    const QString encodedPath = QUrl(url, QUrl::TolerantMode).path(QUrl::FullyEncoded);
    const QString segment = QUrl::fromPercentEncoding(
        encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());

    QString base = folder;
    // A separator is added only when one is missing; an empty folder stays empty, so the result is
    // relative to the working directory.
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('/');
    const QString path = base + name;

    bool valid = segment == name && !name.isEmpty() && name != QLatin1String(".")
                 && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
                 && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(u'\0'));
    if (valid) {
        // The cleaned path must sit directly in the cleaned folder: folder "dl" and name "fw.bin"
        // give parent "dl". An empty folder is compared as ".", which QFileInfo reports for a bare
        // file name.
        const QString parent = QDir::cleanPath(base.isEmpty() ? QStringLiteral(".") : base);
        valid = QFileInfo(QDir::cleanPath(path)).path() == parent;
    }
    if (!valid) {
        qCritical() << "invalid firmware file path:" << segment;
        return {};
    }
    return path;
}

int localFileSize(QString filePath)
{
    const QFileInfo info(filePath);
    // The size must fit in int; a larger regular file gets -1 like a missing one.
    if (!info.isFile() || info.size() > std::numeric_limits<int>::max())
        return -1;
    return int(info.size());
}

qint64 currentTimeMs()
{
    return vx::wallclock::nowMs();
}

QByteArray randomDigitString()
{
    QByteArray digits(kRandomDigitCount, '0');
    for (char &digit : digits)
        digit = char('0' + QRandomGenerator64::global()->bounded(9u));
    return digits;
}

QByteArray hmacSha256Base64(QByteArray key, QByteArray text, qint64 number)
{
    // The number is appended as decimal text: text "abc" with number 42 signs "abc42".
    const QByteArray message = text + QByteArray::number(number);
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toBase64();
}
