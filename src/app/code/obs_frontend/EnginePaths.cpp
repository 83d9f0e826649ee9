/*
 * Builds the engine's configuration and log paths from the file store's folders with "obs"
 * appended, either in a caller's buffer or in a bmem-allocated copy, and reports front-end errors
 * as critical Qt log lines. composePath removes the root's trailing separators before joining, and
 * the Dup variants compose into a fixed stack buffer first, so their results are bounded by its
 * size.
 */
#include "EnginePaths.h"

#include "app/code/FileStore/FileStoreManager.h"

#include <util/bmem.h>

#include <QByteArray>
#include <QtGlobal>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kPathBufferSize = 512;

QByteArray withoutTrailingSeparators(const QString &root)
{
    QByteArray text = root.toUtf8();
    // Loops so a root such as "C:/logs//" loses every trailing separator; a root made only of
    // separators becomes empty.
    while (!text.isEmpty() && (text.endsWith('/') || text.endsWith('\\')))
        text.chop(1);
    return text;
}

int composePath(const QString &root, char *buffer, size_t size, const char *name)
{
    if (!buffer || size == 0)
        return -1;
    const QByteArray base = withoutTrailingSeparators(root);
    if (!name || !*name)
        return std::snprintf(buffer, size, "%s", base.constData());
    return std::snprintf(buffer, size, "%s/%s", base.constData(), name);
}

char *duplicatePath(int (*compose)(char *, size_t, const char *), const char *name)
{
    char buffer[kPathBufferSize];
    // A result of 0 (empty root, no name) fails here like a negative snprintf result; a path
    // longer than 511 bytes is duplicated cut short.
    if (compose(buffer, sizeof buffer, name) <= 0)
        return nullptr;
    return static_cast<char *>(bmemdup(buffer, std::strlen(buffer) + 1));
}

} // namespace

QString engineConfigRoot()
{
    return FileStoreManager::getConfigPath() + QStringLiteral("obs");
}

QString engineLogRoot()
{
    return FileStoreManager::getLogPath() + QStringLiteral("obs");
}

int engineConfigPath(char *buffer, size_t size, const char *name)
{
    return composePath(engineConfigRoot(), buffer, size, name);
}

int engineLogPath(char *buffer, size_t size, const char *name)
{
    return composePath(engineLogRoot(), buffer, size, name);
}

char *engineConfigPathDup(const char *name)
{
    return duplicatePath(engineConfigPath, name);
}

char *engineLogPathDup(const char *name)
{
    return duplicatePath(engineLogPath, name);
}

std::filesystem::path engineConfigRootPath()
{
    // File names here are UTF-8 bytes, which is what a path holds.
    return std::filesystem::path(withoutTrailingSeparators(engineConfigRoot()).toStdString());
}

void OBSErrorBox(const char *format, ...)
{
    char text[8192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    qCritical("[OBS] %s", text);
}
