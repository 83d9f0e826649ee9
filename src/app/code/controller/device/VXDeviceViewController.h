#pragma once

// The controller of the main device page: it keeps the scenes and the view
// configuration of every listed device, the controlled and previewed
// devices, the filter presets, the microphones, the scene's audio and video
// settings and the recording clock; it turns the page's requests into device
// commands run off the GUI thread and saves every change into the scenes
// file.
//
// One instance, made at start-up on the GUI thread; the program ends
// without destroying it. Its slots, closures and debounced actions run on
// the GUI thread; device work runs on `taskRunner_` and the global thread
// pool and comes back by queued invocations.

#include "DeviceViewTypes.h"
#include "Filter.h"
#include "FilterParam.h"
#include "VXDeviceViewSceneConfig.h"
#include "VXHidConfig.h"
#include "app/code/model/HotkeyManager.h" // PosButtonId
#include "app/code/model/VXDeviceScene.h"
#include "app/code/model/VXDeviceSetting.h"
#include "app/code/model/device/DeviceCtrlTypes.h"
#include "app/code/model/device/DeviceLightTypes.h" // GestureType
#include "app/code/tool/utils/DeviceTypeUtils.h"    // Z27tLightType
#include "frameworks/qt/device/usb_device/UvcKind.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h" // MotorType
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h" // SquareInfo
#include "frameworks/qt/tool/Debouncer.h"
#include "frameworks/qt/tool/SerialTaskRunner.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

class UsbHidCtrl;
class UsbUvcCtrl;

class VXDeviceViewController : public QObject
{
    Q_OBJECT
public:
    enum ResetType {
        ResetControl = 0,
        ResetEffect = 1,
        ResetAssistant = 2,
        ResetAll = 3,
    };
    Q_ENUM(ResetType)

    // One step of a device's pending HID restore chain with the value it
    // sends. Every camera has its own chain inside the one queue.
    struct HidSyncEntry
    {
        quint32 deviceIndex = 0;
        HidType step = 0;
        uchar value = 0;
    };

    // The program's controller, made on the first call.
    static VXDeviceViewController *getInstance();
    // The program's controller when getInstance has made it; never makes one.
    static VXDeviceViewController *existingInstance();

    // The program uses getInstance; tests may build another beside it.
    VXDeviceViewController();
    ~VXDeviceViewController() override;

    // Builds the program's controller anew where it lives, as its first
    // getInstance did: the files are read again and every device, scene and
    // connection of the old one goes; pending saves are dropped. Pointers
    // to it stay valid; nothing before the first getInstance. For tests
    // that share one process; GUI thread.
    static void resetForTests();

    // Whether the audio settings dialog is shown; read from the capturers'
    // audio threads.
    bool getAudioSetDialogVisible() const { return isAudioSetDialogVisible_.load(); }

    // Whether a scene other than the normal one is active; the model manager
    // asks.
    bool isSceneActive() const;

    // Connects the UVC-parameter mediator's two requests to this controller.
    // Each call connects them once more.
    void initConnectMediator();

    // --- operations the set-up connects to or calls

    void setControledDeviceByOrder(quint32 order);
    void setActiveScene(int order);
    void loadScenesFromJson(const QString &path);
    // Request a write of the scenes file or the slider file, from any
    // thread: the request is handed to the GUI thread, and a burst of them
    // writes the file once, 400 ms after the last.
    void saveScenesToJson(const QString &path);
    void savePosAndSliderToJson(const QString &path);
    // Writes each file whose write was asked for and has not run yet, its
    // request still on its way to the GUI thread or waiting in the
    // debouncer; nothing when none waits. GUI thread. The program ends
    // without destructors: its quit calls this.
    void flushPendingSaves();
    // Write the file now; GUI thread.
    void onSaveScenesToJson(const QString &path);
    void onSavePosAndSliderToJson(const QString &path);
    void loadPosAndSliderFromJson(const QString &path);
    void saveVideoConfig();
    void saveAudioConfig();
    void setAudioDeviceVolume(uint micIndex, double volume, bool save);
    void hotKeyUpdateUVCParam(const FilterParamKey &key, const HotKeyUpdateUVCParamType &type, uchar step);
    void getUvc(FilterParamKey key, quint32 deviceIndex = 0);
    void resetUVCParam(const FilterParamKey &key);
    void setScalingFactor(double newScale, bool save, bool, quint32 deviceIndex = 0);
    void onSetActiveDeviceMode(DeviceMode mode, uint deviceIndex);
    void restoreDefaultControl(quint32 deviceIndex = 0);
    bool checkRecordPath(const QString &path);
    void switchRecord(bool isStart, bool, quint32 recordDeviceIndex = 0, bool isFollowControlled = false);
    void toogleModelRecord(bool isStart);
    // The device's cached HID settings; a shared empty record for a device
    // that is not listed, so that a caller stores nothing. GUI thread only.
    std::optional<VXHidConfig> &getHidConfig(uint deviceIndex = 0);

    // --- device map, controlled and previewed devices; GUI thread

    quint32 getControledDeviceIndex() const { return controlledDeviceIndex_.load(); }
    void setControledDeviceIndex(quint32 deviceIndex);
    // Opens the previews that are new in the list and closes those that
    // left it; 0 is never a previewed device.
    void setPreviewedDeviceIndexList(const QList<quint32> &list);
    void extendBaseView(bool isExtend);
    // The devices-map key of the first entry holding the device index; -1
    // when none. 0 finds the first listed device that is not attached.
    int getDevicesMapKey(quint32 deviceIndex);
    std::optional<quint32> getDeviceIndexByKey(quint32 key);

    // --- scenes; GUI thread

    // Switches without looking at the recording; setActiveScene refuses
    // while one runs.
    void sureSetActiveScene(int order);
    void updateSceneFromFile(const QMap<int, VXDeviceViewSceneConfig> &scenes);
    void initSceneVideoConfig();

    // --- slider values of the controlled device; GUI thread

