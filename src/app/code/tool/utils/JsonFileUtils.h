#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Full paths of the "*.json" files directly in the folder, by name ignoring case.
QStringList listJsonFiles(const QString &folderPath);
// Paths of the files of the ":/json" resource folder, by name ignoring case.
QStringList listJsonResourcePaths();
// The top object of a filter-preset file; empty (with the log line of the
// failure) when it cannot be opened or is not a JSON object.
std::optional<QJsonObject> readFilterFileRoot(const QString &path);
