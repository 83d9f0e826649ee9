// The diagnostic operations of the global view model: the log folder, log
// bundles and the feedback sent to the cloud.

#include "GlobalViewModel.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/model/account/region/RegionProviders.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/model/rpc/CloudRpcMessages.h"
#include "app/code/model/rpc/FileUploader.h"
#include "app/code/model/rpc/ImageCompressor.h"
#include "app/code/model/rpc/RpcClient.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "app/code/tool/utils/SysfsRoot.h"
#include "frameworks/upgrade/network/HttpSecurity.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtGui/private/qzipwriter_p.h>

#include <mutex>

namespace {

// Packages diagnostic files and sends user feedback. A log download runs collectLogFiles and
// zipFiles on the blocking task pool, then posts the outcome back to finishLogDownload, which
// stores the bundle path that saveLogZipTo later copies to the user's chosen place. A feedback
// submission shrinks pictures and zips logs on a worker, then doFeedbackUploadAndSubmit uploads
// each file on the object's thread through a shared UploadState whose last completion calls
// finishFeedbackSubmission, and endFeedbackSubmission deletes the temporary files. Free-space and
// URL-opening functions come from a DiagnosticsSystem snapshot, with defaults filling any empty
// member.
const QString kUploadMethod = QStringLiteral("user.uploadFile");
const QString kFeedbackMethod = QStringLiteral("feedback.create");
// Error codes carried by sigLogZipFailed; kPermissionDenied also stands for an empty log set and
// for a zip that could not be written.
const QString kLogFolderNotFound = QStringLiteral("LogFolderNotFound");
const QString kPermissionDenied = QStringLiteral("PermissionDenied");
const QString kNotEnoughDiskSpace = QStringLiteral("NotEnoughDiskSpace");
// Indices run from 0 to kMaxRotation, so each base name yields up to three files: name.log,
// name_1.log and name_2.log.
constexpr int kMaxRotation = 2;
// The engine folder contributes at most this many .txt files, the ones that come last in name
// order.
constexpr int kMaxObsLogs = 3;
// At most this many dumps go into a crash bundle, the most recently modified first.
constexpr int kMaxCrashDumps = 3;
// 1 << 20 is 1,048,576 bytes, the amount saveLogZipTo reads and writes per step.
constexpr qint64 kCopyChunkBytes = 1 << 20;
constexpr qint64 kDmiReadLimit = 4096;

// The mutex guards s_system, which setDiagnosticsSystem replaces and currentSystem copies; callers
// then use their copy without holding the lock.
std::mutex s_systemMutex;
GlobalViewModel::DiagnosticsSystem s_system;

// Returns a copy rather than a reference, so a later setDiagnosticsSystem cannot change functions
// that a running task is already using.
GlobalViewModel::DiagnosticsSystem currentSystem()
{
    GlobalViewModel::DiagnosticsSystem system;
    {
        std::lock_guard<std::mutex> locker(s_systemMutex);
        system = s_system;
    }
    // Empty members get defaults here, so callers can invoke both functions without checking them
    // first.
    if (!system.bytesAvailable) {
        system.bytesAvailable = [](const QString &folder) -> qint64 {
            const QStorageInfo volume(folder);
            // A volume that is invalid or not ready reports -1, which every caller treats as
            // unknown space and does not fail on.
            return volume.isValid() && volume.isReady() ? volume.bytesAvailable() : -1;
        };
    }
    if (!system.openUrl)
        system.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return system;
}

// The stamp has one-second resolution, so two bundles made within the same second share a name;
// freshBundlePath then deletes the older one.
QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

QString logFolder()
{
    return FileStoreManager::getLogPath();
}

QString crashFolder()
{
    // The dump folder name is appended to the caches path without a separator being added.
    return FileStoreManager::getCachesPath() + QStringLiteral("dump");
}

// For example, ("av", 0) gives "av.log" and ("av", 2) gives "av_2.log".
QString logFileName(const QString &baseName, int index)
{
    return index == 0 ? QStringLiteral("%1.log").arg(baseName) : QStringLiteral("%1_%2.log").arg(baseName).arg(index);
}

// Appends only files that exist, in index order, so a missing rotation is skipped rather than
// ending the scan, and a missing folder adds nothing.
void appendRotations(QStringList &files, const QString &folder, const QString &baseName)
{
    const QDir dir(folder);
    for (int index = 0; index <= kMaxRotation; ++index) {
        const QString path = dir.filePath(logFileName(baseName, index));
        if (QFileInfo::exists(path))
            files.append(path);
    }
}

// A fresh bundle path: a leftover file of the same name goes first.
QString freshBundlePath(const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    // The result of remove is ignored; it simply returns false when no such file exists.
    QFile::remove(path);
    return path;
}

// An empty path means that no file was produced. A failed remove is not logged, so leftovers can
// stay silently.
void removeIfPresent(const QString &path, const char *logText)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (QFile::remove(path))
        qInfo().noquote() << logText << path;
}

