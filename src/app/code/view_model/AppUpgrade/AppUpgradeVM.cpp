/*
 * View model of the upgrade dialog. On construction it settles the previous installation through
 * AppUpgradeCache, takes the server's version description, and forwards startDownload to
 * AppUpgradeMgr, turning its status and progress signals into properties. Each setter emits its
 * change signal only when the value differs. startInstall checks the installer's MD5 again,
 * records the start and hands the path to the installer launcher, which setInstallerLauncher can
 * replace.
 */
#include "AppUpgradeVM.h"

#include "AppUpgradeCache.h"
#include "AppUpgradeMgr.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/setting/GlobalSettingTypes.h"
#include "app/code/tool/utils/VersionUtils.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QLocale>
#include <QUrl>
#include <cmath>

namespace {

void launchInstaller(const QString &path)
{
#ifdef Q_OS_WIN
    // Opening the local file leaves it to the system to run the installer.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#else
    // A Windows installer is never run here: the user is shown where it is.
    VXGlobalSignalSlot::getInstance()->openDesktopPath(path);
    qInfo() << QStringLiteral("installer not started on this system, shown in the file manager: %1").arg(path);
#endif
}

AppUpgradeVM::InstallerLauncher &installerLauncher()
{
    // A function-local static, initialised once to the platform launcher, so that
    // setInstallerLauncher can replace it.
    static AppUpgradeVM::InstallerLauncher launcher = launchInstaller;
    return launcher;
}

// Keys of the release-notes map; a language without one gets empty notes.
QString releaseNotesCode(LanguageType language)
{
    switch (language) {
    case LanguageType::English: return QStringLiteral("en");
    case LanguageType::SimplifiedChinese: return QStringLiteral("zh-Hans");
    case LanguageType::TraditionalChinese: return QStringLiteral("zh-Hant");
    case LanguageType::Japanese: return QStringLiteral("ja");
    case LanguageType::German: return QStringLiteral("de");
    case LanguageType::French: return QStringLiteral("fr");
    case LanguageType::Spanish: return QStringLiteral("es");
    case LanguageType::Italian: return QStringLiteral("it");
    case LanguageType::Portuguese: return QStringLiteral("pt");
    case LanguageType::Thai: return QStringLiteral("th");
    case LanguageType::Vietnamese: return QStringLiteral("vi");
    case LanguageType::Indonesian: return QStringLiteral("id");
    case LanguageType::Malay: return QStringLiteral("ms");
    case LanguageType::Filipino: return QStringLiteral("fil");
    default: return QString();
    }
}

} // namespace

AppUpgradeVM::AppUpgradeVM(QObject *parent)
    : QObject(parent)
{
    // Runs first, so installers of a completed upgrade are removed before on_ServerVersion looks
    // for one in the cache.
    AppUpgradeCache::evaluateAtStart(FileStoreManager::getCachesPath(), appVersion());

    if (VXApplication *app = VXApplication::getInstance()) {
        // The current description is applied at once, then every later one as it arrives.
        on_ServerVersion(app->serverVersionInfo());
        connect(app, &VXApplication::serverVersion, this, &AppUpgradeVM::on_ServerVersion);
    }
    AppUpgradeMgr *mgr = AppUpgradeMgr::getInstance();
    // A new start, also a retry, begins without the last one's failure.
    connect(this, &AppUpgradeVM::startDownload, this, [this] {
        setDownloadFailed(false);
        resetProgress();
    });
    connect(this, &AppUpgradeVM::startDownload, mgr, &AppUpgradeMgr::on_StartDownload);
    connect(mgr, &AppUpgradeMgr::downlaodStatus, this, &AppUpgradeVM::on_DownlaodStatus);
    connect(mgr, &AppUpgradeMgr::downloadProgress, this, &AppUpgradeVM::on_DownlaodProcess);
    connect(LanguageManagerV2::getInstance(), &LanguageManagerV2::languageChanged, this,
            &AppUpgradeVM::on_LanguageChanged);
}

AppUpgradeVM *AppUpgradeVM::getInstance()
{
    static AppUpgradeVM instance;
    return &instance;
}

void AppUpgradeVM::setInstallerLauncher(InstallerLauncher launcher)
{
    // A null launcher restores the platform launcher.
    installerLauncher() = launcher ? std::move(launcher) : InstallerLauncher(launchInstaller);
}

QString AppUpgradeVM::formatSize(qint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    // Below 1024 bytes, negative counts included, the unit stays "B". 5368709120 bytes is shifted
    // twice, to 5242880 and then to 5120, reaching unit 3, so it prints "5.00 GB".
    if (bytes >= 1024) {
        unit = 1;
        qint64 shifted = bytes;
        // Below 0x100000 the size in the current unit is below 1024.
        while (unit < 4 && shifted > 0xFFFFF) {
            shifted >>= 10;
            ++unit;
        }
    }
    double value = double(bytes);
    for (int i = 0; i < unit; ++i)
        value /= 1024.0;
    // The default QLocale chooses the decimal separator.
    return QLocale().toString(value, 'f', 2) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

// Each setter generated below stores the value and emits its signal only when it differs from the
// stored one.
#define TAVRO_SETTER(Name, member, Type, signal)                                                                      \
    void AppUpgradeVM::Name(Type value)                                                                                \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal(member);                                                                                           \
    }
