/*
 * Drives the camera preview tiles as a single view model: it owns the PreviewItem tiles, follows
 * the controlled camera and each camera's connection and link-in-use reports from
 * VideoDeviceManage, and decides when a camera may output, which it announces through
 * VXGlobalSignalSlot::selectedCameraChanged with 0 meaning no camera. Capture-start results from
 * VXMediaController feed an open-retry queue keyed by camera index, and link-in-use reports feed a
 * used-retry queue keyed by device key; each queue is drained one entry per tick of its own timer
 * at retryIntervalMs_. Stored tile settings are read from Preview.json when the object is built
 * and written back through a debouncer. The tiles exist only after initPreviewItems, and tile
 * stacking is kept as previewZ values that are swapped one step at a time.
 */
#include "PreviewVM.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/PushPullParam.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/model/AppConfig.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/device/ChangeNotify.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/obs_frontend/VXOBSApp.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/tool/Debouncer.h"

#include <QDebug>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace {

// Log stream that prints strings without surrounding quotes.
QDebug info()
{
    return qInfo().noquote();
}

QDebug warning()
{
    return qWarning().noquote();
}

bool isConnected(const VideoDeviceInfo &device)
{
    return device.getConnectedSta() == ConnectedSta::Connected;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Z component of the 2D cross product; its sign gives the turn direction, e.g. a=(1,0), b=(0,1)
// gives 1*1-0*0 = 1, a counterclockwise turn.
double cross(const QPointF &a, const QPointF &b)
{
    return a.x() * b.y() - a.y() * b.x();
}

} // namespace

namespace {

// Never destroyed while the program runs: the tiles and records it binds
// live as long as the program does.
PreviewVM *s_instance = nullptr;

} // namespace

PreviewVM *PreviewVM::getInstance()
{
    // Built on first call; every later call returns the same object.
    if (!s_instance)
        s_instance = new PreviewVM;
    return s_instance;
}

// Returns null if getInstance was never called or after destroyForTests, so teardown code can
// reach the object without creating it.
PreviewVM *PreviewVM::existingInstance()
{
    return s_instance;
}

void PreviewVM::flushPendingSave()
{
    // Runs a debounced save now instead of waiting for kSaveDelayMs.
    saveDebouncer_->flush();
}

void PreviewVM::destroyForTests()
{
    // The next getInstance builds a fresh object, which reads Preview.json again.
    delete s_instance;
    s_instance = nullptr;
}

PreviewVM::PreviewVM()
    : layerList(new ComboxList)
{
    layerList->setParent(this);
    // The FPS-check flag starts from the stored application setting.
    checkObsFPSCheck = AppConfig::getInstance()->obsFPSCheck();

    // E.g. a config path of "/cfg/" gives "/cfg//Preview.json", which cleanPath turns into
    // "/cfg/Preview.json".
    jsonFilePath_ = QDir::cleanPath(FileStoreManager::getConfigPath() + QLatin1Char('/') + QStringLiteral("Preview.json"));
    info() << QStringLiteral("jsonFilePath:%1").arg(jsonFilePath_);
    readJson();
    saveDebouncer_ = new Debouncer(kSaveDelayMs, [this] { writeJson(); }, this);

    // The layer combo box offers the layer actions handled in itemLayerChanged.
    layerList->setItems(kLayerActionNames);
    emit layerListChanged();

    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    connect(registry, &VideoDeviceManage::controlledDeviceChanged, this, &PreviewVM::on_controlledDeviceChanged);
    // Before the handlers of initPreviewItems: the stored list is up to
    // date when they run for the same announcement.
    connect(registry, &VideoDeviceManage::sigDeviceConnectedTypeChanged, this, &PreviewVM::updateAvDeviceList);
    connect(registry, &VideoDeviceManage::sigDeviceConnectedStaChanged, this, &PreviewVM::updateAvDeviceList);
    connect(registry, &VideoDeviceManage::deviceRemoved, this, &PreviewVM::forgetStoredSettings);
    // Each timer drains its own retry queue, one entry per tick.
    connect(&cameraOpenRetryTimer_, &QTimer::timeout, this, &PreviewVM::cameraOpenRetryTimeout);
    connect(&cameraUsedRetryTimer_, &QTimer::timeout, this, &PreviewVM::cameraUsedRetryTimeout);
}