// The bundles and shrunk pictures of a submission, once its outcome is known.
void cleanUpFeedbackFiles(const QString &runtimeLogZip, const QString &crashLogZip, const QStringList &tempFiles)
{
    removeIfPresent(runtimeLogZip, "[Feedback] Cleaned up temp log zip:");
    removeIfPresent(crashLogZip, "[Feedback] Cleaned up temp crash log zip:");
    for (const QString &file : tempFiles)
        removeIfPresent(file, "[Feedback] Cleaned up temp compressed image:");
}

QString readDmiAttribute(const char *name)
{
    // The attribute is read under the directory that vx::sysfs::root returns; if the file cannot
    // be opened, an empty string is returned.
    QFile file(QString::fromStdString(vx::sysfs::root()) + QStringLiteral("/class/dmi/id/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Reads at most kDmiReadLimit bytes, and trimming drops the trailing newline that such
    // attribute files end with.
    return QString::fromUtf8(file.read(kDmiReadLimit)).trimmed();
}

// Decides for each UTF-16 unit whether filterSpecialCharacters keeps it. Units are judged one at a
// time, so both halves of a surrogate pair fall into the default branch and any character outside
// the basic plane is dropped entirely.
bool keptCharacter(QChar unit)
{
    const char16_t code = unit.unicode();
    // This range is rejected before the category test, so characters in it are dropped even when
    // their category is a letter.
    if (code >= 0x2100 && code <= 0x214F)
        return false;
    // Tab, newline and carriage return are kept, although their control category would otherwise
    // drop them.
    if (code == u'\n' || code == u'\r' || code == u'\t')
        return true;
    switch (unit.category()) {
    case QChar::Number_DecimalDigit:
    case QChar::Separator_Space:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    // Symbols, marks, controls and everything else not listed are dropped; a combining accent is a
    // mark, so a decomposed accented letter loses its accent and keeps the base letter.
    default:
        return false;
    }
}

const char *trueFalse(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// What the upload callbacks of one submission share.
struct GlobalViewModel::UploadState
{
    // Only successful uploads add a URL; a failed file leaves its URL empty, and the feedback is
    // sent without it.
    QStringList imageUrls;
    QString runtimeLogUrl;
    QString crashLogUrl;
    // Set to the full number of files before the first upload starts; each completion, whether a
    // success or a failure, lowers it by one, and reaching zero triggers submission.
    int pendingUploads = 0;
    QString description;
    QString contact;
    // The bundle and picture paths are kept here so that whichever callback finishes last can
    // delete them.
    QString runtimeLogZip;
    QString crashLogZip;
    QStringList tempFiles;
    bool sendDeviceDetails = false;
    int userId = 0;
    // Captured once when the uploads begin; both the uploads and the feedback RPC use this copy,
    // and the logs never print it.
    QString accessToken;
    QString apiHost;
};

GlobalViewModel::~GlobalViewModel()
{
    // The tasks post their results to this object; none may outlive it.
    m_downloadTask.waitForFinished();
    m_submitTask.waitForFinished();
}

// Empty members fall back to defaults in currentSystem. Tasks that already took a snapshot keep
// using their old functions.
void GlobalViewModel::setDiagnosticsSystem(DiagnosticsSystem system)
{
    std::lock_guard<std::mutex> locker(s_systemMutex);
    s_system = std::move(system);
}

QString GlobalViewModel::privacyPolicyUrl() const
{
    // A new provider is built on each call, and isInternal chooses which region's address is
    // returned.
    return isInternal() ? DomesticRegionProvider().agreementUrls().privacyPolicyUrl
                        : GlobalRegionProvider().agreementUrls().privacyPolicyUrl;
}

QString GlobalViewModel::termsOfUseUrl() const
{
    return isInternal() ? DomesticRegionProvider().agreementUrls().termsOfServiceUrl
                        : GlobalRegionProvider().agreementUrls().termsOfServiceUrl;
}

// Used both for bundles kept in the log folder and for those made in the temp folder; only the
// stamp changes between calls.
QString GlobalViewModel::logZipName(const QString &stamp)
{
    return QStringLiteral("TAVRO_STUDIO_Logs_%1.zip").arg(stamp);
}

QString GlobalViewModel::crashLogZipName(const QString &stamp)
{
    return QStringLiteral("TAVRO_STUDIO_CrashLogs_%1.zip").arg(stamp);
}

QString GlobalViewModel::commonAppDataFolder()
{
    // An empty or unset ProgramData variable falls back to /var/lib.
    const QString programData = qEnvironmentVariable("ProgramData");
    return programData.isEmpty() ? QStringLiteral("/var/lib") : programData;
}

// Returns only files that exist, ordered by base name as listed here and then by rotation index;
// with six base names of three rotations each plus three engine logs, the list holds at most 21
// paths.
QStringList GlobalViewModel::collectLogFiles(const QString &folder)
{
    const QDir logDir(folder);
    QStringList files;
    appendRotations(files, folder, QStringLiteral("av"));
    appendRotations(files, folder, QStringLiteral("TAVROSTUDIO"));
    appendRotations(files, logDir.filePath(QStringLiteral("vcam")), QStringLiteral("vcam"));
    appendRotations(files, logDir.filePath(QStringLiteral("beautyfx")), QStringLiteral("beautySDK"));

    // QDir::Reversed on a name sort puts the names that sort last at the front, and the loop takes
    // the first kMaxObsLogs of them.
    const QFileInfoList engineLogs = QDir(logDir.filePath(QStringLiteral("obs")))
                                         .entryInfoList({QStringLiteral("*.txt")}, QDir::Files,
                                                        QDir::Name | QDir::Reversed);
    for (int i = 0; i < engineLogs.size() && i < kMaxObsLogs; ++i)
        files.append(engineLogs.at(i).absoluteFilePath());

    // The system-wide setup logs for the virtual camera and microphone are gathered too, from the
    // shared application-data folder.
    const QDir programData(commonAppDataFolder() + QStringLiteral("/TAVRO STUDIO/"));
    appendRotations(files, programData.filePath(QStringLiteral("vcam")), QStringLiteral("vcamSetup"));
    appendRotations(files, programData.filePath(QStringLiteral("vmic")), QStringLiteral("vmicSetup"));
    return files;
}

// Returns zipPath on success and an empty string otherwise, and after a failure no partial archive
// is left behind. Each file is read whole into memory and stored under its bare file name.
// Unreadable files are logged and skipped.
QString GlobalViewModel::zipFiles(const QStringList &files, const QString &zipPath)
{
    QElapsedTimer timer;
    timer.start();
    int addedCount = 0;
    qint64 addedBytes = 0;
    QZipWriter::Status status;
    {
        // The writer lives in this inner scope, so its file is closed before the existence check
        // and the removal below.
        QZipWriter writer(zipPath, QIODevice::WriteOnly | QIODevice::Truncate);
        if (writer.status() != QZipWriter::NoError) {
            qWarning().noquote() << "[Feedback] Failed to create zip file:" << zipPath << "status:" << writer.status();
            QFile::remove(zipPath);
            return QString();
        }
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                qWarning().noquote() << "[Feedback] Skip unreadable log file:" << path << file.errorString();
                continue;
            }
            const QByteArray content = file.readAll();
            writer.addFile(QFileInfo(path).fileName(), content);
            ++addedCount;
            addedBytes += content.size();
        }
        writer.close();
        status = writer.status();
    }
    // Success needs at least one added file. For example, if all three listed files fail to open,
    // addedCount stays 0 and the empty archive is deleted.
    if (addedCount > 0 && status == QZipWriter::NoError && QFileInfo::exists(zipPath)) {
        qInfo().noquote() << "[Feedback] Zipped" << addedCount << "files," << addedBytes << "bytes in"
                          << timer.elapsed() << "ms ->" << zipPath;
        return zipPath;
    }
    qWarning().noquote() << "[Feedback] Zip failed. addedCount:" << addedCount << "status:" << status
                         << "zipFilePath:" << zipPath;
    QFile::remove(zipPath);
    return QString();
}

// --- the log folder and the download bundle

void GlobalViewModel::openLogFolder()
{
    const QString folder = logFolder();
    if (!QDir(folder).exists()) {
        qWarning().noquote() << "[Feedback] Open log folder failed, log folder not found:" << folder;
        emit sigLogZipFailed(kLogFolderNotFound);
        return;
    }
    // The return value of openUrl is not checked, so a failure to open the folder raises no
    // signal.
    currentSystem().openUrl(QUrl::fromLocalFile(folder));
}

void GlobalViewModel::downloadLogZip()
{
    // While a download runs, repeated calls do nothing, so m_downloadTask is only replaced once
    // the previous task has finished.
    if (m_isDownloadingLog)
        return;
    assign(m_isDownloadingLog, true, &GlobalViewModel::isDownloadingLogChanged);

    // The snapshot is taken on the calling thread and copied into the task, so the worker never
    // touches s_system.
    const DiagnosticsSystem system = currentSystem();
    m_downloadTask = QtConcurrent::run(&blockingTaskPool(), withThreadSignalStack([this, system] {
        const QString folder = logFolder();
        QString zipPath;
        QString error;
        if (!QDir(folder).exists()) {
            qWarning().noquote() << "[Feedback] Download log zip failed, log folder not found:" << folder;
            error = kLogFolderNotFound;
        } else if (const QStringList files = collectLogFiles(folder); files.isEmpty()) {
            qWarning().noquote() << "[Feedback] Download log zip failed, no log files found in:" << folder;
            error = kPermissionDenied;
        } else if (const qint64 available = system.bytesAvailable(folder);
                   available >= 0 && available < kMinFreeBytesForLogZip) {
            qWarning().noquote() << "[Feedback] Download log zip failed, not enough disk space:" << available
                                 << "bytes available";
            error = kNotEnoughDiskSpace;
        } else {
            // The bundle is written into the log folder itself. collectLogFiles picks up only .log
            // and .txt files, so earlier bundles are never zipped into new ones.
            zipPath = zipFiles(files, freshBundlePath(folder, logZipName(timeStamp())));
            if (zipPath.isEmpty())
                error = kPermissionDenied;
        }
        // The result is posted to this object's thread, so finishLogDownload and its property
        // changes never run on the worker.
        QMetaObject::invokeMethod(
            this, [this, zipPath, error] { finishLogDownload(zipPath, error); }, Qt::QueuedConnection);
    }));
}

void GlobalViewModel::finishLogDownload(const QString &zipPath, const QString &error)
{
    // On failure m_logZipTempPath keeps its previous value, and the busy flag is cleared before
    // the signal so that a handler may start another download.
    if (!error.isEmpty()) {
        assign(m_isDownloadingLog, false, &GlobalViewModel::isDownloadingLogChanged);
        emit sigLogZipFailed(error);
        return;
    }
    // The path is set before sigLogZipReady is emitted, so handlers that read logZipTempPath see
    // the new bundle.
    assign(m_logZipTempPath, zipPath, &GlobalViewModel::logZipTempPathChanged);
    assign(m_isDownloadingLog, false, &GlobalViewModel::isDownloadingLogChanged);
    emit sigLogZipReady(zipPath);
}

void GlobalViewModel::saveLogZipTo(const QString &destPath)
{
    // destPath must be a file: URL; any other form gives an empty local path, and the call then
    // returns without emitting a signal.
    const QString dest = QUrl(destPath).toLocalFile();
    const QString bundle = m_logZipTempPath;
    if (dest.isEmpty() || bundle.isEmpty()) {
        qWarning().noquote() << "[Feedback] Save log zip aborted, dest:" << dest << "tempPath:" << bundle;
        return;
    }
    // The size is taken before copying and later compared with the destination's free space to
    // choose an error code.
    const qint64 size = QFileInfo(bundle).size();

    // Chosen onto the bundle itself: it already is where the user wants it.
    const QString canonicalBundle = QFileInfo(bundle).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so an empty result cannot match;
    // when the two paths match, the bundle is kept as the user's file and only the stored path is
    // cleared.
    if (!canonicalBundle.isEmpty() && canonicalBundle == QFileInfo(dest).canonicalFilePath()) {
        assign(m_logZipTempPath, QString(), &GlobalViewModel::logZipTempPathChanged);
        qInfo().noquote() << "[Feedback] Log zip saved," << size << "bytes ->" << dest;
        return;
    }

    // The copy replaces the destination only once it is complete, so a
    // failure leaves the user's existing file as it was.
    bool copied = false;
    QFile source(bundle);
    QSaveFile target(dest);
    if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly)) {
        copied = true;
        // An empty chunk before atEnd means a read error, and a short write means a write error;
        // either one stops the loop with copied false.
        while (copied && !source.atEnd()) {
            const QByteArray chunk = source.read(kCopyChunkBytes);
            copied = !chunk.isEmpty() && target.write(chunk) == chunk.size();
        }
        copied = copied && target.commit();
    }
    if (!copied) {
        // Discards the temporary file, so the destination stays as it was; the bundle is kept, so
        // saving can be tried again.
        target.cancelWriting();
        qWarning().noquote() << "[Feedback] Failed to copy log zip from" << bundle << "to" << dest;
        const qint64 available = currentSystem().bytesAvailable(QFileInfo(dest).absolutePath());
        // For example, a 5,000,000-byte bundle with 1,000,000 bytes free gives
        // kNotEnoughDiskSpace; unknown space (-1) or enough space gives kPermissionDenied.
        emit sigLogZipFailed(available >= 0 && available < size ? kNotEnoughDiskSpace : kPermissionDenied);
        return;
    }
    // The bundle is deleted only after commit has put the complete copy in place.
    QFile::remove(bundle);
    assign(m_logZipTempPath, QString(), &GlobalViewModel::logZipTempPathChanged);
    qInfo().noquote() << "[Feedback] Log zip saved," << size << "bytes ->" << dest;
}

