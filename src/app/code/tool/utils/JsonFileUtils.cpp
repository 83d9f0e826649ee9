/*
 * Lists JSON files on disk and in the ":/json" resource folder, and reads the top object of a
 * filter-preset file. A missing folder gives an empty list, and subfolders are never listed.
 */
#include "JsonFileUtils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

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
    // This call passes no name filter, so every file in the resource folder is listed, whatever
    // its extension.
    const QStringList names = folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names)
        paths.append(QDir::cleanPath(QStringLiteral(":/json/") + name));
    return paths;
}

std::optional<QJsonObject> readFilterFileRoot(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Failed to open filters.json:" << file.errorString();
        return std::nullopt;
    }
    // An empty file, malformed text and a top-level array all fail the isObject test below.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        qWarning() << "Invalid JSON format in filters.json";
        return std::nullopt;
    }
    return document.object();
}