    // Sets one value and writes the file at once.
    void updatePosAndSliderValue(int key, double value);
    // Removes one value; the file is written by the next update.
    void removePosAndSliderValue(int key);

    // --- recording and virtual camera; GUI thread

    void setRecordDevice(quint32 newRecordDevice, bool isFollowControlled);
    void setRecordDeviceByOrder(bool isFollowControlled, int order);
    void onRecordDeviceChosen(bool isFollowControlled, int order);
    // Only stops: true does nothing.
    void setIsRecording(bool isRecording);
    void setIsOpenVirtualCamera(bool isOpen);
    bool getIsRecording() const { return isRecording_; }
    bool getIsOpenVirtualCamera() const { return isOpenVirtualCamera_; }
    bool getIsRecordFollowControlled() const { return isRecordFollowControlled_; }
    quint32 getRecordDeviceIndex() const { return recordDeviceIndex_; }
    bool isOutputActive() const { return isRecording_ || isOpenVirtualCamera_; }
    bool isOutputIdle() const { return !isOutputActive(); }
    bool isOutputOrMonitorActive() const { return isOutputActive() || sceneAudioConfig_.isMonitorOn; }

    // --- microphones and the audio monitor; GUI thread. A `save` that is
    // true ends the operation by saving the audio state into the active
    // scene.

    // The endpoint's volume and mute into the record; unchanged when the
    // microphone has no endpoint control.
    void loadMicDeviceByDevice(const VXMicDevice &mic, VXAudioDeviceConfig &config);
    // The settings cached under the record's device key, else the endpoint's.
    void loadMicDeviceByFile(const VXMicDevice &mic, VXAudioDeviceConfig &config);
    // The endpoint setters do nothing for a microphone without endpoint
    // control; the stored settings do nothing for one that is not listed.
    void muteMicDevice(uint micIndex, bool mute, bool save);
    void setOffset(uint micIndex, double offset, bool save);
    void setFollowMode(uint micIndex, const AudioFollowMode &mode, bool save);
    void setAudioOutPutMode(AudioOutputMode mode, bool save);
    void setActiveSingleModeMicDeviceIndex(uint micIndex, bool save);
    void setMonitorVolume(double volume, bool save);
    void setIsMonitorOn(bool isMonitorOn, bool save);
    void setIsMuteMonitor(bool isMute, bool save);
    void setMonitorSpeakerIndex(int deviceIndex);
    void loadAudioConfig();
    // The microphone of the USB device with this device index; 0 when the
    // device or its microphone is not listed (no microphone has index 0).
    // Any thread.
    static quint32 getMicIndexByDeviceIndex(quint32 deviceIndex);
    // Logs and signals only a real change; any thread.
    void setAudioSetDialogVisible(bool visible);

    quint32 getActiveSingleModeMicDeviceIndex() const { return sceneAudioConfig_.activeSingleModeMicDeviceIndex; }
    AudioOutputMode getAudioOutPutMode() const { return sceneAudioConfig_.audioOutPutMode; }
    bool isSingleDevicePickupMode() const { return sceneAudioConfig_.audioOutPutMode == 1; }
    bool getIsMonitorOn() const { return sceneAudioConfig_.isMonitorOn; }
    double getMonitorVolume() const { return sceneAudioConfig_.monitorVolume; }
    QList<VXOptionConfig> getAudioModeOptions() const { return audioOutPutModeOptions_; }
    // The option's position, -1 when no option has the value.
    int indexOfAudioOutputMode(AudioOutputMode mode) const;
    // Appends the two output modes once more.
    void setAudioModeOptions();
    QMap<quint32, VXAudioDeviceConfig> getMicDevicesMap() const { return micDevicesMap_; }
    // 2 for a microphone that is not listed.
    AudioFollowMode getFollowMode(uint micIndex) const;
    bool getIsMuted(uint micIndex) const;
    double getOffset(uint micIndex) const;
    // The microphones whose follow mode is 0.
    QMap<quint32, AudioFollowMode> getFollowModeMap() const;

    // --- readers for any thread; device index 0 is the controlled device

    // A copy of the device's view configuration; a default record when the
    // device is not listed.
    VXDeviceViewConfig getDeviceConfig(uint deviceIndex = 0);
    // A copy of the device's cached HID settings; empty when the device is
    // not listed or has none yet.
    std::optional<VXHidConfig> readHidConfig(uint deviceIndex = 0);
    std::shared_ptr<UsbHidCtrl> getHidControl(uint deviceIndex = 0);
    // One image parameter read from the camera now (Zoom on the views'
    // scale); empty when the device is not listed, not enumerated or has no
    // UVC control, or the key is not one of the twelve. Blocks: pool threads.
    std::optional<UVCParameter> readUvcParameter(quint32 deviceIndex, FilterParamKey key);
    // Reads the camera's zoom, remembers its raw range for the device and
    // gives the reading on the views' scale of 100 to 150.
    void readZoomParameter(quint32 deviceIndex, const std::shared_ptr<UsbUvcCtrl> &control, UVCParameter &out);
    // Maps a value between the two ranges; unchanged for the camera types
    // that take the views' zoom values as they are. An empty source range
    // gives the target's minimum.
    double convertZoomRange(quint32 deviceIndex, double value, double fromMin, double fromMax, double toMin,
                            double toMax);
    // The device's raw zoom range as last read; 100 to 150 before its first
    // zoom read.
    std::pair<double, double> zoomRawRange(quint32 deviceIndex);

    // --- operations that post device work

    void setAllGestureRecogSta(bool on, uint deviceIndex = 0);
    void setActiveFilter(int index, bool save);
    void setRelativePos(MotorType motor, float amount, quint32 deviceIndex = 0);
    void setToogleReverseSta(const ReverseType &type, bool checked, uint deviceIndex = 0);

    // --- view geometry, pan-tilt moves, resets and the remote's small
    // operations; GUI thread. The geometry (digital zoom, rotation, flips)
    // is the controlled device's: with a scene active it lives in that
    // scene's record of the device, otherwise in the model manager's; a
    // device that is not listed reads the defaults and stores nothing.