// --- what feedback says of the computer

QString GlobalViewModel::collectSystemInfo() const
{
    QJsonObject info;
    const QString brand = readDmiAttribute("sys_vendor");
    const QString model = readDmiAttribute("product_name");
    // Brand and model are left out together only when both are empty; if just one is read, both
    // keys are written and the missing one holds an empty string.
    if (brand.isEmpty() && model.isEmpty()) {
        qWarning() << "[Feedback] Failed to read system brand/model from registry";
    } else {
        info.insert(QStringLiteral("system_brand"), brand);
        info.insert(QStringLiteral("system_model"), model);
    }
    // Product type and version are joined without a separator.
    info.insert(QStringLiteral("system_version"), QSysInfo::productType() + QSysInfo::productVersion());
    info.insert(QStringLiteral("studio_version"), appVersion());
    return QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact));
}

// Produces a compact JSON array with one object per listed video device; a device without a
// firmware config gets an empty version, and no devices gives "[]".
QString GlobalViewModel::collectDeviceInfo() const
{
    QJsonArray devices;
    for (const VideoDeviceInfo &device : VideoDeviceManage::getInstance()->getVideoDeviceList()) {
        const std::optional<FirmwareConfig> firmware = device.getFirmwareConfig();
        devices.append(QJsonObject{
            {QStringLiteral("device_model"), device.getProductName()},
            {QStringLiteral("device_firmware_version"), firmware ? firmware->getFirmwareVersion() : QString()},
        });
    }
    return QString::fromUtf8(QJsonDocument(devices).toJson(QJsonDocument::Compact));
}