PreviewVM::~PreviewVM()
{
    // A save still pending is dropped: the live records may already be gone.
    saveDebouncer_->setFlushOnDestroy(false);
    // Drops every connection from this object's signals so that nothing it emits during teardown
    // reaches other objects.
    disconnect(this, nullptr, nullptr, nullptr);
    // existingInstance keeps shutdown from creating the registry just to disconnect from it.
    if (VideoDeviceManage *registry = VideoDeviceManage::existingInstance())
        registry->disconnect(this);
    cameraOpenRetryTimer_.stop();
    cameraUsedRetryTimer_.stop();
    for (PreviewItem *item : std::as_const(previewItemList)) {
        // Each tile is disconnected before it is deleted so that its signals cannot reach this
        // half-destroyed object.
        item->disconnect(this);
        delete item;
    }
    previewItemList.clear();
    layerList->clear();
}

void PreviewVM::initPreviewItems()
{
    // Only one tile is ever created here; a second call only logs.
    if (!previewItemList.isEmpty()) {
        warning() << "[PreviewVM] initPreviewItems: the preview items exist already";
        return;
    }
    auto *item = new PreviewItem;
    if (firewall_)
        item->setFirewallPlatform(firewall_);
    connect(item, &PreviewItem::sigFirewallBlocking, this, &PreviewVM::sigShowFirewallWarningDlg);
    previewItemList.append(item);
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    // The tile starts on the camera the registry reports as controlled.
    item->setCameraIndex(registry->getControlledDevice().second);
    emit previewItemListChanged(previewItemList);

    // These handlers are connected after updateAvDeviceList in the constructor, so for the same
    // registry signal they run after it.
    connect(registry, &VideoDeviceManage::sigDeviceIsUvcUsedChanged, this, &PreviewVM::on_DeviceIsUsedChanged);
    connect(registry, &VideoDeviceManage::sigDeviceIsRistUsedChanged, this, &PreviewVM::on_DeviceIsUsedChanged);
    connect(registry, &VideoDeviceManage::sigDeviceConnectedTypeChanged, this,
            &PreviewVM::on_DeviceConnectedTypeChanged);
    connect(registry, &VideoDeviceManage::sigDeviceConnectedStaChanged, this, &PreviewVM::on_DeviceConnectedStaChanged);
    connect(UvcFilterManage::getInstance(), &UvcFilterManage::sigUvcParamChanged, this, &PreviewVM::onUvcParamChanged);
    VXMediaController *controller = VXMediaController::getInstance();
    connect(controller, &VXMediaController::startMediaCapturerDone, this, &PreviewVM::on_startMediaCapturerDone);
    connect(controller, &VXMediaController::startVideoCapturerDone, this, &PreviewVM::on_startMediaCapturerDone);
}

void PreviewVM::setFirewallPlatform(FirewallPlatform *platform)
{
    // Kept so that tiles created later also get the platform.
    firewall_ = platform;
    for (PreviewItem *item : std::as_const(previewItemList))
        item->setFirewallPlatform(platform);
}

// --- properties ------------------------------------------------------------------------

void PreviewVM::setPreviewItemList(const QList<PreviewItem *> &value)
{
    // Compares pointer lists; an equal list emits nothing. The destructor deletes whatever tiles
    // are in the list at that time.
    if (previewItemList == value)
        return;
    previewItemList = value;
    emit previewItemListChanged(previewItemList);
}

void PreviewVM::setLayerList(ComboxList *value)
{
    if (layerList == value)
        return;
    // A replaced list object stays a child of this object.
    layerList = value;
    emit layerListChanged();
}

void PreviewVM::setSingleViewModel(bool value)
{
    assignAndNotify(this, singleViewModel, value, &PreviewVM::singleViewModelChanged);
}

void PreviewVM::setLandscapeMode(bool value)
{
    assignAndNotify(this, landscapeMode, value, &PreviewVM::landscapeModeChanged);
}

void PreviewVM::setCurrentCameraIndex(uint value)
{
    assignAndNotify(this, currentCameraIndex_, value, &PreviewVM::currentCameraIndexChanged);
}

void PreviewVM::setCheckObsFPSCheck(bool value)
{
    assignAndNotify(this, checkObsFPSCheck, value, &PreviewVM::checkObsFPSCheckChanged);
}