    // 1.0 when the controlled device is not listed.
    double getScalingFactor();
    // Quarter turns clockwise, 0 to 3; 0 when not listed.
    int getVideoRotationType();
    int getRotationType() { return getVideoRotationType(); }
    // Two opposite quarter turns: the rotation stays, both buttons are told.
    void initVideoRotation();
    // Digital zoom, flips and rotation back to their defaults.
    void onResetSoftwareView();
    // Announces the active scene's saved resolution without applying it.
    void loadResolution();
    // Applies the active scene's saved resolution.
    void loadSceneResolution();
    // Applies the model manager's current capability option.
    void loadCapabilityResolution();
    // The option's position, announced to the model manager; 2 without
    // announcing when no option has the id.
    int getResolutionOptionIndex(int id);
    // -1 is the model manager's current capability index; -1 when out of
    // range.
    int getResolutionIdByIndex(int index);
    bool isZoomDisabled() const;
    // The model manager answers with its output-mode change.
    void setIsVertical(bool isVertical);
    // A pan or tilt step through the debounced relative move; Center sends
    // both motors home at once.
    void updateRelativePos(const CloudPlatformDirect &direction, float toPos);
    // Motor commands, each sent without waiting for the answer and only to
    // a device with a HID control; device index 0 is the controlled device.
    void setMotorPos(MotorType motor, float pos, quint32 deviceIndex = 0);
    void setMotorAxisValue(uchar axis, float value);
    void setMotorRunning(float yaw, double pitch, double roll);
    void setToDefaultPos(quint32 deviceIndex);
    void setToPresetPos(uchar preset, quint32 deviceIndex);
    // Sent at once, without the debouncer.
    void setRelativePosOnDevice(MotorType motor, float amount, quint32 deviceIndex);
    void setMotorAxisValueOnDevice(uchar axis, float value, quint32 deviceIndex);
    void setMotorRunningOnDevice(float yaw, double pitch, double roll, quint32 deviceIndex);
    // Every UVC control of the device to its own default, on this thread.
    void restoreDefault(quint32 deviceIndex = 0);
    // Each queues its UVC writes first, then its HID work on the runner.
    void restoreDefaultFocus(quint32 deviceIndex, bool clearPending);
    void restorePtzControl(quint32 deviceIndex, bool clearPending);
    void restorePtzControlForMainPage(quint32 deviceIndex = 0);
    void setPresetBtnIndex(uchar index) { presetBtnIndex_ = index; }
    // The next device by order becomes the controlled one (after the last,
    // the first); nothing with fewer than two devices.
    void onToggleControlledDevice();

private:
    // The device key of the controlled device's entry in the device map;
    // empty when it is not listed.
    std::optional<QString> controlledGeometryKey();
    // The controlled device's geometry as a record; empty when it is not
    // listed.
    std::optional<VXDeviceViewConfig> controlledGeometry();
    // Stores one value of the controlled device, given its device key;
    // false when it is not listed.
    bool storeGeometry(const std::function<void(VXDeviceViewConfig &)> &inScene,
                       const std::function<void(const QString &)> &inModel);
    // The order after the controlled device's, wrapping to 1; empty with
    // fewer than two devices.
    std::optional<int> nextDeviceOrder();
    // Queues the zoom write that takes a listed device fully out.
    void postZoomOut(quint32 deviceIndex);
    // The active scene's saved resolution option; empty in the normal
    // scene or for a scene that is not kept.
    std::optional<OptionConfigId> savedSceneResolution();

public:

    // --- UVC parameter maps; GUI thread unless said otherwise. Device
    // index 0 is the controlled device.

    // A copy of the device's map; empty when it is not listed. Any thread.
    QMap<FilterParamKey, FilterParam> getUVCParamsMap(quint32 deviceIndex = 0);
    // The flags' answer when given (not -1); else the key's flags in the
    // map, or in the controlled device's map when the map is empty. Any
    // thread.
    bool isUvcAuto(const FilterParamKey &key, int flags = -1, const QMap<FilterParamKey, FilterParam> &map = {});
    int getUvcValue(const FilterParamKey &key);
    std::optional<bool> isImgAdjustParam(const FilterParamKey &key);
    void initUvcConfig(QString deviceKey, quint32 deviceIndex, bool fromDevice);
    // Announces the controlled device's map, one value a signal.
    void loadUvcConfigByDevicesMap();
    // The one entry for writing a value: the write runs on the runner and
    // reaches the map only through its read-back.
    void updateFilterParamValue(const FilterParamKey &key, int value, bool isAuto, quint32 deviceIndex = 0);
    void updateZoomFromSlider(int sliderId);
    void checkDeviceConfig(const VXDeviceViewConfig &config);
    // "{ 0xVID, 0xPID }" of a device path; empty without both ids.
    QString generateDeviceSeriesKey(const QString &path);
    // Re-reads a camera's parameters (all, or the image parameters only,
    // which leaves the other keys of its map as they are) and saves them.
    // The index is a USB device index as it stands.
    void reloadUvcParams(quint32 deviceIndex, bool imageParamsOnly);
    // Whether a hotkey may step the key of the controlled device now.
    bool canHotkeyAdjust(const FilterParamKey &key);
    // Whether the controlled device's mode holds its pan, tilt and presets.
    bool isDeviceModeLocked();

    // --- image filters; GUI thread