// For example, "Hi™ 😀!" becomes "Hi !": the trademark sign lies in the rejected range, the emoji's
// surrogate halves are dropped, and the space and '!' are kept.
QString GlobalViewModel::filterSpecialCharacters(const QString &text) const
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar unit : text) {
        if (keptCharacter(unit))
            kept.append(unit);
    }
    return kept;
}

// --- feedback

QString GlobalViewModel::createLogZipForFeedback()
{
    const QString folder = logFolder();
    if (!QDir(folder).exists()) {
        qWarning().noquote() << "[Feedback] Create log zip failed, log folder not found:" << folder;
        return QString();
    }
    const QStringList files = collectLogFiles(folder);
    if (files.isEmpty()) {
        qWarning().noquote() << "[Feedback] Create log zip failed, no log files found in:" << folder;
        return QString();
    }
    return zipFiles(files, freshBundlePath(QDir::tempPath(), logZipName(timeStamp())));
}

QString GlobalViewModel::createCrashLogZipForFeedback()
{
    const QString folder = crashFolder();
    if (!QDir(folder).exists()) {
        qInfo().noquote() << "[Feedback] No crash log packaged, crash folder not found:" << folder;
        return QString();
    }
    // QDir::Time sorts the newest modification time first, so the loop keeps the most recent
    // dumps.
    const QFileInfoList dumps = QDir(folder).entryInfoList({QStringLiteral("*.dmp")}, QDir::Files, QDir::Time);
    QStringList files;
    for (int i = 0; i < dumps.size() && i < kMaxCrashDumps; ++i)
        files.append(dumps.at(i).absoluteFilePath());
    if (files.isEmpty()) {
        qInfo().noquote() << "[Feedback] No crash log packaged, no crash files in:" << folder;
        return QString();
    }
    return zipFiles(files, freshBundlePath(QDir::tempPath(), crashLogZipName(timeStamp())));
}

