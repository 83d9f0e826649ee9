/*
 * Owns the process-wide settings record behind a read-write lock and keeps two files in step with
 * it: the general settings, written through a debouncer after changes, and the language, written
 * at once. Each update call stores a field under the write lock, emits the matching signal with
 * new and old value after releasing it, and may then ask for a save. Language changes also reach a
 * replaceable applier through onLanguageChanged. The constructor fixes the order: default record
 * folder, general file, language file, and only then the debouncer.
 */
#include "GlobalSettingManage.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "frameworks/qt/tool/Debouncer.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaObject>

#include <mutex>

namespace {

// Delay in milliseconds given to the Debouncer that batches writes of the general settings file.
constexpr int kSaveDelayMs = 500;
const QString kLanguageKey = QStringLiteral("language");

// Process-wide, so an applier can be installed before the manager exists; the mutex guards only
// the std::function.
std::mutex s_languageApplierMutex;
GlobalSettingManage::LanguageApplier s_languageApplier;

void skipLanguageChange(LanguageType language)
{
    qInfo() << "[GlobalSetting] no language manager yet; language change skipped:" << int(language);
}

// Tests drop the manager: only one that was made.
std::atomic<bool> s_instanceMade{false};

} // namespace

std::unique_ptr<GlobalSettingManage> &GlobalSettingManage::holder()
{
    // Made on first use; s_instanceMade then lets existingInstance and resetForTests reach
    // holder() without being the call that creates the manager.
    static std::unique_ptr<GlobalSettingManage> instance(new GlobalSettingManage);
    s_instanceMade = true;
    return instance;
}

GlobalSettingManage *GlobalSettingManage::getInstance()
{
    std::unique_ptr<GlobalSettingManage> &instance = holder();
    // Null only after resetForTests; the fresh manager then reads both files again.
    if (!instance)
        instance.reset(new GlobalSettingManage);
    return instance.get();
}

GlobalSettingManage *GlobalSettingManage::existingInstance()
{
    // Never creates the manager: null before getInstance has run once, and after resetForTests.
    return s_instanceMade ? holder().get() : nullptr;
}

void GlobalSettingManage::flushPendingSave()
{
    // The flush may run a write the debouncer holds; a save asked from another thread may still
    // sit in the event queue, so m_savePending catches it and the write runs here directly.
    if (m_saveDebouncer)
        m_saveDebouncer->flush();
    if (m_savePending)
        writeGlobalSettingFile();
}

void GlobalSettingManage::resetForTests()
{
    // Checked first so resetting never creates a manager just to delete it.
    if (!s_instanceMade)
        return;
    std::unique_ptr<GlobalSettingManage> &instance = holder();
    if (!instance)
        return;
    instance->m_savePending = false;
    if (instance->m_saveDebouncer)
        instance->m_saveDebouncer->setFlushOnDestroy(false);
    delete instance->m_saveDebouncer;
    instance.reset();
}

GlobalSettingManage::GlobalSettingManage()
{
    // Connected before loading; with Qt's automatic connection a language change emitted on
    // another thread reaches onLanguageChanged on the manager's thread.
    connect(this, &GlobalSettingManage::sigLanguageChanged, this, &GlobalSettingManage::onLanguageChanged);

    const QString configPath = FileStoreManager::getConfigPath();
    m_globalSettingPath = QDir::cleanPath(configPath + QStringLiteral("/globalSettingConfig.json"));
    m_languageSettingPath = QDir::cleanPath(configPath + QStringLiteral("/languageSetting.json"));

    // Sets the default record folder without saving; it must come before loadGlobalSettingConfig,
    // which keeps the current folder when the file has none.
    updateRecordFilePath(FileStoreManager::getMoviePath(), false);
    loadGlobalSettingConfig();
    loadLanguageSettingConfig();

    // Only now: loading never asks for a write.
    m_saveDebouncer = new Debouncer(kSaveDelayMs, this);
}

