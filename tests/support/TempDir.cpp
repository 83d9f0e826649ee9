/*
 * Wraps a QTemporaryDir whose files tests reach by relative name. write first makes any missing
 * parent folders, and still returns the path when the open fails; read returns empty bytes when
 * the file cannot be opened.
 */
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavro::test {

TempDir::TempDir()
{
    Q_ASSERT(m_dir.isValid());
}

QString TempDir::write(const QString &name, const QByteArray &content) const
{
    const QString path = filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

QByteArray TempDir::read(const QString &name) const
{
    QFile file(filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tavro::test