// images holds URLs; entries that are not local files, or not regular files, are skipped without a
// warning. Only this call's own flag guards against a second submission running at the same time.
void GlobalViewModel::submitFeedback(const QString &description, const QString &contact, const QStringList &images,
                                     bool sendDeviceDetails, bool sendLogs, bool sendCrashedLogs)
{
    if (m_isSubmittingFeedback)
        return;
    assign(m_isSubmittingFeedback, true, &GlobalViewModel::isSubmittingFeedbackChanged);

    // The [=] capture copies every argument into the task, so the caller's lists may change or go
    // away while the worker runs.
    m_submitTask = QtConcurrent::run(&blockingTaskPool(), withThreadSignalStack([=, this] {
        qInfo() << "[Feedback] Starting feedback submission (preparing files)...";
        QStringList pictures;
        QStringList tempFiles;
        for (const QString &url : images) {
            const QString path = QUrl(url).toLocalFile();
            if (path.isEmpty() || !QFileInfo(path).isFile())
                continue;
            bool ok = false;
            const QString upload = ImageCompressor::compressIfNeeded(path, kFeedbackImageLimitBytes, &ok);
            if (!ok) {
                qWarning().noquote() << "[Feedback] Skip image (compress failed or still exceeds size limit):"
                                     << path;
                // A shrunk copy that is still too large is of no use.
                if (upload != path)
                    QFile::remove(upload);
                continue;
            }
            // A path that differs from the input is a new file made for this submission and is
            // deleted at the end; the user's own pictures are never added to tempFiles.
            pictures.append(upload);
            if (upload != path)
                tempFiles.append(upload);
        }
        QString runtimeLogZip;
        QString crashLogZip;
        if (sendLogs) {
            runtimeLogZip = createLogZipForFeedback();
            qInfo().noquote() << "[Feedback] Runtime log zip:" << runtimeLogZip;
        }
        if (sendCrashedLogs) {
            crashLogZip = createCrashLogZipForFeedback();
            qInfo().noquote() << "[Feedback] Crash log zip:" << crashLogZip;
        }
        QMetaObject::invokeMethod(
            this,
            [=, this] {
                // Uploads start on this object's thread; if the object is destroyed first, Qt
                // drops this queued call and the prepared files are not deleted.
                doFeedbackUploadAndSubmit(description, contact, pictures, runtimeLogZip, crashLogZip, tempFiles,
                                          sendDeviceDetails);
            },
            Qt::QueuedConnection);
    }));
}

