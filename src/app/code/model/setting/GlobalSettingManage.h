#pragma once

#include "GlobalSettingInfo.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class Debouncer;

// Keeper of the user's global settings. Hands out copies of the record,
// changes single fields on request and announces each change with the new
// and the old value. Two files in the configuration folder:
// globalSettingConfig.json (everything but the language, written 500 ms
// after the last change) and languageSetting.json (the language, written at
// once).
//
// Any thread may read and change the settings. Signals are emitted after the
// lock is released, so receivers connected directly may read again; the
// debounced write runs on the thread that created the manager, which needs
// an event loop (the GUI thread).
class GlobalSettingManage : public QObject
{
    Q_OBJECT
public:
    // Switches the interface language; the language manager installs its own.
    using LanguageApplier = std::function<void(LanguageType)>;

    static GlobalSettingManage *getInstance();
    // The manager when one was made; never makes one.
    static GlobalSettingManage *existingInstance();
    // Writes a change still waiting for its delayed write now; nothing when
    // none waits. The program ends without running destructors.
    void flushPendingSave();
    ~GlobalSettingManage() override;

    GlobalSettingInfo getGlobalSettingInfo() const;

    // Each stores a differing value, announces it and, with `save`, asks for
    // a delayed write of globalSettingConfig.json. An equal value does
    // nothing.
    void updateAspectRatio(AspectRatioType value, bool save);
    void updateRecordResolution(VideoResolution value, bool save);
    void updateRecordFps(VideoFps value, bool save);
    void updateRecordBitrate(VideoBitrate value, bool save);
    void updateRecordSegDuration(TimeType value, bool save);
    void updateRecordFilePath(const QString &value, bool save);
    void updateLiveResolution(VideoResolution value, bool save);
    void updateLiveFps(VideoFps value, bool save);
    void updateLiveBitrate(VideoBitrate value, bool save);
    void updateLandscapeModeTips(bool value, bool save);
    void updateThemeMode(ThemeMode value, bool save);
    // With `save`, writes languageSetting.json at once; the other file is
    // not touched.
    void updateLanguage(const LanguageType &value, bool save);
    // Replaces the whole record, announcing every differing field.
    void updateGlobalSettingInfo(const GlobalSettingInfo &info, bool save);

    // Until the language manager installs its setter, a language change is
    // only logged. An empty function restores that.
    static void setLanguageApplier(LanguageApplier applier);

    // Tests: drops the manager without writing a pending change; the next
    // getInstance makes a new one, which reads both files again.
    static void resetForTests();

signals:
    void sigAspectRatioChanged(const AspectRatioType &val, const AspectRatioType &oldVal);
    void sigRecordResolutionChanged(const VideoResolution &val, const VideoResolution &oldVal);
    void sigRecordFpsChanged(const VideoFps &val, const VideoFps &oldVal);
    void sigRecordBitrateChanged(const VideoBitrate &val, const VideoBitrate &oldVal);
    void sigRecordSegDurationChanged(const TimeType &val, const TimeType &oldVal);
    void sigRecordFilePathChanged(const QString &val, const QString &oldVal);
    void sigLiveResolutionChanged(const VideoResolution &val, const VideoResolution &oldVal);
    void sigLiveFpsChanged(const VideoFps &val, const VideoFps &oldVal);
    void sigLiveBitrateChanged(const VideoBitrate &val, const VideoBitrate &oldVal);
    void sigLanguageChanged(const LanguageType &val, const LanguageType &oldVal);
    void sigLandscapeModeTipsChanged(bool val, bool oldVal);
    void sigThemeModeChanged(ThemeMode val, ThemeMode oldVal);

private slots:
    // Asks for a write of globalSettingConfig.json 500 ms after the last ask.
    void saveGlobalSettingFile();

public slots:
    void onLanguageChanged(const LanguageType &val, const LanguageType &oldVal);

private:
    GlobalSettingManage();
    // Made on first use, after what the constructor uses, so that it goes
    // first where the statics' destructors run (a process that returns from
    // main), writing what is still pending. The program ends without them:
    // its quit writes through flushPendingSave.
    static std::unique_ptr<GlobalSettingManage> &holder();

    // Compares and stores under the lock; false for an equal value.
    template<typename T, typename Getter, typename Setter>
    bool storeField(const T &value, Getter get, Setter set, T &oldValue);
    // The single-field change: store, then announce (new, old) and ask for
    // a write.
    template<typename T, typename Getter, typename Setter, typename Signal>
    void updateField(const T &value, bool save, Getter get, Setter set, Signal signal);

    bool loadGlobalSettingConfig();
    bool loadLanguageSettingConfig();
    void writeGlobalSettingFile();

    GlobalSettingInfo m_info;
    mutable QReadWriteLock m_lock{QReadWriteLock::NonRecursive};
    QString m_globalSettingPath;
    QMutex m_globalSettingFileMutex;
    QPointer<Debouncer> m_saveDebouncer;
    QString m_languageSettingPath;
    QMutex m_languageSettingFileMutex;
    // A write was asked for and has not run yet, possibly still on its way
    // to the debouncer: the destructor writes it.
    std::atomic<bool> m_savePending{false};
};
