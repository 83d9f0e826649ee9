#pragma once

#include <QString>
#include <QStringList>

// Full paths of the "*.json" files directly in the folder, by name ignoring case.
QStringList listJsonFiles(const QString &folderPath);
// Paths of the files of the ":/json" resource folder, by name ignoring case.
QStringList listJsonResourcePaths();