TAVRO_SETTER(setNewVersion, m_newVersion, const QString &, newVersionChanged)
TAVRO_SETTER(setDisplayVersion, m_displayVersion, const QString &, displayVersionChanged)
TAVRO_SETTER(setDownloadSuc, m_downloadSuc, bool, downloadSucChanged)
TAVRO_SETTER(setDownloadSize, m_downloadSize, const QString &, downloadSizeChanged)
TAVRO_SETTER(setDownloadTotalSize, m_downloadTotalSize, const QString &, downloadTotalSizeChanged)
TAVRO_SETTER(setForceUpgrade, m_forceUpgrade, bool, forceUpgradeChanged)
TAVRO_SETTER(setUpgradeMsg, m_upgradeMsg, const QString &, upgradeMsgChanged)
TAVRO_SETTER(setDownloadFailed, m_downloadFailed, bool, downloadFailedChanged)
TAVRO_SETTER(setDownloadIndeterminate, m_downloadIndeterminate, bool, downloadIndeterminateChanged)
#undef TAVRO_SETTER

void AppUpgradeVM::setDownloadProcess(double value)
{
    // NaN never equals itself: a change to or from it counts as one.
    if (m_downloadProcess == value || (std::isnan(m_downloadProcess) && std::isnan(value)))
        return;
    m_downloadProcess = value;
    emit downloadProcessChanged(value);
}

void AppUpgradeVM::resetProgress()
{
    setDownloadProcess(0);
    setDownloadSize(QString());
    setDownloadTotalSize(QString());
    setDownloadIndeterminate(false);
}

void AppUpgradeVM::on_ServerVersion(ServerVersionInfo info)
{
    // Without an application object the cn entry is used here.
    const bool internal = VXApplication::getInstance() == nullptr || VXApplication::getInstance()->getInternal();
    const EditionVersionInfo &entry = internal ? info.win.cn : info.win.intl;
    setNewVersion(entry.version);
    setForceUpgrade(entry.forceUpdate);
    // The text from "-Beta" on is cut for display, so "2.0.4-Beta.16" shows as "2.0.4".
    const qsizetype beta = entry.version.indexOf(QLatin1String("-Beta"));
    setDisplayVersion(beta < 0 ? entry.version : entry.version.left(beta));
    // Refreshes the release notes from the new entry.
    on_LanguageChanged();

    if (!info.needUpgrade)
        return;
    QString localPath;
    // A verified installer already in the cache skips the download: it is marked as downloaded and
    // the progress dialog opens. Otherwise the user is asked to upgrade.
    if (AppUpgradeMgr::getInstance()->checkInstallerMd5(localPath)) {
        on_DownlaodStatus(true, localPath);
        emit openDownloadProcessDialog();
    } else {
        emit needUpgrade();
    }
}

void AppUpgradeVM::on_LanguageChanged()
{
    const QString code = releaseNotesCode(LanguageManagerV2::getInstance()->currentLanguage());
    setUpgradeMsg(code.isEmpty() ? QString() : pickedEdition().releaseNotes.value(code));
}

void AppUpgradeVM::on_DownlaodStatus(bool suc, QString localPath)
{
    qInfo() << QStringLiteral("suc:%1 localPath:%2").arg(suc).arg(localPath);
    setDownloadSuc(suc);
    setDownloadFailed(!suc);
    if (suc)
        installPackLocalPath_ = localPath;
    else
        installPackLocalPath_.clear();
}

void AppUpgradeVM::on_DownlaodProcess(qint64 bytesReceived, qint64 bytesTotal)
{
    setDownloadSize(formatSize(bytesReceived));
    // A total of 0 or less is unknown: the bar turns indeterminate, the total is blank and the
    // progress is 0.
    const bool known = bytesTotal > 0;
    setDownloadIndeterminate(!known);
    setDownloadTotalSize(known ? formatSize(bytesTotal) : QString());
    // A share from 0 to 1: 512 of 2048 bytes gives 0.25.
    setDownloadProcess(known ? double(bytesReceived) / double(bytesTotal) : 0.0);
}

void AppUpgradeVM::startInstall()
{
    if (installPackLocalPath_.isEmpty()) {
        qCritical() << QStringLiteral("installPackLocalPath_ is empty.%1").arg(installPackLocalPath_);
        return;
    }
    // The file may have changed since it was checked.
    QString checkedPath;
    // A file that no longer matches is deleted and reported as a failed download, which clears the
    // stored path.
    if (!AppUpgradeMgr::getInstance()->checkInstallerMd5(checkedPath) || checkedPath != installPackLocalPath_) {
        qWarning() << QStringLiteral("installer refused, it no longer matches its MD5: %1").arg(installPackLocalPath_);
        QFile::remove(installPackLocalPath_);
        on_DownlaodStatus(false, QString());
        return;
    }
    // Recorded before the launch, so the next start can judge the installation; a failed write
    // does not stop the launch.
    AppUpgradeCache::markStarted(FileStoreManager::getCachesPath(), m_newVersion);
    installerLauncher()(installPackLocalPath_);
}

void AppUpgradeVM::cancelDownload()
{
    // The cancel stays silent: the manager emits no status for it.
    AppUpgradeMgr::getInstance()->on_CancelDownload();
}
