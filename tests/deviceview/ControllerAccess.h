/*
 * Gives tests reach into the device view controller's private members and private handlers through
 * static forwarders that each take the controller by reference. Most forwarders return a reference
 * to a member, so a test can both read and seed maps, lists, flags and timers. Others call a
 * private slot or helper directly, standing in for the signal, timer or reply that would trigger
 * it. The HID sync queue forwarders hold the controller's own recursive mutex while they copy or
 * replace the queue. deviceConfig and drainRunner add lookup and waiting logic on top of the plain
 * forwarders.
 */
#pragma once

// Reaches the device view controller's state from the tests.

#include "app/code/controller/device/VXDeviceViewController.h"

#include <QCoreApplication>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

// Holds no state: every member is static, and C shortens the controller's type so that most
// forwarders fit on one line.
struct VXDeviceViewControllerTestAccess
{
    using C = VXDeviceViewController;

    static QList<VXOptionConfig> &resolutionOptions(C &c) { return c.resolutionOptions_; }
    static QList<VXOptionConfig> &audioOptions(C &c) { return c.audioOutPutModeOptions_; }
    // Returns the five debouncer members by value as QPointers, so a test can see which of them
    // still exist, because a destroyed debouncer reads as null.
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
    // isUpgradeMode_ is read with load(), so it is atomic, and the plain assignment in
    // setUpgradeMode below is an atomic store.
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
    // The map is taken by value and moved on, so a caller may hand over a temporary without a
    // second copy.
    static void postUvcParamsMapLoaded(C &c, quint32 index, QMap<FilterParamKey, FilterParam> map)
    {
        c.postUvcParamsMapLoaded(index, std::move(map));
    }
    static void postResetComplete(C &c, C::ResetType type) { c.postResetComplete(type); }
    static void postSetMusicModeForUI(C &c, quint32 index, MusicMode mode) { c.postSetMusicModeForUI(index, mode); }
    static void postSaveUvcParamsMap(C &c, quint32 index) { c.postSaveUvcParamsMap(index); }

    // --- device map, scenes and recording
    static void deviceListChanged(C &c, const QList<VXDeviceSetting> &list) { c.onSettingDeviceListChanged(list); }
    static QList<quint32> &previewed(C &c) { return c.previewedDeviceIndexList_; }
    static bool &isBaseViewExtended(C &c) { return c.isBaseViewExtended_; }
    static bool &isDeviceConnected(C &c) { return c.isDeviceConnected_; }
    static void saveDeviceConfig(C &c, uint index, SceneConfigType type) { c.onSaveDeviceConfig(index, type); }
    static bool &isRecording(C &c) { return c.isRecording_; }
    static quint32 &recordDeviceIndex(C &c) { return c.recordDeviceIndex_; }
    static bool &isRecordFollowControlled(C &c) { return c.isRecordFollowControlled_; }
    // Replaces the controller's free-space probe with one the test controls; the probe gets a path
    // and may return no value at all.
    static void setRecordFreeBytes(C &c, std::function<std::optional<qint64>(const QString &)> probe)
    {
        c.recordVolumeFreeBytes_ = std::move(probe);
    }
    static void recordClockTick(C &c) { c.updateRecordTime(); }
    static void recordFolderCheck(C &c) { c.onRecordCheckTimeout(); }
    static void segmentTimeout(C &c) { c.onSegmentTimeout(); }
    static VXSceneAudioConfig &audio(C &c) { return c.sceneAudioConfig_; }
    static QList<VXAudioDeviceConfig> &micsList(C &c) { return c.micDevicesList_; }
    static void initAudioConfig(C &c) { c.initAudioConfig(); }
    static void initSceneAudioConfig(C &c) { c.initSceneAudioConfig(); }
    static void toggleMuteMonitor(C &c) { c.onToggleMuteMonitor(); }