    bool loadFiltersFromFile(const QString &path);
    void createFilter(const Filter &filter);
    // The id of the first (or, reversed, the last) filter the values match;
    // -1 when none.
    int matchFilter(const QMap<FilterParamKey, FilterParam> &map);
    int matchFilterReverse(const QMap<FilterParamKey, FilterParam> &map);
    void loadFilterByMatched(const QMap<FilterParamKey, FilterParam> &map, int &activeFilterIndex,
                             QList<PresetFilterParam> &customFilters);
    void loadFilterConfig(const QString &deviceKey, const QMap<FilterParamKey, FilterParam> &map,
                          int &activeFilterIndex, QList<PresetFilterParam> &customFilters);
    void initFilterConfig(const QString &deviceKey, const QMap<FilterParamKey, FilterParam> &map,
                          int &activeFilterIndex, QList<PresetFilterParam> &customFilters);
    void loadFilterConfigByDevicesMap();
    void updateCustomFilters(QList<PresetFilterParam> &customFilters, const QMap<FilterParamKey, FilterParam> &map,
                             bool notify);
    void setFilterParams(int filterIndex, const QList<PresetFilterParam> &params);
    void applyFilter(int filterIndex, quint32 deviceIndex = 0);
    void activateCustomFilter(quint32 deviceIndex = 0);
    void restoreDefaultFilter(quint32 deviceIndex = 0);
    // -1 when the device is not listed.
    int getActiveFilterIndex(quint32 deviceIndex = 0);
    QMap<int, Filter> getFiltersMap() const { return filtersMap_; }
    // BacklightContrast's maximum or minimum in the controlled device's
    // map; 0 without the entry.
    int getBacklightLimit(bool useMax);

    // --- settings a camera carries over HID. Device index 0 is the
    // controlled device. A request goes out without waiting (nothing is
    // sent when the device has no HID control); its answer reaches the
    // cached record through the reply dispatch.

    // The product id recorded in the device's view configuration. Any thread.
    DeviceType getDeviceType(uint deviceIndex = 0);
    // From the cached record (a listed device without one reads the
    // defaults); empty for a device that is not listed. Any thread.
    std::optional<std::pair<bool, bool>> getHidFlips(uint deviceIndex);
    // Horizonal and Vertical only; empty for other types.
    std::optional<bool> getHidFlip(const ReverseType &type, uint deviceIndex);
    std::optional<std::pair<FocusWay, SquareInfo>> getFocusWayConfig(uint deviceIndex);
    // The controlled device's; None when it is not listed.
    FocusWay getFocusWay();

    void getFocusMode(uint deviceIndex);
    void getMeterMode(uint deviceIndex);
    void getDeviceMode(uint deviceIndex);
    void getPrivacyTime(uint deviceIndex);
    void getDefaultPosMode(uint deviceIndex);
    void getPresetPosMode(uchar index, uint deviceIndex);
    // Presets 1, 2 and 3, in this order.
    void getAllPresetPosModes(uint deviceIndex);
    void getGestureRecogSta(uint deviceIndex);
    void getMusicMode(uint deviceIndex);
    void getDenoiseSta(uint deviceIndex);
    void getEvLockSta(uint deviceIndex);
    void getWbLockSta(uint deviceIndex);
    void getFocusLockSta(uint deviceIndex);

    void setActiveDeviceMode(DeviceMode mode);
    // The focus mode alone, without aligning the metering.
    void setToogleFocusWayForOrbi(FocusWay focusWay, const SquareInfo &square, uint deviceIndex);
    // As setLockSta, also for a device that is not listed.
    void setEvLockSta(bool locked, uint deviceIndex);
    void setWbLockSta(bool locked, uint deviceIndex);
    void setFocusLockSta(bool locked, uint deviceIndex);
    void setPrivacyTime(uint time, uint deviceIndex);
    void setGestureRecogSta(GestureType type, bool on, uint deviceIndex);
    // Leaves the preset index that the controlled camera's acknowledgement
    // re-reads alone.
    void setPresetPosMode(DefaultPosMode mode, uchar index, uint deviceIndex);
    void setDefaultPosMode(DefaultPosMode mode);
    void setDefaultPosMode(DefaultPosMode mode, uint deviceIndex);
    void setDenoiseSta(bool on, uint deviceIndex);
    // Puts the controlled camera back into device mode 1 when its view
    // configuration records that mode.
    void restoreDeviceMode();
    // Takes a music mode the camera reported into its cached record and
    // moves its pending chain on; a camera that reports None is set to
    // Live instead. GUI thread.
    void setMusicModeConfig(const MusicMode &mode, uint deviceIndex);
    // Takes the device's HID control from the USB device manager as the
    // controlled one; nothing when the device is not enumerated.
    void refreshHidContrl(uint deviceIndex = 0);

private:
    // The rows of setLockSta, without its listing test.
    void sendLockSta(const FilterParamKey &key, bool locked, uint deviceIndex);
    // A copy of the device's cached record, the defaults for a listed
    // device without one; empty when not listed. Any thread.
    std::optional<VXHidConfig> listedHidConfig(uint deviceIndex);
    // One picture flip of the controlled device, as getIsHorizontalFlip
    // reads it.
    bool viewFlip(bool horizontal);

    // --- what the reply dispatch does with a camera's answers; GUI thread.
    // A value is stored only for a camera with a cached record, and shown
    // only for the controlled one.
    void updateReverseSta(const ReverseType &type, bool checked, uint deviceIndex);
    void updateLockSta(bool locked, uint deviceIndex, const FilterParamKey &key);
    void setFocusModeConfig(const FocusWay &focusWay, const SquareInfo &square, uint deviceIndex);
    // Shows the flips that the controlled camera keeps in its roll control.
    void updateRollReverseSta();
    // A flip acknowledgement reported on its own: announces the flip off.
    void onSetReverseStaAck(QByteArray data, uint length);
    // A camera's status report: remote-control keys and image values changed
    // on the camera, which the controlled camera's values follow.
    void onUVCArgsRefresh(QByteArray data, quint64 length, uint deviceIndex);
    // The controlled camera's new values after a burst of filter changes.
    void onFilterChangeSettled();
    void announceFilterChange();
    // Changes the device's cached record under the device-map lock; false
    // (nothing changed) for a device that is not listed. GUI thread.
    bool updateHidConfig(uint deviceIndex, const std::function<void(VXHidConfig &)> &update);

signals:
    // scenes
    void sigActiveScenesChanged(int order);
    void sigGetScenes(QMap<int, VXDeviceViewSceneConfig> scenesMap);
    void sigUpdateSceneName(int key, QString name);
    void sigActiveScenes();