void GlobalViewModel::doFeedbackUploadAndSubmit(const QString &description, const QString &contact,
                                                const QStringList &images, const QString &runtimeLogZip,
                                                const QString &crashLogZip, const QStringList &tempFiles,
                                                bool sendDeviceDetails)
{
    qInfo() << "[Feedback] Starting uploads in main thread...";
    // Host, user and token are read once here and shared by every upload and by the final RPC.
    auto state = std::make_shared<UploadState>();
    state->apiHost = RegionManager::getInstance()->apiHost();
    state->userId = AuthManager::getInstance()->currentUserId();
    state->accessToken = AuthManager::getInstance()->accessToken();
    state->description = description;
    state->contact = contact;
    state->runtimeLogZip = runtimeLogZip;
    state->crashLogZip = crashLogZip;
    state->tempFiles = tempFiles;
    state->sendDeviceDetails = sendDeviceDetails;
    // Counts every file before any upload starts. For example, two pictures and a runtime log give
    // 3, so a callback that completes early cannot bring the count to zero too soon.
    state->pendingUploads = int(images.size()) + (runtimeLogZip.isEmpty() ? 0 : 1) + (crashLogZip.isEmpty() ? 0 : 1);
    qInfo().noquote() << "[Feedback] Total files to upload:" << state->pendingUploads << "(images:" << images.size()
                      << ", runtimeLog:" << trueFalse(!runtimeLogZip.isEmpty())
                      << ", crashLog:" << trueFalse(!crashLogZip.isEmpty()) << ")";
    qInfo().noquote() << "[Feedback] Upload base URL:" << state->apiHost;

    if (state->pendingUploads == 0) {
        qInfo() << "[Feedback] No files to upload, proceeding to submit...";
        // With nothing to upload, the feedback is sent right away without device files or
        // pictures.
        finishFeedbackSubmission(state);
        return;
    }

    const QPointer<GlobalViewModel> self(this);
    // One completion of any upload; the last one sends the feedback.
    const auto completed = [self, state] {
        --state->pendingUploads;
        qInfo() << "[Feedback] Pending uploads:" << state->pendingUploads;
        if (state->pendingUploads > 0)
            return;
        qInfo() << "[Feedback] All uploads completed, proceeding to submit...";
        // If the view model is gone, no feedback is sent, but the temporary files are still
        // deleted.
        if (self)
            self->finishFeedbackSubmission(state);
        else
            cleanUpFeedbackFiles(state->runtimeLogZip, state->crashLogZip, state->tempFiles);
    };
    // Each result callback records its outcome before calling completed, so the last file's URL is
    // already in state when submission reads it.
    const auto upload = [state, completed](const QString &path, std::function<void(const QString &)> stored,
                                           std::function<void(const QString &)> failed) {
        FileUploader::upload(
            state->apiHost, kUploadMethod, state->userId, state->accessToken, path,
            [stored, completed](const QString &url) {
                stored(url);
                completed();
            },
            [failed, completed](const QString &message) {
                failed(message);
                completed();
            },
            kFeedbackUploadTimeoutMs);
    };

    for (int i = 0; i < images.size(); ++i) {
        const int number = i + 1;
        qInfo().noquote() << "[Feedback] Uploading image" << number << "/" << images.size() << ":" << images.at(i);
        upload(
            images.at(i),
            [state, number](const QString &url) {
                state->imageUrls.append(url);
                qInfo().noquote() << "[Feedback] Image" << number
                                  << "uploaded successfully:" << vx::http::redactText(url);
            },
            [number](const QString &message) {
                // A failed picture only lowers the counter; the feedback goes out with the
                // pictures that did arrive.
                qWarning().noquote() << "[Feedback] Image" << number << "upload failed (ignored):" << message;
            });
    }
    if (!runtimeLogZip.isEmpty()) {
        qInfo().noquote() << "[Feedback] Uploading runtime log:" << runtimeLogZip;
        upload(
            runtimeLogZip,
            [state](const QString &url) {
                state->runtimeLogUrl = url;
                qInfo().noquote() << "[Feedback] Runtime log uploaded successfully:" << vx::http::redactText(url);
            },
            [](const QString &message) {
                qWarning().noquote() << "[Feedback] Runtime log upload failed (ignored):" << message;
            });
    }
    if (!crashLogZip.isEmpty()) {
        qInfo().noquote() << "[Feedback] Uploading crash log:" << crashLogZip;
        upload(
            crashLogZip,
            [state](const QString &url) {
                state->crashLogUrl = url;
                qInfo().noquote() << "[Feedback] Crash log uploaded successfully:" << vx::http::redactText(url);
            },
            [](const QString &message) {
                qWarning().noquote() << "[Feedback] Crash log upload failed (ignored):" << message;
            });
    }
}

