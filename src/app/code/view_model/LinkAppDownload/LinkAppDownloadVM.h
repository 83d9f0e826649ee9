#pragma once

#include <QObject>
#include <QString>

// Finds the current download link of the companion application and hands it
// to the desktop's browser. The link sits in a small configuration file on
// the maker's server; the application's edition flag picks both the server
// and the key read from the file.
class LinkAppDownloadVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool downloading READ downloading WRITE setDownloading NOTIFY downloadingChanged)
public:
    explicit LinkAppDownloadVM(QObject *parent = nullptr);

    // The one published to QML; made on first use, on the GUI thread, and
    // kept until the process ends.
    static LinkAppDownloadVM *getInstance();

    bool downloading() const { return m_downloading; }
    void setDownloading(bool value);

    Q_INVOKABLE void startDownload();

    // Where the configuration file is fetched for the given edition flag.
    static QString configUrl(bool internal);
    // Points every later request at another address for the rest of the run
    // (tests use a local server); empty restores the maker's servers.
    static void setConfigUrl(const QString &url);

signals:
    void downloadingChanged(bool value);
    void downloadFinished(bool success);

private:
    void onConfigFetched(const QString &response);
    void finish(bool success);

    bool m_downloading = false;
};
