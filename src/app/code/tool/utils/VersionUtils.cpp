/*
 * Builds the program's version texts from constants and the configuration's release mode, and
 * turns a device's 16-bit firmware number into dotted text by reading its hexadecimal digits.
 */
#include "VersionUtils.h"

#include "BuildCommits.h"
#include "app/code/model/AppConfig.h"

#include <QStringList>

namespace {
const QString kAppVersion = QStringLiteral("2.0.4");
const QString kPreReleaseSuffix = QStringLiteral("-Beta.16");
const QString kDisplayPrefix = QStringLiteral("V");
} // namespace

QString appVersion()
{
    return kAppVersion;
}

QString appResourceVersion()
{
    QStringList parts = kAppVersion.split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    return parts.join(QLatin1Char('.'));
}

QString appVersionWithSuffix()
{
    if (AppConfig::getInstance()->ReleaseMode())
        return kDisplayPrefix + kAppVersion;
    return kDisplayPrefix + kAppVersion + kPreReleaseSuffix;
}

QString buildCommits()
{
    return QStringLiteral(TAVRO_BUILD_COMMITS);
}

QString firmwareVersionToString(quint16 version)
{
    // Each hexadecimal digit is one part, and a shorter number lacks the leading parts: 0x5 gives
    // "0.0.5". With four digits, 0x1210 keeps its third digit and gives "1.2.10".
    QString digits = QString::number(version, 16);
    switch (digits.size()) {
    case 1:
        return QStringLiteral("0.0.") + digits;
    case 2:
        return QStringLiteral("0.%1.%2").arg(digits[0]).arg(digits[1]);
    case 3:
        return QStringLiteral("%1.%2.%3").arg(digits[0]).arg(digits[1]).arg(digits[2]);
    default:
        // Four digits: the last two form the patch number, written without
        // a leading zero.
        if (digits[2] == QLatin1Char('0'))
            digits.remove(2, 1);
        return QStringLiteral("%1.%2.%3").arg(digits[0]).arg(digits[1]).arg(digits.mid(2));
    }
}