GlobalSettingManage::~GlobalSettingManage()
{
    // The debouncer, a child, would outlive the members its write reads: a
    // write it holds runs now, and so does one still on its way to it.
    flushPendingSave();
    delete m_saveDebouncer;
}

GlobalSettingInfo GlobalSettingManage::getGlobalSettingInfo() const
{
    // Returns a copy taken under the read lock, so callers never hold a reference into m_info.
    QReadLocker locker(&m_lock);
    return m_info;
}

template<typename T, typename Getter, typename Setter>
bool GlobalSettingManage::storeField(const T &value, Getter get, Setter set, T &oldValue)
{
    QWriteLocker locker(&m_lock);
    // oldValue is filled even when nothing changes; false means the stored value already equals
    // value.
    oldValue = (m_info.*get)();
    if (oldValue == value)
        return false;
    (m_info.*set)(value);
    return true;
}

template<typename T, typename Getter, typename Setter, typename Signal>
void GlobalSettingManage::updateField(const T &value, bool save, Getter get, Setter set, Signal signal)
{
    T oldValue;
    if (!storeField(value, get, set, oldValue))
        return;
    // Emitted after storeField released the lock, so a directly connected slot can call
    // getGlobalSettingInfo without deadlocking on the lock.
    emit(this->*signal)(value, oldValue);
    if (save)
        saveGlobalSettingFile();
}

void GlobalSettingManage::updateAspectRatio(AspectRatioType value, bool save)
{
    updateField(value, save, &GlobalSettingInfo::aspectRatio, &GlobalSettingInfo::setAspectRatio,
                &GlobalSettingManage::sigAspectRatioChanged);
}

void GlobalSettingManage::updateRecordResolution(VideoResolution value, bool save)
{
    updateField(value, save, &GlobalSettingInfo::recordResolution, &GlobalSettingInfo::setRecordResolution,
                &GlobalSettingManage::sigRecordResolutionChanged);
}

void GlobalSettingManage::updateRecordFps(VideoFps value, bool save)
{
    updateField(value, save, &GlobalSettingInfo::recordFps, &GlobalSettingInfo::setRecordFps,
                &GlobalSettingManage::sigRecordFpsChanged);
}

void GlobalSettingManage::updateRecordBitrate(VideoBitrate value, bool save)
{
    updateField(value, save, &GlobalSettingInfo::recordBitrate, &GlobalSettingInfo::setRecordBitrate,
                &GlobalSettingManage::sigRecordBitrateChanged);
}

void GlobalSettingManage::updateRecordSegDuration(TimeType value, bool save)
{
    updateField(value, save, &GlobalSettingInfo::recordSegDuration, &GlobalSettingInfo::setRecordSegDuration,
                &GlobalSettingManage::sigRecordSegDurationChanged);
}

void GlobalSettingManage::updateRecordFilePath(const QString &value, bool save)
{
    updateField(value, save, &GlobalSettingInfo::recordFilePath, &GlobalSettingInfo::setRecordFilePath,
                &GlobalSettingManage::sigRecordFilePathChanged);
}

void GlobalSettingManage::updateLiveResolution(VideoResolution value, bool save)
{
    updateField(value, save, &GlobalSettingInfo::liveResolution, &GlobalSettingInfo::setLiveResolution,
                &GlobalSettingManage::sigLiveResolutionChanged);
}

void GlobalSettingManage::updateLiveFps(VideoFps value, bool save)
{
    updateField(value, save, &GlobalSettingInfo::liveFps, &GlobalSettingInfo::setLiveFps,
                &GlobalSettingManage::sigLiveFpsChanged);
}

void GlobalSettingManage::updateLiveBitrate(VideoBitrate value, bool save)
{
    updateField(value, save, &GlobalSettingInfo::liveBitrate, &GlobalSettingInfo::setLiveBitrate,
                &GlobalSettingManage::sigLiveBitrateChanged);
}

void GlobalSettingManage::updateLandscapeModeTips(bool value, bool save)
{
    updateField(value, save, &GlobalSettingInfo::landscapeModeTips, &GlobalSettingInfo::setLandscapeModeTips,
                &GlobalSettingManage::sigLandscapeModeTipsChanged);
}