    // device lists
    void sigGetDevices(QList<VXUsbDevice> devices);
    void sigGetDevicesMap(QMap<quint32, VXDeviceViewConfig> deviceSetting);
    void sigToogleConnectedEnabled(bool isEnabled);
    void sigGetOutPutDevices(QList<VXUsbDevice> devices);
    void sigGetOutPutDevicesMap(QMap<quint32, VXDeviceViewConfig> deviceSetting);

    // controlled and previewed devices
    void sigControledDeviceIndexChanged(uint deviceIndex, uint oldDeviceIndex);
    void sigPreviewedDeviceIndexListChanged(QList<quint32> indexList);
    void sigAddPreviewedDevice(uint deviceIndex);
    void sigAddPreviewedDeviceForUI(uint deviceIndex);
    void sigRemovePreviewedDevice(uint deviceIndex);
    void sigRemovePreviewedDeviceForUI(uint deviceIndex);
    void sigSetSingleButtonHide();
    void sigShowPreviewForChoiceDevice(uint deviceIndex);
    void sigShowAllPreviewDevice();

    // page layout, windows, privacy and light
    void sigExtendBaseView(bool isExtend);
    void sigToggleWideoWrapper(bool isExtend);
    void sigViewExtendOrShrink(bool isExtend);
    void sigMainWindowVisible(bool isToolBarMode);
    void sigToogleToolBarVisible(bool isToolBarMode);
    void sigStudioModeChanged(bool isStudioMode);
    void sigToggleAIGCPortalVisible(bool isShow);
    void sigToggleVirtualCameraVisible(bool isShow);
    void sigCloseCustomRect();
    void sigCancelMutex(ViewMutexType type);
    void sigShowPermission();
    void sigPrivacyModeEnabled(bool isEnabled);
    void sigShowPrivacyModeWidget();
    void sigUpdateLightStatus(Z27tLightType lightType);
    void sigSetLightMode();

    // rotation, flips, whiteboard and desk mode
    void sigResetClockwiseBtn();
    void sigAnticlockwiseBtn();
    void sigClockwiseBtn();
    void sigClockwiseSetting(int degree);
    void sigSetRotationType(RotationType rotationValue);
    void sigUpdateRotateValue(RotationType value);
    void sigHorizontalFlipToggled(bool isChecked);
    void sigVerticalFlipToggled(bool isChecked);
    void sigUpdateHorizontalFlip(bool flag);
    void sigUpdateVerticalFlip(bool flag);
    void sigVerticalScreenToggled(bool isChecked);
    void sigWhiteBoardToggled(bool isChecked);
    void sigDeskModeToggled(bool isChecked);
    void sigGestureSwitchToggled(bool isChecked);
    void sigDeskModeStart();
    void sigDeskModeComplete();
    void sigExitWhiteBoard();
    void sigWhiteBoardHotkey();
    void sigDeskModeHotkey();

    // recording and virtual camera
    void sigToogleRecord(bool isRecording);
    void sigRecordingTimeUpdated(QString formattedTime);
    void sigChangeRecordDeviceId(uint newRecordDevice, uint oldRecordDevice);
    void sigChangeRecordForUI(uint newRecordDevice, uint oldRecordDevice, bool isFollowControlled = false);
    void sigChangeRecordForCombox(bool isFollowControlled, int order, int oldOrder);
    void sigToogleVirtualCamera(bool isOpenVirtualCamera);

    // resolution and zoom
    void sigResolution(OptionConfigId id);
    void sigDisableZoom(bool isDisabled);
    void sigScalingFactorChanged(double newScale, double oldScale, uint deviceIndex);
    void sigVideoPositionChanged(std::pair<int, int> originPos, std::pair<int, int> resolution);
    void sigScalingOriginChanged(std::pair<int, int> scaleOrigin);
    void sigUpdateScaleValue(double value);

    // audio
    void sigAudioSetDialogVisibleChanged(bool isVisible);
    void sigChangeAudioOutPutMode(int audioOutPutMode);
    void sigChangeIsMonitorOn(bool isMonitorOn);
    void sigMonitorVolumeChanged(int volume);
    void sigIsMuteMonitorChanged(bool isMute);
    void sigChangeMonitorSpeakerIndex(int deviceIndex);
    void sigGetAudCapDevicesMap(QMap<quint32, VXAudioDeviceConfig> devices);
    void sigGetAudCapDevicesList(QList<VXAudioDeviceConfig> devices);
    void sigMute(uint micDdeviceIndex, bool isMuted);
    void sigPickupVolumeChanged(uint micDeviceIndex, VXSliderValueType volumeLevel);
    void sigChangeActiveSingleModeMicDeviceIndex(uint micDeviceIndex, uint oldMicDeviceIndex);
    void sigAudioOffsetChanged(uint micDeviceIndex, VXSliderValueType offset);
    void sigFollowModeChanged(uint micDeviceIndex, AudioFollowMode mode);
    void sigFollowModeChangedUpdateUI(uint micDeviceIndex, AudioFollowMode mode);

    // filters, UVC parameters, saving and reset
    void sigActiveFilterChanged(int filterIndex);
    void sigFiltersMapInited(QMap<int, Filter> filtersMap_);
    void sigUvcParamsMapChanged(FilterParamKey key, UVCParameter uvcParam);
    void sigUvcChanged(uint deviceIndex, FilterParamKey key, UVCParameter uvcParam);
    void sigUvcParamsMapLoaded(uint deviceIndex, QMap<FilterParamKey, FilterParam> uvcParamsMap);
    void sigWBCalibrateOver(FilterParamKey key, uint deviceIndex, bool isSuccessful);
    void sigSaveDeviceConfig(uint deviceIndex, SceneConfigType type);
    void sigResetComplete(VXDeviceViewController::ResetType type);

