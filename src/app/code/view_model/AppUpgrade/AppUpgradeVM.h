#pragma once

#include "app/code/VXApplication.h"

#include <QObject>
#include <QString>
#include <functional>

// The view model of the main window's two update dialogs: the offered
// version and its notes, the installer's download and its installation.
class AppUpgradeVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString newVersion READ newVersion WRITE setNewVersion NOTIFY newVersionChanged)
    Q_PROPERTY(QString displayVersion READ displayVersion WRITE setDisplayVersion NOTIFY displayVersionChanged)
    Q_PROPERTY(bool downloadSuc READ downloadSuc WRITE setDownloadSuc NOTIFY downloadSucChanged)
    Q_PROPERTY(double downloadProcess READ downloadProcess WRITE setDownloadProcess NOTIFY downloadProcessChanged)
    Q_PROPERTY(QString downloadSize READ downloadSize WRITE setDownloadSize NOTIFY downloadSizeChanged)
    Q_PROPERTY(QString downloadTotalSize READ downloadTotalSize WRITE setDownloadTotalSize NOTIFY downloadTotalSizeChanged)
    Q_PROPERTY(bool forceUpgrade READ forceUpgrade WRITE setForceUpgrade NOTIFY forceUpgradeChanged)
    Q_PROPERTY(QString upgradeMsg READ upgradeMsg WRITE setUpgradeMsg NOTIFY upgradeMsgChanged)
    // The last download failed; the dialog offers to retry.
    Q_PROPERTY(bool downloadFailed READ downloadFailed NOTIFY downloadFailedChanged)
    // The total size is unknown: the bar moves without a fraction.
    Q_PROPERTY(bool downloadIndeterminate READ downloadIndeterminate NOTIFY downloadIndeterminateChanged)
public:
    explicit AppUpgradeVM(QObject *parent = nullptr);

    static AppUpgradeVM *getInstance();

    // Hands a verified installer to the system. On Windows the desktop's
    // default handler runs it; elsewhere it is only shown in the file
    // manager. Tests record the path instead.
    using InstallerLauncher = std::function<void(const QString &path)>;
    static void setInstallerLauncher(InstallerLauncher launcher);

    // "1.50 KB": the size in the largest unit below 1024 of it, two
    // decimals in the default locale.
    static QString formatSize(qint64 bytes);

    QString newVersion() const { return m_newVersion; }
    void setNewVersion(const QString &value);
    QString displayVersion() const { return m_displayVersion; }
    void setDisplayVersion(const QString &value);
    bool downloadSuc() const { return m_downloadSuc; }
    void setDownloadSuc(bool value);
    double downloadProcess() const { return m_downloadProcess; }
    void setDownloadProcess(double value);
    QString downloadSize() const { return m_downloadSize; }
    void setDownloadSize(const QString &value);
    QString downloadTotalSize() const { return m_downloadTotalSize; }
    void setDownloadTotalSize(const QString &value);
    bool forceUpgrade() const { return m_forceUpgrade; }
    void setForceUpgrade(bool value);
    QString upgradeMsg() const { return m_upgradeMsg; }
    void setUpgradeMsg(const QString &value);
    bool downloadFailed() const { return m_downloadFailed; }
    bool downloadIndeterminate() const { return m_downloadIndeterminate; }

    Q_INVOKABLE void startInstall();
    Q_INVOKABLE void cancelDownload();

signals:
    void newVersionChanged(QString value);
    void displayVersionChanged(QString value);
    void downloadSucChanged(bool value);
    void downloadProcessChanged(double value);
    void downloadSizeChanged(QString value);
    void downloadTotalSizeChanged(QString value);
    void forceUpgradeChanged(bool value);
    void upgradeMsgChanged(QString value);
    void downloadFailedChanged(bool value);
    void downloadIndeterminateChanged(bool value);

    void startDownload();
    void needUpgrade();
    void openDownloadProcessDialog();

private slots:
    void on_ServerVersion(ServerVersionInfo info);
    void on_DownlaodStatus(bool suc, QString localPath);
    void on_DownlaodProcess(qint64 bytesReceived, qint64 bytesTotal);
    void on_LanguageChanged();

private:
    void setDownloadFailed(bool value);
    void setDownloadIndeterminate(bool value);
    void resetProgress();

    QString m_newVersion;
    QString m_displayVersion;
    bool m_downloadSuc = false;
    double m_downloadProcess = 0;
    QString m_downloadSize;
    QString m_downloadTotalSize;
    bool m_forceUpgrade = false;
    QString m_upgradeMsg;
    QString installPackLocalPath_;
    bool m_downloadFailed = false;
    bool m_downloadIndeterminate = false;
};
