/*
 * Provides the folder, file-name and guarded-removal helpers used by the managers of position
 * thumbnails. Folders are built from the configuration path, and removal compares canonical paths,
 * so a stored path can delete only a regular file inside its own folder.
 */
#include "app/code/model/device/PositionScreenshots.h"

#include "app/code/FileStore/FileStoreManager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace position_screenshots {

QString folderIn(const QString &folderName)
{
    const QString folder = FileStoreManager::getConfigPath() + folderName;
    // A failed creation is only logged; the path is still returned, and later writes into it may
    // fail.
    if (!QDir().mkpath(folder))
        qWarning().noquote() << "screenshot folder could not be created:" << folder;
    return folder;
}

QString safeFileName(const QString &name)
{
    static const QRegularExpression unsafe(QStringLiteral("[^a-zA-Z0-9_-]"));
    QString safe = name;
    return safe.replace(unsafe, QStringLiteral("_"));
}

bool removeInFolder(const QString &folder, const QString &path, const char *owner, const char *removedLine)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a missing path, so both empty checks reject it. The added '/'
    // stops a sibling folder from matching by prefix, for example "/cfg/presetX/a.png" against
    // "/cfg/preset".
    const bool inside = !canonicalFolder.isEmpty() && !canonicalFile.isEmpty()
                        && canonicalFile.startsWith(canonicalFolder + QLatin1Char('/'))
                        && QFileInfo(canonicalFile).isFile();
    if (!inside) {
        qWarning().noquote() << owner << "screenshot outside" << folder << "is not removed:" << path;
        return false;
    }
    if (!QFile::remove(path)) {
        qWarning().noquote() << owner << "screenshot could not be removed:" << path;
        return false;
    }
    qInfo().noquote() << removedLine << path;
    return true;
}

} // namespace position_screenshots