    // device states read over HID
    void sigActiveDeviceModeChanged(DeviceMode deviceMode);
    void sigActivePrivacyTimeChanged(uint privacyTime);
    void sigGetDenoiseSta(bool isChecked);
    void sigToogleFocusWay(FocusWay focusWay, SquareInfo squareInfo);
    void sigGetReverseSta(ReverseType reverseType, bool checked);
    void sigGetLockSta(FilterParamKey key, bool isChecked);
    void sigToogleMusicMode(MusicMode mode, MusicMode modeForUI);
    void sigSetMusicModeForUI(uint deviceIndex, MusicMode mode);
    void sigDeviceMode(DeviceMode deviceMode);
    void sigUpdatePresetBtn(uchar index, DefaultPosMode posMode);
    void sigUpdateGestureRecogSta(GestureType gestureType, uchar index);
    void sigCycleTogglePresetPos(uchar presetBtnIndex);
    void sigFollowDeviceMode();

public slots:
    void onScenesMapChanged(int order, VXDeviceScene scene);
    void onControledDeviceIndexChanged();
    void toggleToobarBtn(bool isToolBarMode);
    bool getIsShowOffsetTips();
    void setIsShowOffsetTips(bool isShow = false);

private slots:
    void initMicDevicesMap();
    void onMicAdded(ushort vid, ushort pid, QString sn, uint index, uint flag);
    void onMicRemoved(ushort vid, ushort pid, QString sn, uint index, uint flag);
    void onSetWbAdjust(uint deviceIndex, uchar sta, int beforeVal, int afterVal);
    void onResetTabs(uint deviceIndex = 0);
    void onRemoteReset(uint deviceIndex);
    void onDeviceReseted(uint deviceIndex = 0);
    void onUvcReset(uint deviceIndex = 0);
    void onHidReset(uint deviceIndex = 0);
    void onStartSourceResponse(bool success, uint64_t cameraIndex);
    void onUvcChanged(uint deviceIndex, FilterParamKey key, UVCParameter uvcParam);
    void onHidDataRecv(ushort vid, ushort pid, QString sn, QByteArray pData, size_t length);
    void onGetFocusMode(QByteArray data, size_t length, uint deviceIndex);
    void onSetFocusMode(QByteArray data, size_t length, uint deviceIndex);
    void onGetMeterMode(QByteArray data, size_t length, uint deviceIndex);
    void onSetMeterMode(QByteArray data, size_t length, uint deviceIndex);
    void onGetReverseSta(QByteArray data, size_t length, uint deviceIndex);
    void onSetReverseSta(QByteArray data, size_t length, uint deviceIndex);
    void onGetWbLockSta(QByteArray data, size_t length, uint deviceIndex);
    void onSetWbLockSta(QByteArray data, size_t length, uint deviceIndex);
    void onGetEvLockSta(QByteArray data, size_t length, uint deviceIndex);
    void onSetEvLockSta(QByteArray data, size_t length, uint deviceIndex);
    void onGetFocusLockSta(QByteArray data, size_t length, uint deviceIndex);
    void onSetFocusLockSta(QByteArray data, size_t length, uint deviceIndex);
    void onGetMusicMode(QByteArray data, size_t length, uint deviceIndex);
    void onSetMusicMode(QByteArray data, size_t length, uint deviceIndex);
    void onGetDeviceMode(QByteArray data, size_t length, uint deviceIndex);
    void onSetDeviceMode(QByteArray data, size_t length, uint deviceIndex);
    void onGetPrivacyTime(QByteArray data, size_t length, uint deviceIndex);
    void onSetPrivacyTime(QByteArray data, size_t length, uint deviceIndex);
    void onSetDefaultPos(QByteArray data, size_t length, uint deviceIndex);
    void onGetDefaultPosMode(QByteArray data, size_t length, uint deviceIndex);
    void onSetPresetPosMode(QByteArray data, size_t length, uint deviceIndex);
    void onGetPresetPosMode(QByteArray data, size_t length, uint deviceIndex);
    void onGetGestureRecogSta(QByteArray data, size_t length, uint deviceIndex);
    void onSetGestureRecogSta(QByteArray data, size_t length, uint deviceIndex);
    void syncUpdateHid(HidType hidType, uint deviceIndex = 0);
    void onSaveDeviceConfig(uint deviceIndex, SceneConfigType type);
    void onUvcParamsMapLoaded(uint deviceIndex, QMap<FilterParamKey, FilterParam> uvcParamsMap);
    void threadUVCWorkFinished();
    void onMoveVideo(CloudPlatformDirect direction, uint deviceIndex = 0);

private:
    friend struct VXDeviceViewControllerTestAccess;

    // --- set-up, run once by the constructor
    void initialize();
    void initRemoteControl();
    void initRecord();
    void initScenesMap();
    void initMicDevices();
    void bindResolution();
    void bindVerticalScreen();
    void bindHotkeys();
    void loadFiltersMap();
    void initUsbDevicesBySence(int order);

    // Drops every connection whose sender is this controller.
    void disconnectAll();
    void onWhiteBoardStatus(bool isEnabled);
    void onDeskModeStatus(bool isEnabled);
    void setMusicModeForUI(uint deviceIndex, MusicMode mode);
    // One tick of the recording clock.
    void updateRecordTime();

    // --- reactions to the signals the set-up connects
    void onUpgradeStartOrDone(bool isStart);
    void onSceneInserted(int order, const VXDeviceScene &scene);
    void onSceneRemoved(int order);
    void onSceneNameUpdated(int order, const QString &sceneName);
    void onNormalDeviceListChanged(const QMap<int, VXDeviceSetting> &deviceSettingMap);
    void onSceneDeviceListChanged(int sceneOrder, const QList<VXDeviceSetting> &deviceList);
    void onMicStateReported(uint index, bool muted, double volume);
    void onMicVolumeTimeout();
    void onCapabilityChosen(int index);
    void onOutputModeChanged(bool isVertical);
    void onRecordCheckTimeout();
    void onSegmentTimeout();
    void onAiHotkey();
    void onWhiteBoardHotkey();
    void onDeskModeHotkey();

