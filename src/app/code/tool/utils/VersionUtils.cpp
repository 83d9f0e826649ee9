#include "VersionUtils.h"

#include "BuildCommits.h"
#include "app/code/model/AppConfig.h"

namespace {
const QString kAppVersion = QStringLiteral("2.0.4");
const QString kPreReleaseSuffix = QStringLiteral("-Beta.16");
const QString kDisplayPrefix = QStringLiteral("V");
} // namespace

QString appVersion()
{
    return kAppVersion;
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
