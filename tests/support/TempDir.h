#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tavro::test {

// A temporary folder removed with the object, with small file helpers.
class TempDir
{
public:
    TempDir();

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Writes a file below the folder, creating its parent folders.
    QString write(const QString &name, const QByteArray &content) const;
    QByteArray read(const QString &name) const;

private:
    QTemporaryDir m_dir;
};

} // namespace tavro::test
