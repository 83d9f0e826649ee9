/*
 * Keeps a small JSON object made of a started flag and a target version. markStarted writes it
 * just before an installer runs. On the next start, evaluateAtStart reads it, decides whether the
 * installation reached its target, removes or keeps the installers, and clears the flag. Both
 * writes go through FileStoreManager as compact JSON.
 */
#include "AppUpgradeCache.h"

#include "app/code/FileStore/FileStoreManager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace AppUpgradeCache {

namespace {
const QString kStartUpgrade = QStringLiteral("startupgrade");
const QString kTargetVersion = QStringLiteral("target_version");
} // namespace

QString filePath(const QString &cacheDir)
{
    return QDir(cacheDir).filePath(QStringLiteral("upgrade.json"));
}

void evaluateAtStart(const QString &cacheDir, const QString &runningVersion)
{
    QFile file(filePath(cacheDir));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Text that is not a JSON object gives an empty object; its missing flag reads as false, so
    // nothing more happens.
    QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    if (!state.value(kStartUpgrade).toBool(false))
        return;

    const QString target = state.value(kTargetVersion).toString();
    QString current = runningVersion;
    // A target that contains "Beta" is compared with the running version plus the fixed suffix, so
    // running "2.0.4" matches the target "2.0.4-Beta.16".
    if (target.contains(QLatin1String("Beta")))
        current += QStringLiteral("-Beta.16");
    // An empty target never matches, so the installers are kept.
    if (!target.isEmpty() && target == current) {
        qInfo() << "cacheDir = " << cacheDir;
        QDir dir(cacheDir);
        // Only files named *.exe directly in the cache folder are removed; a removal that fails is
        // simply not logged.
        const QStringList installers = dir.entryList({QStringLiteral("*.exe")}, QDir::Files);
        for (const QString &name : installers) {
            if (dir.remove(name))
                qInfo() << QStringLiteral("removed installer: %1").arg(name);
        }
    } else {
        qInfo() << QStringLiteral("upgrade not completed, keep installer. target:%1 current:%2").arg(target, current);
    }

    // The flag is cleared on both paths, so each installation is judged once; the other keys stay
    // in the file.
    state.insert(kStartUpgrade, false);
    FileStoreManager::writeJsonDocumentToFile(filePath(cacheDir), QJsonDocument(state), QJsonDocument::Compact);
}

bool markStarted(const QString &cacheDir, const QString &targetVersion)
{
    // Replaces any earlier state with just these two keys.
    const QJsonObject state{{kStartUpgrade, true}, {kTargetVersion, targetVersion}};
    return FileStoreManager::writeJsonDocumentToFile(filePath(cacheDir), QJsonDocument(state),
                                                     QJsonDocument::Compact);
}

} // namespace AppUpgradeCache