// Runs once, after all uploads or straight away when there are none. It builds the request from
// state and sends it, and both the reply and the error path end in endFeedbackSubmission, or only
// in file cleanup if the object is gone.
void GlobalViewModel::finishFeedbackSubmission(const std::shared_ptr<UploadState> &state)
{
    qInfo().noquote() << "[Feedback] Finishing submission... images:" << state->imageUrls.size()
                      << "runtimeLog:" << trueFalse(!state->runtimeLogUrl.isEmpty())
                      << "crashLog:" << trueFalse(!state->crashLogUrl.isEmpty());

    QString deviceDetails;
    if (state->sendDeviceDetails) {
        // The compact system-info JSON is parsed back into an object so that the device array can
        // be added under connected_device_details.
        QJsonObject details = QJsonDocument::fromJson(collectSystemInfo().toUtf8()).object();
        const QJsonDocument devices = QJsonDocument::fromJson(collectDeviceInfo().toUtf8());
        if (devices.isArray())
            details.insert(QStringLiteral("connected_device_details"), devices.array());
        deviceDetails = QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact));
        qInfo().noquote() << "[Feedback] Device system info:" << deviceDetails;
    }

    FeedbackCreateRequest request;
    request.description = state->description;
    request.imageUrls = state->imageUrls;
    request.contact = state->contact;
    request.runtimeLogUrl = state->runtimeLogUrl;
    request.crashLogUrl = state->crashLogUrl;
    request.deviceReport = deviceDetails;

    // The token stays out of the log.
    qInfo().noquote() << "[Feedback] Calling feedback.create RPC... apiHost:" << state->apiHost
                      << "userid:" << state->userId << "description:" << state->description
                      << "imgUrls:" << state->imageUrls.join(QLatin1Char(',')) << "contact:" << state->contact
                      << "runtimeLogUrl:" << state->runtimeLogUrl << "crashLogUrl:" << state->crashLogUrl;

    const QPointer<GlobalViewModel> self(this);
    // The user id is sent as its decimal string.
    RpcClient::call(
        state->apiHost, kFeedbackMethod, QString::number(state->userId), state->accessToken,
        encodeFeedbackCreateRequest(request),
        [self, state](const QByteArray &reply) {
            const StatusResponse response = decodeFeedbackCreateResponse(reply);
            if (response.code != 0)
                qWarning().noquote() << "[Feedback] Feedback submission failed: code=" << response.code
                                     << "msg=" << response.message;
            else
                qInfo() << "[Feedback] Feedback submitted successfully!";
            if (self)
                self->endFeedbackSubmission(state, response.code == 0, response.code == 0 ? QString() : response.message);
            else
                cleanUpFeedbackFiles(state->runtimeLogZip, state->crashLogZip, state->tempFiles);
        },
        [self, state](int code, const QString &message) {
            qWarning().noquote() << "[Feedback] RPC call failed: code=" << code << "msg=" << message;
            if (self)
                self->endFeedbackSubmission(state, false, message);
            else
                cleanUpFeedbackFiles(state->runtimeLogZip, state->crashLogZip, state->tempFiles);
        });
}

// Files are deleted and the busy flag is cleared before the signal is emitted, so a handler can
// start a new submission at once.
void GlobalViewModel::endFeedbackSubmission(const std::shared_ptr<UploadState> &state, bool success,
                                            const QString &message)
{
    cleanUpFeedbackFiles(state->runtimeLogZip, state->crashLogZip, state->tempFiles);
    assign(m_isSubmittingFeedback, false, &GlobalViewModel::isSubmittingFeedbackChanged);
    emit sigFeedbackSubmitted(success, message);
}