PreviewItem *PreviewVM::getPreviewItemByCameraIndex(uint camIndex) const
{
    // Returns the first tile showing that camera, or null if none does.
    for (PreviewItem *item : previewItemList) {
        if (item->getCameraIndex() == camIndex)
            return item;
    }
    return nullptr;
}

// --- the controlled camera -------------------------------------------------------------

void PreviewVM::selectCamera(uint newCamIndex, uint oldCamIndex)
{
    // Callers pass 0 as the new index to announce that no camera outputs.
    emit VXGlobalSignalSlot::getInstance()->selectedCameraChanged(newCamIndex, oldCamIndex);
}

void PreviewVM::on_controlledDeviceChanged(std::pair<QString, quint32> device, std::pair<QString, quint32> oldDevice)
{
    qInfo() << "oldIndex, newIndex" << oldDevice.second << device.second << " key = " << oldDevice.first
            << device.first;
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    AvDeviceManager *manager = AvDeviceManager::getInstance();
    // In single-view mode the one tile is rebuilt for the new device, and the manager registers
    // the device under its index and key.
    if (singleViewModel && !previewItemList.isEmpty()) {
        previewItemList.first()->reInitByVideoDeviceInfo(registry->getVideoDeviceByKey(device.first));
        manager->AvDeviceInfoAdd(device.second, device.first);
        updateAvDeviceInfo(device.second);
    }

    // Both tiles lose their output flag; it is set again only when a capture start reports success
    // in on_startMediaCapturerDone.
    if (PreviewItem *old = getPreviewItemByCameraIndex(oldDevice.second))
        old->getAvDeviceInfo()->setIsOutPut(false);
    if (PreviewItem *item = getPreviewItemByCameraIndex(device.second)) {
        item->getAvDeviceInfo()->setIsOutPut(false);
        item->refreshClick();
        // A tile without a camera yet has no input to describe.
        if (item->getCameraIndex() != 0)
            UIToAVConverter::getInstance()->setInputParams(item->getCameraIndex(),
                                                           item->getAvDeviceInfo()->toInputParams());
    }

    // Must happen before checkDeviceCanOuput, which refuses any camera that is not the current
    // one.
    setCurrentCameraIndex(device.second);
    manager->setControlledCamIndex(device.second);

    // Index 0: a remembered camera that has not arrived yet, which no
    // lookup can find.
    if (device.second != 0 && checkDeviceCanOuput(device.second)) {
        manager->setSelectedCamIndex(currentCameraIndex_);
        checkCameraResFps(currentCameraIndex_);
        selectCamera(currentCameraIndex_, oldDevice.second);
    } else {
        selectCamera(0, oldDevice.second);
    }
}

// A camera may output only if it is known, is the current camera, has a tile, is connected, and is
// not in use on its other link. E.g. a USB-connected camera whose RIST link is in use returns
// false.
bool PreviewVM::checkDeviceCanOuput(unsigned int camIndex)
{
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByIndex(int(camIndex));
    if (!device) {
        warning() << "can't find device.";
        return false;
    }
    // Only the current camera may output.
    if (uint(device->getDeviceIndex()) != currentCameraIndex_)
        return false;
    PreviewItem *item = getPreviewItemByCameraIndex(camIndex);
    if (!item) {
        warning() << "previewItem is nullptr." << camIndex;
        return false;
    }
    info() << QStringLiteral("connect sta:%1 tpye:%2 deviceInfo:%3")
                  .arg(int(device->getConnectedSta()))
                  .arg(int(device->getConnectedType()))
                  .arg(item->getAvDeviceInfo()->toString());
    if (!isConnected(*device))
        return false;
    // A camera reached over one link cannot output while its other link is
    // in use.
    switch (device->getConnectedType()) {
    case ConnectedType::USB_CONNECTED:
        return !device->getIsRistUsed();
    case ConnectedType::WIFI_CONNECTED:
        return !device->getIsUvcUsed();
    default:
        return false;
    }
}

bool PreviewVM::isFirewallBlocking(uint deviceIndex) const
{
    return PreviewItem::isNetCameraBlocked(deviceIndex, firewall_);
}