void GlobalSettingManage::updateThemeMode(ThemeMode value, bool save)
{
    updateField(value, save, &GlobalSettingInfo::themeMode, &GlobalSettingInfo::setThemeMode,
                &GlobalSettingManage::sigThemeModeChanged);
}

void GlobalSettingManage::updateLanguage(const LanguageType &value, bool save)
{
    // Same store as updateField, but the language is saved at once to its own file instead of
    // through the debounced settings file.
    LanguageType oldValue;
    if (!storeField(value, &GlobalSettingInfo::language, &GlobalSettingInfo::setLanguage, oldValue))
        return;
    qInfo() << "EMIT sigLanguageChanged,newLanguageType:" << int(value) << " | oldLanguageType:" << int(oldValue);
    emit sigLanguageChanged(value, oldValue);
    if (!save)
        return;

    // The value is read back under the lock rather than taken from value, so the file gets
    // whatever is stored when the write starts.
    QJsonObject object;
    {
        QReadLocker locker(&m_lock);
        object.insert(kLanguageKey, int(m_info.language()));
    }
    // The file mutex serialises this write with loadLanguageSettingConfig; nothing is written
    // unless setAsideUnreadableJsonFile returns true.
    QMutexLocker fileLocker(&m_languageSettingFileMutex);
    if (FileStoreManager::setAsideUnreadableJsonFile(m_languageSettingPath))
        FileStoreManager::writeJsonDocumentToFile(m_languageSettingPath, QJsonDocument(object));
}

void GlobalSettingManage::updateGlobalSettingInfo(const GlobalSettingInfo &info, bool save)
{
    // before and after are copies taken under one write lock; the signals then go out unlocked,
    // one per differing field, in a fixed order.
    GlobalSettingInfo before;
    GlobalSettingInfo after;
    {
        QWriteLocker locker(&m_lock);
        before = m_info;
        // Goes through GlobalSettingInfo's field-by-field operator=, so m_info stays the same
        // object.
        m_info = info;
        after = m_info;
    }

    const auto announce = [&](auto get, auto signal) {
        const auto oldValue = (before.*get)();
        const auto newValue = (after.*get)();
        if (oldValue != newValue)
            emit(this->*signal)(newValue, oldValue);
    };
    announce(&GlobalSettingInfo::aspectRatio, &GlobalSettingManage::sigAspectRatioChanged);
    announce(&GlobalSettingInfo::recordResolution, &GlobalSettingManage::sigRecordResolutionChanged);
    announce(&GlobalSettingInfo::recordFps, &GlobalSettingManage::sigRecordFpsChanged);
    announce(&GlobalSettingInfo::recordBitrate, &GlobalSettingManage::sigRecordBitrateChanged);
    announce(&GlobalSettingInfo::recordSegDuration, &GlobalSettingManage::sigRecordSegDurationChanged);
    announce(&GlobalSettingInfo::recordFilePath, &GlobalSettingManage::sigRecordFilePathChanged);
    announce(&GlobalSettingInfo::liveResolution, &GlobalSettingManage::sigLiveResolutionChanged);
    announce(&GlobalSettingInfo::liveFps, &GlobalSettingManage::sigLiveFpsChanged);
    announce(&GlobalSettingInfo::liveBitrate, &GlobalSettingManage::sigLiveBitrateChanged);
    // The language is compared too: a record with another language fires sigLanguageChanged and so
    // reaches the applier, though the language file is not written here.
    announce(&GlobalSettingInfo::language, &GlobalSettingManage::sigLanguageChanged);
    announce(&GlobalSettingInfo::landscapeModeTips, &GlobalSettingManage::sigLandscapeModeTipsChanged);
    announce(&GlobalSettingInfo::themeMode, &GlobalSettingManage::sigThemeModeChanged);

    if (save)
        saveGlobalSettingFile();
}