    // --- emitters posted to the GUI thread from any thread
    void postUvcParamsMapLoaded(quint32 deviceIndex, QMap<FilterParamKey, FilterParam> map);
    void postResetComplete(ResetType type);
    void postSetMusicModeForUI(quint32 deviceIndex, MusicMode mode);
    void postSaveUvcParamsMap(quint32 deviceIndex);

    void postUvcChanged(quint32 deviceIndex, FilterParamKey key, const UVCParameter &parameter);

    // --- device work posted on `taskRunner_`, the debouncers or the pool.
    // Each body is the task itself, run where the posting put it; a posting
    // helper takes the device index already resolved where its operation
    // resolves it.
    void setUvc(FilterParamKey key, long value, bool isAuto, quint32 deviceIndex);
    void loadUvcParamsByDevice(quint32 deviceIndex);
    void postControlReset(quint32 deviceIndex);
    void postEffectReset(quint32 deviceIndex);
    void postFocusReset(quint32 deviceIndex, bool clearQueue);
    void postPtzReset(quint32 deviceIndex, bool clearQueue);
    void postMainPagePtzReset(quint32 deviceIndex);
    void postSavedParamsPush(quint32 deviceIndex, const QMap<FilterParamKey, FilterParam> &map);
    void startHidFollowUp(const QString &deviceKey, quint32 deviceIndex, quint32 devicesMapKey);

    void uvcReadTask(FilterParamKey key, quint32 deviceIndex);
    void uvcWriteTask(FilterParamKey key, long value, bool isAuto, quint32 deviceIndex);
    void controlResetTask(quint32 deviceIndex);
    void effectResetTask(quint32 deviceIndex);
    void focusResetTask(quint32 deviceIndex, bool clearQueue);
    void ptzResetTask(quint32 deviceIndex, bool clearQueue);
    void mainPagePtzResetTask(quint32 deviceIndex);
    void gestureSwitchTask(bool on);
    std::pair<quint32, QMap<FilterParamKey, FilterParam>> uvcLoadTask(quint32 deviceIndex,
                                                                      std::shared_ptr<UsbUvcCtrl> control);
    // Debounced actions, on the GUI thread.
    void relativeMoveAction(MotorType motor, float amount);
    void flipAction(quint32 deviceIndex, ReverseType type, bool checked);
    // The reply to a flip command sent with a wait; runs on the sending
    // thread.
    void onReverseStaReply(RetType result, const std::uint8_t *data, std::uint16_t length);

    // Hands a file write to its debouncer on the GUI thread; `pending`
    // keeps the file's path until the write runs or a flush takes it.
    void requestDebouncedSave(QPointer<Debouncer> VXDeviceViewController::*debouncer,
                              void (VXDeviceViewController::*write)(const QString &),
                              std::optional<QString> VXDeviceViewController::*pending, const QString &path);
    std::optional<QString> takePendingWrite(std::optional<QString> VXDeviceViewController::*pending);
    // The pending HID chain of one device inside `hidSyncQueue_`; the caller
    // holds `hidSyncQueueMutex_`.
    void clearHidSyncSteps(quint32 deviceIndex);
    void appendHidSyncSteps(quint32 deviceIndex, std::initializer_list<std::pair<HidType, uchar>> steps);
    quint32 resolveDeviceIndex(quint32 deviceIndex) const
    {
        return deviceIndex == 0 ? controlledDeviceIndex_.load() : deviceIndex;
    }
    // Whether the views' zoom values go to the device as they are.
    bool takesViewZoomValues(quint32 deviceIndex);
    // Reads the keys from the camera, in the order given.
    QMap<FilterParamKey, FilterParam> readUvcParams(quint32 deviceIndex, const std::shared_ptr<UsbUvcCtrl> &control,
                                                    const QList<FilterParamKey> &keys);
    // The listed device's configuration inside `devicesMap_`; null when
    // not listed. GUI thread; the pointer lives until the map changes.
    VXDeviceViewConfig *findDeviceConfig(quint32 deviceIndex);

    // --- device map and the no-device state
    void initDeviceData();
    void loadControlledDevicesIndex(const QMap<quint32, VXDeviceViewConfig> &devicesMap);
    void loadPreviewedDevicesIndex(const QMap<quint32, VXDeviceViewConfig> &devicesMap);
    void removeToDisConnect();
    void initUiState();
    // Free bytes on the volume holding the folder; empty when the volume
    // is not valid or not ready.
    static std::optional<qint64> storageFreeBytes(const QString &folder);

    // --- operations filled in by the controller's later pieces
    void loadUvcParamsConfig(QString deviceKey, quint32 deviceIndex);
    void initAudioConfig();
    void initSceneAudioConfig();
    void setRotationType(const ViewMutexType &command, bool save);
    void setResolution(int id, bool save);
    void syncDeviceUvcParamsMap(quint32 deviceIndex, const QMap<FilterParamKey, FilterParam> &map);
    void initHidConfig(QString deviceKey, uint deviceIndex, uint devicesMapKey);
    void setToogleMusicMode(const MusicMode &mode, uint deviceIndex);
    void setLockSta(const FilterParamKey &key, bool locked, uint deviceIndex = 0);
    void setMeterModeByFocusWay(FocusWay focusWay, uint deviceIndex);
    // Sends the focus mode with the caller's window and, once it was sent,
    // the same metering mode with an empty window.
    void setToogleFocusWay(FocusWay focusWay, const SquareInfo &square, uint deviceIndex);
    // Asks the camera for one of its flips; the answer comes as a report.
    void getDeviceReverseSta(const ReverseType &type, uint deviceIndex);
    // Sets one preset's mode on the controlled camera; the acknowledgement
    // does not name the preset, so the index is kept for its re-read.
    void setPresetPosMode(DefaultPosMode mode, uchar index);
    void setGestureRecogSta(GestureType type, bool on);
    void onSetActiveFilter(int index, bool save);
    void onSetToogleReverseSta(const ReverseType &type, bool checked, uint deviceIndex);
    bool getIsHorizontalFlip();
    bool getIsVerticalFlip();
    void setIsHorizontalFlip(bool isFlipped);
    void setIsVerticalFlip(bool isFlipped);
    void onSettingDeviceListChanged(const QList<VXDeviceSetting> &list);
    void sortMicDevices();
    void onUpdateRelativePos(CloudPlatformDirect direction, float speed = 1.0f);
    void onSwitchPresetPos(uint deviceIndex);
    void onSwitchPresetPos(uchar index);
    void onToggleControlledAndPreviewedDevice();
    void onToggleReverseSta(ReverseType type);
    void onToggleRotateSta(ViewMutexType type);
    void onResetPos();
    void onResetSoftwareScale();
    void onToggleExtendBaseView();
    void onToggleMuteMonitor();
    void onToggleRecord(bool isNeedSelectDevice);
    void onAdjustSoftwareScale(HotKeyUpdateUVCParamType type, double step);
    void onToggleUvcIsAuto(FilterParamKey key);
    void onSetControlledAndPreviewedDevice(int order);

