#pragma once

// Reaches the device view controller's state from the tests.

#include "app/code/controller/device/VXDeviceViewController.h"

#include <QString>

struct VXDeviceViewControllerTestAccess
{
    using C = VXDeviceViewController;

    static QList<VXOptionConfig> &resolutionOptions(C &c) { return c.resolutionOptions_; }
    static QList<VXOptionConfig> &audioOptions(C &c) { return c.audioOutPutModeOptions_; }
    static QList<QPointer<Debouncer>> debouncers(C &c)
    {
        return {c.reverseStaDebouncer_, c.saveScenesDebouncer_, c.savePosSliderDebouncer_,
                c.activeFilterDebouncer_, c.relativePosDebouncer_};
    }
    static Debouncer *saveScenesDebouncer(C &c) { return c.saveScenesDebouncer_; }
    static Debouncer *savePosSliderDebouncer(C &c) { return c.savePosSliderDebouncer_; }
    static Debouncer *reverseStaDebouncer(C &c) { return c.reverseStaDebouncer_; }
    static QList<VXPositionSliderConfig> &posSliderList(C &c) { return c.posSliderList_; }
    static QMap<int, VXDeviceViewSceneConfig> &scenes(C &c) { return c.scenesMap_; }
    static QMap<quint32, VXDeviceViewConfig> &devices(C &c) { return c.devicesMap_; }
    static QMap<quint32, VXAudioDeviceConfig> &mics(C &c) { return c.micDevicesMap_; }
    static int &activeScene(C &c) { return c.activeSceneOrder_; }
    static void setControlled(C &c, quint32 index) { c.controlledDeviceIndex_ = index; }
    static VXSceneVideoConfig &video(C &c) { return c.sceneVideoConfig_; }
    static QString &recordPath(C &c) { return c.recordPath_; }
    static QString &scenesFilePath(C &c) { return c.scenesFilePath_; }
    static QString &posSliderFilePath(C &c) { return c.posSliderFilePath_; }
    static bool isWhiteBoardOff(C &c) { return c.isWhiteBoardOff_; }
    static bool isUpgradeMode(C &c) { return c.isUpgradeMode_.load(); }
    static void setAudioSetDialogVisible(C &c, bool visible) { c.isAudioSetDialogVisible_ = visible; }
    static int &recordingSeconds(C &c) { return c.recordingSeconds_; }
    static QTimer &recordClockTimer(C &c) { return c.recordClockTimer_; }
    static QTimer &recordCheckTimer(C &c) { return c.recordCheckTimer_; }
    static QTimer &segmentRecordTimer(C &c) { return c.segmentRecordTimer_; }
    static QTimer &controlledDeviceTimer(C &c) { return c.controlledDeviceTimer_; }
    static QTimer &micVolumeTimer(C &c) { return c.micVolumeTimer_; }
    static void loadPosAndSlider(C &c, const QString &path) { c.loadPosAndSliderFromJson(path); }
    static void disconnectAll(C &c) { c.disconnectAll(); }
    static void postUvcParamsMapLoaded(C &c, quint32 index, QMap<FilterParamKey, FilterParam> map)
    {
        c.postUvcParamsMapLoaded(index, std::move(map));
    }
    static void postResetComplete(C &c, C::ResetType type) { c.postResetComplete(type); }
    static void postSetMusicModeForUI(C &c, quint32 index, MusicMode mode) { c.postSetMusicModeForUI(index, mode); }
    static void postSaveUvcParamsMap(C &c, quint32 index) { c.postSaveUvcParamsMap(index); }
};