void PreviewVM::on_DeviceConnectedStaChanged(QString deviceKey, ConnectedSta sta, ConnectedType connectedType,
                                             uint deviceIndex)
{
    qInfo() << "deviceIndex = " << deviceIndex << " currentCameraIndex_ = " << currentCameraIndex_
            << " sta = " << int(sta) << "connectedType = " << int(connectedType);
    // A Wi-Fi camera blocked by the firewall gets the warning dialog and its tile is not
    // refreshed.
    if (sta == ConnectedSta::Connected) {
        if (connectedType == ConnectedType::WIFI_CONNECTED && isFirewallBlocking(deviceIndex)) {
            info() << "[PreviewVM] StaChanged: firewall blocking, skip RIST, deviceKey=" + deviceKey;
            emit sigShowFirewallWarningDlg();
        } else if (PreviewItem *item = getPreviewItemByCameraIndex(deviceIndex)) {
            item->refreshClick();
        }
    }
    // The live record's connection flag follows the report, which updateDeviceUsed2PreviewUsed
    // relies on.
    if (const std::shared_ptr<AvDeviceInfo> live = AvDeviceManager::getInstance()->getAvDeviceInfoByDeviceKey(deviceKey))
        live->setIsConnected(sta == ConnectedSta::Connected);

    // A camera that can output runs the whole controlled-camera path with an empty old device;
    // otherwise no camera is announced, with this camera as the old one.
    if (checkDeviceCanOuput(deviceIndex))
        on_controlledDeviceChanged({deviceKey, deviceIndex}, {QString(), 0});
    else
        selectCamera(0, deviceIndex);
}

void PreviewVM::on_DeviceConnectedTypeChanged(QString deviceKey, ConnectedType type, ConnectedSta connectedSta,
                                              uint deviceIndex)
{
    qInfo() << "deviceKey = " << deviceKey << "| type = " << int(type);
    // A blocked Wi-Fi camera stops here, before any tile is refreshed.
    if (type == ConnectedType::WIFI_CONNECTED && connectedSta == ConnectedSta::Connected &&
        isFirewallBlocking(deviceIndex)) {
        info() << "[PreviewVM] TypeChanged: firewall blocking, skip RIST, deviceKey=" + deviceKey;
        emit sigShowFirewallWarningDlg();
        return;
    }
    // A camera that went away is not refreshed: the tile would give its
    // reset record a default format again, which the next save would write
    // over the settings kept for its return.
    if (type == ConnectedType::NOT_CONNECTED)
        return;
    // Every tile bound to the device key is refreshed.
    for (PreviewItem *item : std::as_const(previewItemList)) {
        if (item->getDeviceKey() == deviceKey)
            item->refreshClick();
    }
}

// --- the other link in use -------------------------------------------------------------

void PreviewVM::updateDeviceUsed2PreviewUsed(PreviewItem *item, std::optional<VideoDeviceInfo> device)
{
    // A device the registry no longer knows leaves the tile's flags unchanged.
    if (!item || !device) {
        qCritical() << "info or item is nullptr.";
        return;
    }
    AvDeviceInfo *live = item->getAvDeviceInfoObject();
    // A link counts as in use only while the live record is connected, e.g. a RIST-used report for
    // a disconnected record stores false.
    live->setIsRistUsed(device->getIsRistUsed() && live->getIsConnected());
    live->setIsUVCUsed(device->getIsUvcUsed() && live->getIsConnected());
}

void PreviewVM::on_DeviceIsUsedChanged(QString deviceKey, bool isUsed)
{
    qInfo() << "deviceKey = " << deviceKey << "| isUsed = " << isUsed;
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    // Iterates a copy, so changes to previewItemList made by the called handlers do not disturb
    // the loop.
    const QList<PreviewItem *> items = previewItemList;
    for (PreviewItem *item : items) {
        if (item->getDeviceKey() != deviceKey)
            continue;
        const std::optional<VideoDeviceInfo> device = registry->getVideoDeviceByKey(deviceKey);
        updateDeviceUsed2PreviewUsed(item, device);
        if (!device)
            continue;
        const uint index = uint(device->getDeviceIndex());
        const uint itemIndex = item->getCameraIndex();
        // Success clears the retry count and removes every queued copy of this key, because the
        // key may have been queued more than once.
        if (checkDeviceCanOuput(index)) {
            checkCameraResFps(index);
            selectCamera(index, 0);
            cameraUsedRetryCount_[itemIndex] = 0;
            cameraUsedRetryQueue_.removeAll(deviceKey);
            continue;
        }
        selectCamera(0, index);
        // Counts are kept per tile camera index while the queue holds device keys; each failure
        // adds one, so with no success in between the retries stop once the count reaches
        // kUsedRetryLimit.
        const int count = cameraUsedRetryCount_.value(itemIndex);
        if (count >= kUsedRetryLimit) {
            warning() << QStringLiteral("deviceKey:%1 retry over.%2").arg(deviceKey).arg(count);
            continue;
        }
        cameraUsedRetryQueue_.append(deviceKey);
        info() << QStringLiteral("retry deviceKey:%1 times:%2").arg(deviceKey).arg(count);
        cameraUsedRetryCount_[itemIndex] = count + 1;
        // Interval 0 fires on the next event-loop turn; the timeout handler then uses
        // retryIntervalMs_.
        if (!cameraUsedRetryTimer_.isActive())
            cameraUsedRetryTimer_.start(0);
    }
}