    // --- device work
    static std::unordered_map<quint32, std::shared_ptr<UsbHidCtrl>> &hidControls(C &c) { return c.hidCtrlMap_; }
    // Returns a copy made under the lock, so entries the controller adds or removes later do not
    // show in the list the test holds.
    static QList<C::HidSyncEntry> hidSyncQueue(C &c)
    {
        std::lock_guard<std::recursive_mutex> lock(c.hidSyncQueueMutex_);
        return c.hidSyncQueue_;
    }
    // Swaps in the whole queue under the same lock, so the controller never sees a half-written
    // queue.
    static void setHidSyncQueue(C &c, QList<C::HidSyncEntry> queue)
    {
        std::lock_guard<std::recursive_mutex> lock(c.hidSyncQueueMutex_);
        c.hidSyncQueue_ = std::move(queue);
    }
    static std::recursive_mutex &devicesMapMutex(C &c) { return c.devicesMapMutex_; }
    // auto& keeps the watcher's own type and hands out a reference, so the test works on the
    // controller's watcher and not a copy.
    static auto &uvcParamsWatcher(C &c) { return c.uvcParamsWatcher_; }
    static void addTask(C &c, std::function<void()> task) { c.taskRunner_.addTask(std::move(task)); }
    static Debouncer *relativePosDebouncer(C &c) { return c.relativePosDebouncer_; }
    static void setUvc(C &c, FilterParamKey key, long value, bool isAuto, quint32 index)
    {
        c.setUvc(key, value, isAuto, index);
    }
    static void loadUvcParamsByDevice(C &c, quint32 index) { c.loadUvcParamsByDevice(index); }
    static void postControlReset(C &c, quint32 index) { c.postControlReset(index); }
    static void postEffectReset(C &c, quint32 index) { c.postEffectReset(index); }
    static void postFocusReset(C &c, quint32 index, bool clearQueue) { c.postFocusReset(index, clearQueue); }
    static void postPtzReset(C &c, quint32 index, bool clearQueue) { c.postPtzReset(index, clearQueue); }
    static void postMainPagePtzReset(C &c, quint32 index) { c.postMainPagePtzReset(index); }
    // --- view geometry and resets
    static void setResolution(C &c, int id, bool save) { c.setResolution(id, save); }
    static void setRotationType(C &c, ViewMutexType command, bool save) { c.setRotationType(command, save); }
    static void setIsHorizontalFlip(C &c, bool on) { c.setIsHorizontalFlip(on); }
    static void setIsVerticalFlip(C &c, bool on) { c.setIsVerticalFlip(on); }
    // --- UVC parameter maps and filters
    static void setUpgradeMode(C &c, bool on) { c.isUpgradeMode_ = on; }
    static QMap<int, Filter> &filters(C &c) { return c.filtersMap_; }
    static QMap<int, QMap<int, Filter>> &familyFilters(C &c) { return c.deviceTypeFiltersMap_; }
    static int &customFilterKey(C &c) { return c.customFilterKey_; }
    static void loadUvcParamsConfig(C &c, const QString &key, quint32 index) { c.loadUvcParamsConfig(key, index); }
    static void uvcChanged(C &c, uint index, FilterParamKey key, UVCParameter parameter)
    {
        c.onUvcChanged(index, key, parameter);
    }
    // Always reports the second argument as 0, so only the success flag varies between tests.
    static void startSourceResponse(C &c, bool success) { c.onStartSourceResponse(success, 0); }
    // --- HID setting operations
    static void setLockSta(C &c, FilterParamKey key, bool locked, quint32 index) { c.setLockSta(key, locked, index); }
    static void setMeterModeByFocusWay(C &c, FocusWay way, quint32 index) { c.setMeterModeByFocusWay(way, index); }
    static void setToogleMusicMode(C &c, MusicMode mode, quint32 index) { c.setToogleMusicMode(mode, index); }
    static void onSetToogleReverseSta(C &c, ReverseType type, bool checked, quint32 index)
    {
        c.onSetToogleReverseSta(type, checked, index);
    }
    static void setGestureRecogSta(C &c, GestureType type, bool on) { c.setGestureRecogSta(type, on); }
    static void setToogleFocusWay(C &c, FocusWay way, SquareInfo square, quint32 index)
    {
        c.setToogleFocusWay(way, square, index);
    }
    static void getDeviceReverseSta(C &c, ReverseType type, quint32 index) { c.getDeviceReverseSta(type, index); }
    static void setPresetPosMode(C &c, DefaultPosMode mode, uchar index) { c.setPresetPosMode(mode, index); }
    static int presetPosIndex(C &c) { return c.presetPosIndex_; }
    static std::shared_ptr<UsbHidCtrl> &controlledHidControl(C &c) { return c.controlledHidCtrl_; }
    static bool isHorizontalFlip(C &c) { return c.getIsHorizontalFlip(); }
    static bool isVerticalFlip(C &c) { return c.getIsVerticalFlip(); }
    static void hidDataRecv(C &c, ushort vid, ushort pid, const QString &sn, const QByteArray &data, size_t length)
    {
        c.onHidDataRecv(vid, pid, sn, data, length);
    }
    // The length passed is always data.size(), so the handler never gets a length that disagrees
    // with its buffer.
    static void uvcArgsRefresh(C &c, const QByteArray &data, uint index) { c.onUVCArgsRefresh(data, data.size(), index); }
    static QTimer *uvcRefreshTimer(C &c) { return c.uvcRefreshTimer_; }
    // The buffer size is cast to uint to match the handler's length parameter.
    static void setReverseStaAck(C &c, const QByteArray &data) { c.onSetReverseStaAck(data, uint(data.size())); }
    // The listed device's configuration; a test failure and a spare record
    // when it is not listed.
    static VXDeviceViewConfig &deviceConfig(C &c, quint32 index)
    {
        // Looks up by each record's deviceIndex and not by map key, because listCamera may store a
        // record under a map key that differs from its device index.
        for (VXDeviceViewConfig &config : c.devicesMap_) {
            if (config.deviceIndex == index)
                return config;
        }
        // ADD_FAILURE marks the test failed but lets it go on, so the caller still needs a record
        // to return.
        ADD_FAILURE() << "device " << index << " not listed";
        // The fallback record is a function-local static shared by every miss, so values written
        // into it after one miss are still there at the next.
        static VXDeviceViewConfig none;
        return none;
    }
    // Waits until every task queued on the runner so far has run, then lets
    // the GUI thread take what they posted; false when they did not run in
    // time.
    static bool drainRunner(C &c, int waitMs)
    {
        // The flag sits in a shared_ptr so that the marker task still owns it if the wait times
        // out and this call returns before the task runs.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The marker task is queued behind every task added so far, and the wait ends once it has
        // set the flag.
        c.taskRunner_.addTask([done] { *done = true; });
        const bool ran = QTest::qWaitFor([&] { return done->load(); }, waitMs);
        // The first pass runs what the finished tasks posted to this thread; the second takes
        // events posted by those handlers in turn.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return ran;
    }
    // --- the pending HID chain and HID loading
    static void syncUpdateHid(C &c, HidType step, quint32 index) { c.syncUpdateHid(step, index); }
    // Always passes 0 as the third argument, so tests reach only that one case of initHidConfig.
    static void initHidConfig(C &c, const QString &key, quint32 index) { c.initHidConfig(key, index, 0); }
    static void loadHidConfig(C &c, const QString &key, quint32 index) { c.loadHidConfig(key, index); }
    static void loadHidConfigFromDevice(C &c, quint32 index) { c.loadHidConfigFromDevice(index); }
    static void loadHidConfigByDevicesMap(C &c) { c.loadHidConfigByDevicesMap(); }
    static void reverseStaReply(C &c, const std::vector<std::uint8_t> &reply)
    {
        // Always reports RetType::Success; an empty reply goes in as a null pointer with length 0,
        // and the length is cast to 16 bits to fit the handler.
        c.onReverseStaReply(RetType::Success, reply.empty() ? nullptr : reply.data(),
                            static_cast<std::uint16_t>(reply.size()));
    }
};
