#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QtGlobal>

// Version, file and time helpers of the firmware upgrade. Stateless; any
// thread may call them. This header names no upgrade class, so code outside
// the upgrade (minimum firmware versions of device features) includes it for
// compareDottedVersion alone.

namespace VXDeviceUpgrade {

// Compares versions made of "/"-separated groups of "."-separated numbers
// (one group per chip of a device). Missing groups and parts, and parts that
// are not numbers, count as 0, so "1.2" equals "1.2.0". 1 when verStr1 is
// newer, -1 when older, 0 when equal.
int compareVersionString(QString verStr1, QString verStr2);

// True when the file exists and its MD5 equals md5, hexadecimal digits
// compared without regard to case.
bool isLocalFileNewest(QString filePath, QString md5);

// The firmware JSON of a local upgrade folder: jsonName in dir when given,
// otherwise the first "*.json" the folder lists. Empty, with a log line,
// when the folder or the file is missing.
QString resolveLocalUpgradeJsonPath(const QString &dir, const QString &jsonName);

} // namespace VXDeviceUpgrade

// Compares two dotted versions part by part (parts that are not numbers
// count as 0). When the common parts are equal the longer version is newer:
// "1.2" is older than "1.2.0". 1 when a is newer, -1 when older, 0 when equal.
int compareDottedVersion(const QString &a, const QString &b);

// Three runs of ASCII digits separated by single dots, nothing else.
bool isValidVersionFormat(QString version);
// Both bounds inclusive; an empty bound is open.
bool isVersionInRange(const QPair<QString, QString> &range, QString version);
// False only when both bounds are set and min is newer than max.
bool isValidVersionRange(QString min, QString max);

// Lower-case hexadecimal MD5 of the file; empty when it cannot be opened.
QString fileMd5Hex(QString filePath);

// The decoded last path segment of the URL, without query or fragment;
// empty when the path ends in "/".
QString fileNameFromUrl(QString url);

// Where a firmware file downloaded from url lies in folder: the folder joined
// with fileNameFromUrl(url). The server chooses that name, so a name that is
// empty, "." or "..", or holds "/", "\" or NUL after decoding, and any path
// that would leave the folder, gives an empty path and a critical log line.
QString firmwareFilePath(const QString &folder, const QString &url);

// Size in bytes of a regular file; -1 for a folder, a missing path, or a
// file too large for the result.
int localFileSize(QString filePath);

// Milliseconds since 1970 from the replaceable wall clock (vx::wallclock).
qint64 currentTimeMs();

// 16 random characters from the digits 0 to 8 (9 never occurs).
QByteArray randomDigitString();

// Base64 of HMAC-SHA-256 under key of text followed by the decimal number.
QByteArray hmacSha256Base64(QByteArray key, QByteArray text, qint64 number);