void PreviewVM::cameraUsedRetryTimeout()
{
    // An empty queue returns without starting the timer again.
    if (cameraUsedRetryQueue_.isEmpty())
        return;
    const QString deviceKey = cameraUsedRetryQueue_.takeFirst();
    for (PreviewItem *item : std::as_const(previewItemList)) {
        if (item->getDeviceKey() != deviceKey)
            continue;
        info() << QStringLiteral("Do retry deviceKey:%1").arg(deviceKey);
        // Only the first tile with the key is refreshed for each queue entry.
        item->refreshClick();
        // The answer comes back as a new report of the links in use.
        HidConfigManage::getInstance()->sendGetDeviceFuncSta(deviceKey);
        info() << "cameraUsedRetryTimeout: HID poll sent for deviceKey:" << deviceKey;
        break;
    }
    // Later entries are handled one per retryIntervalMs_.
    cameraUsedRetryTimer_.start(retryIntervalMs_);
}

// --- capture start results -------------------------------------------------------------

void PreviewVM::on_startMediaCapturerDone(bool success, uint index)
{
    // Starts as the reported result; a matching tile overrides it with its output flag, so a
    // failed start still counts as open if the tile already outputs. If several tiles match, the
    // last one decides.
    bool alreadyOpen = success;
    for (PreviewItem *item : std::as_const(previewItemList)) {
        if (item->getCameraIndex() != index)
            continue;
        AvDeviceInfo *live = item->getAvDeviceInfoObject();
        if (success) {
            live->setIsOutPut(true);
            emit live->isOutPutChanged(true);
        }
        alreadyOpen = live->getIsOutPut();
    }
    info() << QStringLiteral("index:%1 suc:%2 alreadyOpen:%3").arg(index).arg(boolText(success), boolText(alreadyOpen));

    if (alreadyOpen) {
        // A working capture ends all open retries for this index.
        cameraOpenRetryCount_[index] = 0;
        cameraOpenRetryQueue_.removeAll(index);
        // The new capture gets the picture's flips and crop.
        for (PreviewItem *item : std::as_const(previewItemList)) {
            if (item->getCameraIndex() != index)
                continue;
            AvDeviceInfo *live = item->getAvDeviceInfoObject();
            emit live->hFlipChanged(live->getHFlip());
            emit live->vFlipChanged(live->getVFlip());
            emit live->areaClipChanged(live->getAreaClip());
        }
        // The SD recording info is asked for again once the capture is running.
        if (const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByIndex(int(index)))
            DeviceControlManage::getInstance()->refreshSdRecordInfo(device->getDeviceKey());
        return;
    }
    // A failed start is queued again until its count reaches kOpenRetryLimit; e.g. with count 0
    // the index is queued and the count becomes 1.
    const int count = cameraOpenRetryCount_.value(index);
    if (count >= kOpenRetryLimit) {
        warning() << QStringLiteral("index:%1 retry over.%2").arg(index).arg(count);
        return;
    }
    info() << QStringLiteral("retry index:%1 times:%2").arg(index).arg(count);
    cameraOpenRetryCount_[index] = count + 1;
    cameraOpenRetryQueue_.append(index);
    if (!cameraOpenRetryTimer_.isActive())
        cameraOpenRetryTimer_.start(0);
}

