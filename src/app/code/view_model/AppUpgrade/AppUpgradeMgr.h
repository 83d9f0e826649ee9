#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;
struct EditionVersionInfo;

// Downloads the offered installer into the cache folder and checks it
// against the MD5 published with the update description.
class AppUpgradeMgr : public QObject
{
    Q_OBJECT
public:
    explicit AppUpgradeMgr(QObject *parent = nullptr);

    static AppUpgradeMgr *getInstance();

    // True when the installer of the offered entry lies in the cache folder
    // with the published MD5; localPath is then its path.
    bool checkInstallerMd5(QString &localPath);

    // The installer's file name: the URL path's last segment, fully decoded.
    // Empty when that is no plain file name ("", ".", "..", or holding a
    // separator, ':' or a control character).
    static QString installerFileName(const QString &url);
    // Lower-case hexadecimal MD5 of the file, read in pieces; empty when it
    // does not open.
    static QString fileMd5(const QString &path);

    bool isDownloading() const;

signals:
    // Every download ends in one status: true with the verified installer's
    // path, or false with an empty path (nothing usable is left behind).
    void downlaodStatus(bool suc, QString localPath);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

public slots:
    void on_StartDownload();
    void on_CancelDownload();

private:
    void fail(const QString &localPath);

    QString m_localPath;
    QPointer<QNetworkReply> m_reply;
    // Tells a finished download's callbacks whether they still count.
    quint64 m_generation = 0;
};

// The update description's entry of this edition.
const EditionVersionInfo &pickedEdition();
