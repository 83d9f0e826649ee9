#include "JsonFileUtils.h"

#include <QDir>

QStringList listJsonFiles(const QString &folderPath)
{
    const QDir folder(folderPath);
    QStringList paths;
    const QStringList names = folder.entryList({QStringLiteral("*.json")}, QDir::Files,
                                               QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names)
        paths.append(folder.filePath(name));
    return paths;
}

QStringList listJsonResourcePaths()
{
    const QDir folder(QStringLiteral(":/json"));
    QStringList paths;
    const QStringList names = folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names)
        paths.append(QDir::cleanPath(QStringLiteral(":/json/") + name));
    return paths;
}