    // --- loading a camera's HID settings and the pending HID chain
    // Applies the active scene's saved HID settings to the camera: focus way
    // and music mode now, the flips queued behind the music mode's answer.
    // Reads the camera instead when the scene saved none. GUI thread.
    void loadHidConfig(const QString &deviceKey, quint32 deviceIndex);
    // Asks the camera for all its HID settings; the answers fill its cached
    // record. GUI thread.
    void loadHidConfigFromDevice(quint32 deviceIndex);
    // Shows the controlled camera's cached HID settings in the views.
    void loadHidConfigByDevicesMap();
    // Asks a controlled camera of the type that has them for its preset,
    // device and privacy states, one request after the other off timers.
    void queryControlledHidStates();
    // Sets one preset's mode on the camera of a chain and keeps the index
    // for the re-read of the acknowledgement.
    void pushPresetPosMode(uchar index, quint32 deviceIndex);

    bool isDeviceConnected_ = false;
    bool isBaseViewExtended_ = false;
    std::atomic<bool> isUpgradeMode_{false};
    QMap<int, VXDeviceViewSceneConfig> scenesMap_;
    std::recursive_mutex scenesMapMutex_;
    int activeSceneOrder_ = 0;
    QMap<quint32, VXDeviceViewConfig> devicesMap_;
    // Taken by every writer of `devicesMap_`; pool threads read copies
    // under it.
    std::recursive_mutex devicesMapMutex_;
    // Read by the runner's tasks when they run.
    std::atomic<quint32> controlledDeviceIndex_{0};
    QTimer controlledDeviceTimer_;
    QList<quint32> previewedDeviceIndexList_;
    bool isShowOffsetTips_ = false;
    bool isRecording_ = false;
    bool isOpenVirtualCamera_ = false;
    QTimer recordClockTimer_;
    QTimer recordCheckTimer_;
    QTimer segmentRecordTimer_;
    QString recordPath_;
    int recordingSeconds_ = 0;
    quint32 recordDeviceIndex_ = 0;
    bool isRecordFollowControlled_ = false;
    // Where the record folder's free space comes from.
    std::function<std::optional<qint64>(const QString &)> recordVolumeFreeBytes_ = &storageFreeBytes;
    QList<VXPositionSliderConfig> posSliderList_;
    int monitorSpeakerIndex_ = 0;
    QList<VXOptionConfig> audioOutPutModeOptions_;
    QMap<quint32, VXAudioDeviceConfig> micDevicesMap_;
    std::recursive_mutex micDevicesMapMutex_;
    QList<VXAudioDeviceConfig> micDevicesList_;
    std::recursive_mutex micDevicesListMutex_;
    QTimer micVolumeTimer_;
    quint32 lastMicDeviceIndex_ = 0;
    double lastVolume_ = 0.0;
    VXSceneAudioConfig sceneAudioConfig_;
    QList<HidSyncEntry> hidSyncQueue_;
    std::recursive_mutex hidSyncQueueMutex_;
    std::atomic<bool> isAudioSetDialogVisible_{false};
    QMap<int, Filter> filtersMap_;
    QMap<int, QMap<int, Filter>> deviceTypeFiltersMap_;
    int customFilterKey_ = 0;
    Filter customFilter_;
    QPointer<Debouncer> activeFilterDebouncer_;
    QPointer<Debouncer> relativePosDebouncer_;
    std::shared_ptr<UsbHidCtrl> controlledHidCtrl_;
    std::unordered_map<quint32, std::shared_ptr<UsbHidCtrl>> hidCtrlMap_;
    std::mutex hidCtrlMapMutex_;
    QPointer<Debouncer> reverseStaDebouncer_;
    uchar presetBtnIndex_ = 0;
    QString scenesFilePath_;
    QPointer<Debouncer> saveScenesDebouncer_;
    QString posSliderFilePath_;
    QPointer<Debouncer> savePosSliderDebouncer_;
    // The files whose write was asked for and has not run, by path.
    std::mutex pendingWritesMutex_;
    std::optional<QString> pendingScenesWrite_;
    std::optional<QString> pendingPosSliderWrite_;
    QPointer<QTimer> uvcRefreshTimer_;
    std::mutex scenesFileMutex_;
    VXSceneVideoConfig sceneVideoConfig_;
    SerialTaskRunner taskRunner_;
    bool isWhiteBoardOff_ = false;
    int presetPosIndex_ = 1;
    QFutureWatcher<std::pair<quint32, QMap<FilterParamKey, FilterParam>>> uvcParamsWatcher_;
    QList<VXOptionConfig> resolutionOptions_;
    // Each camera's raw zoom range by device index, as its last zoom read
    // reported it; pool threads and the GUI thread use it.
    QHash<quint32, std::pair<double, double>> zoomRawRanges_;
    std::mutex zoomRawRangesMutex_;
};

Q_DECLARE_METATYPE(VXDeviceViewController::HidSyncEntry)