void PreviewVM::cameraOpenRetryTimeout()
{
    // The timer stops only when it finds the queue empty.
    if (cameraOpenRetryQueue_.isEmpty()) {
        cameraOpenRetryTimer_.stop();
        return;
    }
    const uint index = cameraOpenRetryQueue_.takeFirst();
    // An entry for a camera that is no longer current is dropped, and the timer is not started
    // again here.
    if (index != currentCameraIndex_)
        return;
    if (getPreviewItemByCameraIndex(index)) {
        info() << QStringLiteral("Do retry cameraIndex:%1").arg(index);
        checkCameraResFps(index);
        // Announcing no camera and then the same camera again asks for a new capture start.
        selectCamera(0, index);
        selectCamera(index, 0);
    }
    cameraOpenRetryTimer_.start(retryIntervalMs_);
}

void PreviewVM::checkCameraResFps(unsigned int camIndex)
{
    // Only network cameras are checked and capped.
    if (!NetDeviceManager::isNetDeviceIndex(camIndex))
        return;
    for (PreviewItem *item : std::as_const(previewItemList)) {
        if (item->getCameraIndex() != camIndex)
            continue;
        const auto [uiWidth, uiHeight] = resolutionPairFromName(item->getResolutionList()->select()->name());
        const int uiFps = item->getFpsList()->select()->name().toInt();
        const AvDeviceInfo *live = item->getAvDeviceInfoObject();
        const QSize resolution = live->getResolution();
        const int fps = int(live->getFps());
        // A difference between the tile's chosen format and the live record is only logged.
        if (QSize(uiWidth, uiHeight) != resolution || uiFps != fps) {
            warning() << "ui != avDeviceInfo";
            warning() << QStringLiteral("ui res:%1x%2 fps:%3").arg(uiWidth).arg(uiHeight).arg(uiFps);
            warning() << QStringLiteral("avinfo res:%1x%2 fps:%3").arg(resolution.width()).arg(resolution.height()).arg(fps);
        }
        // The network link carries at most 1080p at 30 frames per second.
        const bool uiTooHigh = uiWidth > 1920 || (uiWidth == 1920 && uiFps == 60);
        // E.g. 1920 wide at 60 fps or 2560 wide at any rate is over the limit, while 1920 wide at
        // 30 fps is not.
        const bool liveTooHigh = resolution.width() > 1920 || (resolution.width() == 1920 && fps == 60);
        if (uiTooHigh || liveTooHigh) {
            info() << "init with 1080P 30fps";
            item->reInit({1920, 1080}, 30);
            // The capped format is saved at once rather than after the debounce delay.
            saveDebouncer_->flush();
        }
    }
}

// --- layers ----------------------------------------------------------------------------

void PreviewVM::itemLayerChanged(int index, int selectIndex)
{
    // Rejects tile indexes outside the list or above PREVIEWITEMMAX, and any action not offered in
    // the layer combo box.
    if (index < 0 || index >= PREVIEWITEMMAX || index >= previewItemList.size()) {
        warning() << "index = " << index;
        return;
    }
    if (!kLayerActionNames.contains(selectIndex)) {
        warning() << "selectIndex = " << selectIndex;
        return;
    }
    PreviewItem *item = previewItemList.at(index);
    // The scene item is moved first; the tile stacking below is then matched to it.
    AvDeviceManager::getInstance()->moveSceneItem(item->getCameraIndex(),
                                                  AvDeviceManager::OrderMovement(selectIndex));
    const int z = item->getAvDeviceInfoObject()->getPreviewZ();
    int target = 0;
    // E.g. a tile at z 2 targets 3 for MoveUp, 1 for MoveDown, and the highest z among visible
    // tiles for MoveTop; any other action targets 0.
    switch (selectIndex) {
    case AvDeviceManager::MoveUp:
        target = z + 1;
        break;
    case AvDeviceManager::MoveDown:
        target = z - 1;
        break;
    case AvDeviceManager::MoveTop:
        for (const PreviewItem *other : std::as_const(previewItemList)) {
            if (other->getMultiVisible())
                target = std::max(target, other->getAvDeviceInfoObject()->getPreviewZ());
        }
        break;
    default:
        target = 0;
        break;
    }
    itemLaterToZ(index, target);
}