void GlobalSettingManage::setLanguageApplier(LanguageApplier applier)
{
    std::lock_guard<std::mutex> locker(s_languageApplierMutex);
    s_languageApplier = std::move(applier);
}

void GlobalSettingManage::onLanguageChanged(const LanguageType &val, const LanguageType &oldVal)
{
    // Equal values are ignored, so a signal carrying no change never reapplies the language.
    if (val == oldVal)
        return;
    LanguageApplier applier;
    {
        std::lock_guard<std::mutex> locker(s_languageApplierMutex);
        // Copied under the mutex and called outside it, so an applier that calls
        // setLanguageApplier does not deadlock and a concurrent replacement cannot destroy it
        // mid-call.
        applier = s_languageApplier;
    }
    if (applier)
        applier(val);
    else
        skipLanguageChange(val);
}

void GlobalSettingManage::saveGlobalSettingFile()
{
    // Set on the asking thread so flushPendingSave still writes when the queued hand-off below has
    // not run yet.
    m_savePending = true;
    // Handed to the debouncer on the manager's own thread, whichever thread
    // asked: its timer lives there.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Null until the constructor's last step; in that case only m_savePending records the
            // request.
            if (m_saveDebouncer)
                m_saveDebouncer->call([this] { writeGlobalSettingFile(); });
        },
        Qt::QueuedConnection);
}

void GlobalSettingManage::writeGlobalSettingFile()
{
    // Cleared first: a change made while this writes asks again.
    m_savePending = false;
    // Snapshot taken before the file mutex, so the settings lock and the file lock are never held
    // together here.
    const QJsonObject object = getGlobalSettingInfo().toJson();
    QMutexLocker locker(&m_globalSettingFileMutex);
    if (FileStoreManager::setAsideUnreadableJsonFile(m_globalSettingPath))
        FileStoreManager::writeJsonDocumentToFile(m_globalSettingPath, QJsonDocument(object));
}

bool GlobalSettingManage::loadGlobalSettingConfig()
{
    QJsonDocument document;
    {
        QMutexLocker locker(&m_globalSettingFileMutex);
        document = FileStoreManager::readJsonDocumentFromFile(m_globalSettingPath);
    }
    // A null or non-object document leaves every current value, including the default folder, in
    // place.
    if (document.isNull() || !document.isObject()) {
        qWarning() << "Failed to load or parse globalSettingFile.";
        return false;
    }
    const QJsonObject object = document.object();
    if (object.isEmpty()) {
        qInfo() << "globalSettingFile isEmpty.";
        return false;
    }

    GlobalSettingInfo loaded;
    loaded.fromJson(object);
    // Without a folder of its own the record keeps the movies folder:
    // recording into the working folder is never what the user chose.
    if (loaded.recordFilePath().isEmpty())
        loaded.setRecordFilePath(getGlobalSettingInfo().recordFilePath());
    // save is false, since the values just read need no write back; signals still fire for each
    // field that differs from the current record.
    updateGlobalSettingInfo(loaded, false);
    return true;
}

bool GlobalSettingManage::loadLanguageSettingConfig()
{
    QJsonDocument document;
    {
        QMutexLocker locker(&m_languageSettingFileMutex);
        document = FileStoreManager::readJsonDocumentFromFile(m_languageSettingPath);
    }
    if (document.isNull() || !document.isObject()) {
        qInfo() << "languageSetting.json does not exist. Will use system language or install-time selection.";
        QWriteLocker locker(&m_lock);
        // Without a usable file the language becomes None directly, with no signal and no applier
        // call.
        m_info.setLanguage(LanguageType::None);
        return false;
    }
    const QJsonValue value = document.object().value(kLanguageKey);
    // A file whose language is not a number returns false and keeps the current language.
    if (!value.isDouble())
        return false;
    QWriteLocker locker(&m_lock);
    // Stored directly under the lock: loading announces nothing and calls no applier.
    m_info.setLanguage(static_cast<LanguageType>(value.toInt()));
    return true;
}