void PreviewVM::itemLaterToZ(const int &index, const int &toZ)
{
    if (index < 0 || index >= previewItemList.size())
        return;
    PreviewItem *moving = previewItemList.at(index);
    qInfo() << "index = " << moving->getCameraIndex() << " toZ = " << toZ;
    // A target outside 0 to PREVIEWITEMMAX-1 moves nothing, e.g. MoveDown from z 0, but the
    // stacking is still logged.
    if (toZ < 0 || toZ >= PREVIEWITEMMAX) {
        warning() << QStringLiteral("No need to change.Target Z = %1").arg(toZ);
    } else {
        AvDeviceInfo *movingInfo = moving->getAvDeviceInfoObject();
        const int current = movingInfo->getPreviewZ();
        const int step = current < toZ ? 1 : -1;
        // Steps one z at a time and swaps with the tile holding that z. E.g. moving from 1 to 3
        // swaps with the tile at 2, which drops to 1, then with the tile at 3, which drops to 2. A
        // step that no tile holds leaves the moving tile where it is.
        for (int z = current; z != toZ;) {
            z += step;
            for (PreviewItem *other : std::as_const(previewItemList)) {
                AvDeviceInfo *otherInfo = other->getAvDeviceInfoObject();
                if (otherInfo->getPreviewZ() != z)
                    continue;
                otherInfo->setPreviewZ(movingInfo->getPreviewZ());
                movingInfo->setPreviewZ(z);
                break;
            }
        }
    }
    // Logs the resulting z of every visible tile.
    for (int i = 0; i < previewItemList.size(); ++i) {
        const PreviewItem *item = previewItemList.at(i);
        if (item->getMultiVisible())
            qInfo() << "Index = " << i << "cameraIndex = " << item->getCameraIndex()
                    << " z = " << item->getAvDeviceInfoObject()->getPreviewZ();
    }
}

void PreviewVM::removeItem(int index)
{
    if (index < 0 || index >= PREVIEWITEMMAX || index >= previewItemList.size()) {
        warning() << "remove failed. index " << index << "| PREVIEWITEMMAX" << PREVIEWITEMMAX;
        return;
    }
    PreviewItem *item = previewItemList.at(index);
    // Removing a hidden tile a second time only logs.
    if (!item->getMultiVisible()) {
        warning() << "index is already remove";
        return;
    }
    // The tile stays in the list and is only unbound and hidden, so the indexes of the other tiles
    // do not change.
    item->setDeviceKey(QString());
    item->setMultiVisible(false);
}

void PreviewVM::setPreviewIndexIns(int index, QQuickItem *Item)
{
    // Binds the view's item to the tile; an index outside the list is ignored.
    if (index >= 0 && index < previewItemList.size())
        previewItemList.at(index)->setItem(Item);
}

// --- the rest of the views' calls ------------------------------------------------------

bool PreviewVM::isConvexQuadrilateral(QPointF p0, QPointF p1, QPointF p2, QPointF p3)
{
    // Turn direction at each corner, from the incoming edge to the outgoing edge.
    const double turns[] = {
        cross(p0 - p3, p1 - p0),
        cross(p1 - p0, p2 - p1),
        cross(p2 - p1, p3 - p2),
        cross(p3 - p2, p0 - p3),
    };
    // Collinear edges (zero turns) keep a shape convex; a NaN is neither sign.
    const bool positive = std::any_of(std::begin(turns), std::end(turns), [](double c) { return c > 0; });
    const bool negative = std::any_of(std::begin(turns), std::end(turns), [](double c) { return c < 0; });
    // Convex when the nonzero turns share one sign; e.g. the square (0,0),(1,0),(1,1),(0,1) gives
    // four turns of +1 and returns true, while a crossed shape mixes signs and returns false. If
    // every turn is zero, both flags are false and the result is false.
    return positive != negative;
}

void PreviewVM::onUvcParamChanged(QString deviceKey, FilterParamKey filterParamKey, FilterParam filterParam)
{
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    // Only zoom changes for a known device that is the controlled one reach the view.
    if (filterParamKey != FilterParamKey::Zoom || !registry->getVideoDeviceByKey(deviceKey) ||
        deviceKey != registry->getControlledDeviceKey())
        return;
    // Arguments go out in the order maximum, minimum, current value.
    emit sigDeviceZoomChanged(filterParam.getMax(), filterParam.getMin(), filterParam.getVal());
}

void PreviewVM::logCameraChainDiagnostics()
{
    // Passes the request to the application object; if there is none, only a warning is logged.
    if (VXOBSApp *app = obsApp()) {
        app->logCameraChainDiagnostics();
        return;
    }
    warning() << "[logCameraChainDiagnostics] App() is null";
}

// Accepts the drag-release geometry and does nothing with it.
void PreviewVM::on_dragReleaseGeometry(QPointF, QString) {}
