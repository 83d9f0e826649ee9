/*
 * Backs one camera's preview settings. It binds to a device by key and index and builds resolution
 * and frame-rate lists from the device type's preview configuration. It enables only entries the
 * camera currently reports, and while the camera records to its SD card only sizes that recording
 * also supports. Choices are written into the shared AvDeviceInfo record only while that record's
 * key matches this item's device key. Any change needing the camera reopened restarts a
 * single-shot debounce timer whose timeout emits avInputParamsChanged for this camera index.
 * Device zoom, lens selection and a temporary sharpness drop on the first resolution are handled
 * here too.
 */
#include "PreviewItem.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/device/ChangeNotify.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/NetConfigManage.h"
#include "app/code/model/device/PreviewConfigManager.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/tool/FirewallHelper.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"
#include "frameworks/qt/device/net_device/net_cmd_class/VXNetCmdSystem.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbUvcAsyncCtrl.h"
#include "frameworks/qt/device/usb_device/UvcAsyncCtrl.h"
#include "frameworks/qt/tool/VXStageTimer.h"

#include <QCameraFormat>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Context under which the three transport-buffer labels are looked up for translation.
constexpr char kTranslationContext[] = "TAVROSTUDIO";
// Above any camera's rate: keeps a bogus range from making the list endless.
constexpr double kHighestFrameRate = 1000.0;

QDebug info()
{
    // noquote keeps QString parts of the log lines from being printed in quotes.
    return qInfo().noquote();
}

QDebug warning()
{
    return qWarning().noquote();
}

// The record of items that have none of their own; never written through
// by a bound item, which holds its camera's record.
std::shared_ptr<AvDeviceInfo> defaultAvDeviceInfo()
{
    // Allocated once and never freed; the no-op deleter keeps any returned shared_ptr from
    // deleting it, so all unbound items share one pointer, which lets setAvDeviceInfo treat a
    // repeated null as no change.
    static AvDeviceInfo *const record = new AvDeviceInfo;
    return std::shared_ptr<AvDeviceInfo>(record, [](AvDeviceInfo *) {});
}

QList<CameraFormatRange> usbCameraFormats(uint index)
{
    // Each QCameraFormat becomes its size with its minimum and maximum rate; pixel formats are not
    // kept apart, so two formats of one size give two ranges whose candidates pullParamsOfFormats
    // later merges.
    QList<CameraFormatRange> formats;
    for (const QCameraFormat &format : UsbDeviceManager::getInstance()->getSupportVideoParam(index)) {
        formats.append({format.resolution().width(), format.resolution().height(), format.minFrameRate(),
                        format.maxFrameRate()});
    }
    return formats;
}

PreviewItem::CameraFormatSource &formatSource()
{
    // Function-local static shared by all items; it starts as the USB manager's enumeration and is
    // replaced through setCameraFormatSource.
    static PreviewItem::CameraFormatSource source = usbCameraFormats;
    return source;
}

std::optional<PushPullParam> entryWithSizeAndRate(const QList<PushPullParam> &list, const PushPullParam &wanted)
{
    // Matches width, height and fps exactly and ignores every other field; the first matching
    // entry is returned.
    for (const PushPullParam &entry : list) {
        if (entry.width == wanted.width && entry.height == wanted.height && entry.fps == wanted.fps)
            return entry;
    }
    return std::nullopt;
}

bool allowsZoom(const SupportZoomParam &param)
{
    // A range with max equal to min, or an inverted one, counts as no zoom.
    return param.zoomMax > param.zoomMin;
}

bool isNamed(const QString &name, int fps, const char *wantedName, int wantedFps)
{
    return name == QLatin1String(wantedName) && fps == wantedFps;
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

// --- tables ----------------------------------------------------------------------------

int PreviewItem::ristBufferMsForIndex(int index)
{
    // Combo index to RIST buffer: 0 gives 300 ms, 1 gives 600 ms, and any other index, including
    // the starting index 2, gives 1000 ms.
    switch (index) {
    case 0:
        return 300;
    case 1:
        return 600;
    default:
        return 1000;
    }
}

int PreviewItem::transportBufferIndexForMs(int ms)
{
    // Inverse of ristBufferMsForIndex for its three values; any other value, e.g. 450, maps to
    // index 2.
    switch (ms) {
    case 300:
        return 0;
    case 600:
        return 1;
    default:
        return 2;
    }
}

int PreviewItem::bitrateFor(const QString &name, int fps)
{
    // Bitrates per quality name at exactly 30 or 60 fps; a pair not listed here, such as "1080P"
    // at 60 or "720P" at 25, falls through to the default below.
    static const struct
    {
        const char *name;
        int fps;
        int bitrate;
    } table[] = {
        {"1080P", 30, 4500}, {"720P", 60, 4500}, {"720P", 30, 3500}, {"480P", 60, 2500},
        {"480P", 30, 1500},  {"360P", 60, 1500}, {"360P", 30, 1000},
    };
    for (const auto &row : table) {
        if (isNamed(name, fps, row.name, row.fps))
            return row.bitrate;
    }
    // Default bitrate for any name and rate pair the table lacks.
    return 3000;
}

bool PreviewItem::isDualDeviceType(DeviceType type)
{
    // Overlaps isLensSwitchingType without equalling it: 0xFC and 0x128 are only in this set,
    // 0x116 only in the other.
    switch (int(type)) {
    case 0xE1:
    case 0xFC:
    case 0xFD:
    case 0x101:
    case 0x102:
    case 0x111:
    case 0x128:
    case 0x137:
        return true;
    default:
        return false;
    }
}

namespace {

// The dual-lens cameras whose large zoom range switches lenses.
bool isLensSwitchingType(DeviceType type)
{
    switch (int(type)) {
    case 0xE1:
    case 0xFD:
    case 0x101:
    case 0x102:
    case 0x111:
    case 0x116:
    case 0x137:
        return true;
    default:
        return false;
    }
}

} // namespace

int PreviewItem::deviceZoomModeForType(DeviceType type)
{
    // Two types get mode 0, lens-switching types mode 2, all others mode 1; updateDeviceZoomMode
    // replaces this when the camera reports its own zoom ranges.
    if (int(type) == 0xDD || int(type) == 0x126)
        return 0;
    return isLensSwitchingType(type) ? 2 : 1;
}

std::pair<bool, bool> PreviewItem::deviceZoomStateForType(DeviceType type, const QString &name, int fps)
{
    // Returns {zoom available, lens switch only}. The first group loses zoom at 4K 30 and at 1080P
    // 60, the second only at 4K 30. Lens-switching types keep zoom but only switch lenses at those
    // two settings. All other types always zoom freely. Example: a lens-switching type at "1080P"
    // 60 gives {true, true}, at "720P" 30 {true, false}.
    const bool at4k30 = isNamed(name, fps, "4K", 30);
    const bool at1080p60 = isNamed(name, fps, "1080P", 60);
    switch (int(type)) {
    case 0xA5:
    case 0xC0:
    case 0xC7:
    case 0xC8:
    case 0xE5:
    case 0xE6:
    case 0xEB:
    case 0xEC:
    case 0xED:
    case 0xEF:
    case 0xF3:
    case 0x110:
    case 0x118:
    case 0x125:
    case 0x129:
    case 0x12D:
    case 0x136:
        return {!(at4k30 || at1080p60), false};
    case 0xF1:
    case 0x105:
    case 0x134:
    case 0x135:
        return {!at4k30, false};
    default:
        if (isLensSwitchingType(type))
            return {true, at4k30 || at1080p60};
        return {true, false};
    }
}

QList<PushPullParam> PreviewItem::pullParamsOfFormat(int width, int height, float minFps, float maxFps)
{
    // Orientation is normalised, so a portrait-reported 1080x1920 yields the same candidates as
    // 1920x1080.
    if (width < height)
        std::swap(width, height);
    QList<PushPullParam> candidates;
    // No rate of 0, and each rate once.
    const auto add = [&](double fps) {
        // Rates below 1 are dropped, and int() truncates any fractional step. Sizes whose name is
        // not a supported resolution are rejected. An equal candidate already in the list is
        // skipped.
        if (fps < 1.0)
            return;
        const PushPullParam candidate(width, height, int(fps), 0, 0, 0);
        if (isSupportedResolutionName(candidate.name) && !candidates.contains(candidate))
            candidates.append(candidate);
    };
    // NaN or infinite maxima and inverted ranges give no candidates.
    if (!std::isfinite(maxFps) || maxFps < minFps)
        return candidates;
    // A rate such as 29.97 counts as the whole rate it stands for.
    const double highest = std::round(std::min(double(maxFps), kHighestFrameRate));
    if (maxFps != minFps) {
        // Linux backends report a camera's discrete rates as one range, so
        // its highest (native) rate is offered too.
        const double lowest = std::max(0.0, std::trunc(double(minFps)));
        // Steps through multiples of 10 from the first at or above the truncated minimum up to the
        // rounded maximum. Example: min 5, max 59.94 gives a highest of 60, so the loop adds 10,
        // 20 and on through 60, and the add(60) below is then skipped as a duplicate. A fixed
        // 29.97 (min equal to max) skips the loop and gives only 30.
        for (double fps = std::ceil(lowest / 10.0) * 10.0; fps <= highest; fps += 10.0)
            add(fps);
    }
    // The rounded maximum is always offered, even when it is not a multiple of 10; a range of 5 to
    // 24 gives 10, 20 and 24.
    add(highest);
    return candidates;
}

QList<PushPullParam> PreviewItem::pullParamsOfFormats(const QList<CameraFormatRange> &formats)
{
    QList<PushPullParam> list;
    for (const CameraFormatRange &format : formats) {
        for (const PushPullParam &candidate : pullParamsOfFormat(format.width, format.height, format.minFps,
                                                                  format.maxFps)) {
            // Keeps the first-seen order across formats and drops candidates another format
            // already produced.
            if (!list.contains(candidate))
                list.append(candidate);
        }
    }
    return list;
}

PushPullParam PreviewItem::highestOf(const QList<PushPullParam> &list)
{
    // The list must not be empty. Ordering is PushPullParam's operator>, and on a tie the earliest
    // entry is kept.
    PushPullParam highest = list.first();
    for (const PushPullParam &entry : list) {
        if (entry > highest)
            highest = entry;
    }
    return highest;
}

std::optional<PushPullParam> PreviewItem::configuredDefaultOf(const QList<PushPullParam> &list, DeviceType type)
{
    // Gives the list entry equal in size and rate to the type's configured default; nullopt when
    // no default is configured or the list lacks it.
    const PreviewConfig &config = PreviewConfigManager::getInstance()->getPreviewConfig(type);
    if (!config.defaultResolution)
        return std::nullopt;
    return entryWithSizeAndRate(list, *config.defaultResolution);
}

bool PreviewItem::isNetCameraBlocked(uint camIndex, FirewallPlatform *platform)
{
    // Without a network device at that index the address stays default-constructed and the status
    // is still queried for it.
    QHostAddress address;
    if (const std::shared_ptr<VXNetDevice> net = NetDeviceManager::getInstance()->getNetDevice(camIndex))
        address = QHostAddress(net->srcIp);
    // A given platform is passed through to the query; otherwise the one-argument query is used.
    // The camera counts as blocked unless the status covers the current profile.
    const FirewallStatus status =
        platform ? FirewallHelper::queryStatus(address, *platform) : FirewallHelper::queryStatus(address);
    return !status.coversCurrentProfile();
}

void PreviewItem::setCameraFormatSource(CameraFormatSource source)
{
    // An empty function restores the USB enumeration, so passing {} resets the source for all
    // items.
    formatSource() = source ? std::move(source) : CameraFormatSource(usbCameraFormats);
}

QList<CameraFormatRange> PreviewItem::cameraFormats(uint index)
{
    return formatSource()(index);
}

// --- construction ----------------------------------------------------------------------

PreviewItem::PreviewItem()
    : m_resolutionList(new ComboxList)
    , m_fpsList(new ComboxList)
    , m_transportBufferList(new ComboxList)
    , m_zoom(new UVCParamVM)
    , m_avDeviceInfo(defaultAvDeviceInfo())
{
    // Lists created here are parented to this item and die with it; lists handed in later through
    // the setters are not reparented.
    m_resolutionList->setParent(this);
    m_fpsList->setParent(this);
    m_transportBufferList->setParent(this);
    m_zoom->setParent(this);
    // Items are built and index 2 selected before the transport handler is connected, so this
    // starting choice neither writes a buffer size nor starts the debounce.
    buildTransportItems();
    m_transportBufferList->setComboxItemByIndex(2);
    // Each start() restarts the single-shot interval, so a burst of changes yields one
    // avInputParamsChanged once kDebounceMs pass without another.
    debounceTimer.setSingleShot(true);
    debounceTimer.setInterval(kDebounceMs);

    connect(&debounceTimer, &QTimer::timeout, this, &PreviewItem::onDebounceTimeout);
    // refreshTimer is only started per bound key in on_deviceKeyChanged; USB refreshes and newly
    // added devices trigger the same poll at once.
    connect(&refreshTimer, &QTimer::timeout, this, &PreviewItem::on_timerOut);
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    connect(usb, &UsbDeviceManager::videoInputsRefreshed, this, &PreviewItem::on_timerOut);
    connect(usb, &UsbDeviceManager::deviceAddedSig, this, &PreviewItem::on_timerOut);
    connect(this, &PreviewItem::deviceKeyChanged, this, &PreviewItem::on_deviceKeyChanged);
    connect(this, &PreviewItem::cameraIndexChanged, this, &PreviewItem::on_cameraIndexChanged);
    connectListHandlers();
    connect(m_transportBufferList, &ComboxList::selectChanged, this, &PreviewItem::on_transportBufferChanged);
    connect(this, &PreviewItem::avDeviceInfoChanged, this, &PreviewItem::on_AvDeviceInfoChanged);
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    connect(registry, &VideoDeviceManage::sigDevicePullParamChanged, this, &PreviewItem::on_DevicePullParamChanged);
    connect(registry, &VideoDeviceManage::sigDeviceConnectedTypeChanged, this,
            &PreviewItem::on_DeviceConnectedTypeChanged);
    connect(registry, &VideoDeviceManage::sigSdCardRecordInfoChanged, this, &PreviewItem::on_SdCardRecordInfoChanged);
    HidConfigManage *hid = HidConfigManage::getInstance();
    connect(hid, &HidConfigManage::sigSdRecordSupportVideoParamChanged, this,
            &PreviewItem::on_SdRecordSupportVideoParamChanged);
    connect(NetConfigManage::getInstance(), &NetConfigManage::sigSdRecordSupportVideoParamChanged, this,
            &PreviewItem::on_SdRecordSupportVideoParamChanged);
    connect(hid, &HidConfigManage::sigUvcSupportZoomParamChanged, this, &PreviewItem::on_UvcSupportZoomParamChanged);
    connect(usb, &UsbDeviceManager::uvcParamRecvSig, this, &PreviewItem::on_uvcParamRecvSigChanged);
    connect(NetDeviceManager::getInstance(), &NetDeviceManager::uvcParamRecvSig, this,
            &PreviewItem::on_uvcParamRecvSigChanged);
    connect(LanguageManagerV2::getInstance(), &LanguageManagerV2::languageChanged, this,
            &PreviewItem::onLanguageChanged);
    connect(GlobalSettingManage::getInstance(), &GlobalSettingManage::sigAspectRatioChanged, this, [this] {
        // The record's update signal is emitted only after kAspectRatioUpdateDelayMs, and with
        // this item as context so it is dropped if the item is destroyed first.
        QTimer::singleShot(kAspectRatioUpdateDelayMs, this, [this] { emit m_avDeviceInfo->update(); });
    });
    connect(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigPresetResolutionFpsChanged, this,
            &PreviewItem::on_presetResolutionFpsChanged);
}

PreviewItem::~PreviewItem()
{
    // All connections into this item are broken before the lists are cleared, so clearing cannot
    // call back into the change handlers during destruction.
    refreshTimer.disconnect(this);
    debounceTimer.disconnect(this);
    disconnect(this, nullptr, this, nullptr);
    m_resolutionList->disconnect(this);
    m_fpsList->disconnect(this);
    m_transportBufferList->disconnect(this);
    // The registry is only disconnected when existingInstance returns one.
    if (VideoDeviceManage *registry = VideoDeviceManage::existingInstance())
        registry->disconnect(this);
    HidConfigManage::getInstance()->disconnect(this);
    NetConfigManage::getInstance()->disconnect(this);
    disconnect(UsbDeviceManager::getInstance(), &UsbDeviceManager::uvcParamRecvSig, this, nullptr);
    disconnect(NetDeviceManager::getInstance(), &NetDeviceManager::uvcParamRecvSig, this, nullptr);
    disconnect(sharpnessRestoreConnection_);
    m_resolutionList->clear();
    m_fpsList->clear();
    m_transportBufferList->clear();
}

void PreviewItem::buildTransportItems()
{
    // Ids 0 to 2 are the indices ristBufferMsForIndex understands.
    m_transportBufferList->setItems({
        {0, QCoreApplication::translate(kTranslationContext, "LowLatencyFirst")},
        {1, QCoreApplication::translate(kTranslationContext, "BalancedFirst")},
        {2, QCoreApplication::translate(kTranslationContext, "StabilityFirst")},
    });
}

void PreviewItem::onLanguageChanged()
{
    // The handler is off while the items are rebuilt in the new language and the old index
    // reselected, so retranslating neither changes the buffer size nor requests a reopen.
    disconnect(m_transportBufferList, &ComboxList::selectChanged, this, &PreviewItem::on_transportBufferChanged);
    const int selected = m_transportBufferList->select()->index();
    buildTransportItems();
    emit m_transportBufferList->listChanged(m_transportBufferList->list());
    m_transportBufferList->setComboxItemByIndex(selected);
    connect(m_transportBufferList, &ComboxList::selectChanged, this, &PreviewItem::on_transportBufferChanged);
}

void PreviewItem::connectListHandlers()
{
    // UniqueConnection keeps repeated calls, from initPushPullParam, reInit or replaceChoiceList,
    // from connecting a handler twice.
    connect(m_resolutionList, &ComboxList::selectChanged, this, &PreviewItem::on_resolutionChanged,
            Qt::UniqueConnection);
    connect(m_fpsList, &ComboxList::selectChanged, this, &PreviewItem::on_fpsChanged, Qt::UniqueConnection);
}

void PreviewItem::disconnectListHandlers()
{
    disconnect(m_resolutionList, &ComboxList::selectChanged, this, &PreviewItem::on_resolutionChanged);
    disconnect(m_fpsList, &ComboxList::selectChanged, this, &PreviewItem::on_fpsChanged);
}

// --- properties ------------------------------------------------------------------------

void PreviewItem::setItem(QQuickItem *value)
{
    if (m_item == value)
        return;
    m_item = value;
    emit itemChanged();
}

void PreviewItem::setDeviceKey(const QString &value)
{
    assignAndNotify(this, m_deviceKey, value, &PreviewItem::deviceKeyChanged);
}

void PreviewItem::setCameraIndex(uint value)
{
    assignAndNotify(this, m_cameraIndex, value, &PreviewItem::cameraIndexChanged);
}

void PreviewItem::replaceChoiceList(ComboxList *&list, ComboxList *value, void (PreviewItem::*changed)())
{
    if (list == value)
        return;
    // The disconnects run before the assignment so they act on the old list; the transport handler
    // is moved as well because the replaced list may be the transport list. The old list is
    // neither deleted nor reparented.
    disconnectListHandlers();
    disconnect(m_transportBufferList, &ComboxList::selectChanged, this, &PreviewItem::on_transportBufferChanged);
    list = value;
    connectListHandlers();
    connect(m_transportBufferList, &ComboxList::selectChanged, this, &PreviewItem::on_transportBufferChanged,
            Qt::UniqueConnection);
    emit(this->*changed)();
}

void PreviewItem::setResolutionList(ComboxList *value)
{
    replaceChoiceList(m_resolutionList, value, &PreviewItem::resolutionListChanged);
}

void PreviewItem::setFpsList(ComboxList *value)
{
    replaceChoiceList(m_fpsList, value, &PreviewItem::fpsListChanged);
}

void PreviewItem::setTransportBufferList(ComboxList *value)
{
    replaceChoiceList(m_transportBufferList, value, &PreviewItem::transportBufferListChanged);
}

void PreviewItem::setTransportBufferVisible(bool value)
{
    assignAndNotify(this, m_transportBufferVisible, value, &PreviewItem::transportBufferVisibleChanged);
}

void PreviewItem::setZoom(UVCParamVM *value)
{
    if (m_zoom == value)
        return;
    m_zoom = value;
    emit zoomChanged();
}

void PreviewItem::setAvDeviceInfo(std::shared_ptr<AvDeviceInfo> value)
{
    // A null record falls back to the shared default, so m_avDeviceInfo is never null and the rest
    // of the class dereferences it without checks.
    if (!value)
        value = defaultAvDeviceInfo();
    if (value == m_avDeviceInfo)
        return;
    m_avDeviceInfo = std::move(value);
    emit avDeviceInfoChanged();
}

void PreviewItem::setMultiVisible(bool value)
{
    assignAndNotify(this, m_multiVisible, value, &PreviewItem::multiVisibleChanged);
}

void PreviewItem::setIsDualDevice(bool value)
{
    assignAndNotify(this, m_isDualDevice, value, &PreviewItem::isDualDeviceChanged);
}

void PreviewItem::setDeviceZoomMode(int value)
{
    assignAndNotify(this, m_deviceZoomMode, value, &PreviewItem::deviceZoomModeChanged);
}

void PreviewItem::setDeviceZoomAvailable(bool value)
{
    assignAndNotify(this, m_deviceZoomAvailable, value, &PreviewItem::deviceZoomAvailableChanged);
}

void PreviewItem::setDeviceZoomLensSwitchOnly(bool value)
{
    assignAndNotify(this, m_deviceZoomLensSwitchOnly, value, &PreviewItem::deviceZoomLensSwitchOnlyChanged);
}

// --- binding ---------------------------------------------------------------------------

bool PreviewItem::reInitByVideoDeviceInfo(const std::optional<VideoDeviceInfo> &device)
{
    if (!device) {
        warning() << "[PreviewItem] VideoDeviceInfo is invalid.";
        return false;
    }
    // The index is set before the key, so on_cameraIndexChanged has run by the time the key's
    // handler reads m_cameraIndex.
    setCameraIndex(uint(device->getDeviceIndex()));
    setDeviceKey(device->getDeviceKey());
    return true;
}

bool PreviewItem::ownsAvDeviceInfo() const
{
    // Gate for every write to the shared record: only a record belonging to this item's device is
    // changed.
    return m_avDeviceInfo->getDeviceKey() == m_deviceKey;
}

void PreviewItem::dropUvcCtrl()
{
    // Forgets the cached UVC controller and the index it was made for, so deviceZoomChanged
    // fetches a fresh one.
    uvcCtrl_.reset();
    uvcCtrlCamIndex_ = -1;
}

void PreviewItem::on_deviceKeyChanged()
{
    info() << "[PreviewItem] deviceKey_ = " + m_deviceKey;
    // All per-device state is reset before the new key is read: controller, SD recording state and
    // sizes, zoom ranges, and any pending sharpness restore, which is dropped without writing the
    // saved value back.
    dropUvcCtrl();
    isRecording_ = false;
    sdRecordParams_.clear();
    supportZoomParams_.clear();
    disconnect(sharpnessRestoreConnection_);
    savedSharpness_ = -1;

    refreshTimer.stop();
    // The poll timer runs only while a key is bound.
    if (!m_deviceKey.isEmpty())
        refreshTimer.start(m_refreshIntervalMs);

    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(m_deviceKey);
    // An unknown key resets the zoom flags to neutral values and leaves the lists as they were.
    if (!device) {
        warning() << "[PreviewItem] type is invalid.";
        setIsDualDevice(false);
        setDeviceZoomMode(0);
        setDeviceZoomAvailable(true);
        setDeviceZoomLensSwitchOnly(false);
        return;
    }
    if (const std::optional<SDCardRecordInfo> record = device->getSdCardRecordInfo()) {
        isRecording_ = record->getSdRecordSta() == RecordSta::Recording;
        info() << "[PreviewItem] Initial recording state:" << isRecording_;
    }
    // Order matters: choose and realign the selection, show the transport list only for Wi-Fi,
    // poll, apply the registry's stored support list, rebuild the lists from the type's
    // configuration, then poll once more with the rebuilt lists in place.
    refreshClick();
    setTransportBufferVisible(device->getConnectedType() == ConnectedType::WIFI_CONNECTED);
    on_timerOut();
    on_DevicePullParamChanged(m_deviceKey, device->getPullParams());
    initPushPullParam(device->getDeviceType());
    on_timerOut();
}

void PreviewItem::on_DeviceConnectedTypeChanged(QString deviceKey, ConnectedType type, ConnectedSta, uint)
{
    if (deviceKey != m_deviceKey)
        return;
    // USB and Wi-Fi cameras are polled differently, so a change of connection also repolls.
    setTransportBufferVisible(type == ConnectedType::WIFI_CONNECTED);
    on_timerOut();
}

void PreviewItem::on_AvDeviceInfoChanged()
{
    if (const auto device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(m_deviceKey))
        initPushPullParam(device->getDeviceType());
    tryResetSharpnessFor4K();
}

// --- the lists -------------------------------------------------------------------------

void PreviewItem::initPushPullParam(DeviceType type)
{
    // A not-yet-owned record means nothing is rebuilt.
    if (!ownsAvDeviceInfo())
        return;
    setIsDualDevice(isDualDeviceType(type));
    updateDeviceZoomMode(type);
    // Selection handlers stay off while the lists are cleared and refilled, so intermediate
    // selections neither write to the record nor request a reopen.
    disconnectListHandlers();
    info() << QStringLiteral("[PreviewItem] AvDeviceInfo:%1").arg(m_avDeviceInfo->toString());

    // The old names are kept to reselect the same entries after the rebuild.
    const QString resolutionName = m_resolutionList->select()->name();
    const QString fpsName = m_fpsList->select()->name();
    m_resolutionList->clear();
    m_fpsList->clear();

    const PreviewConfig &config = PreviewConfigManager::getInstance()->getPreviewConfig(type);
    configPullParam_ = config.pushPullList;
    // One item per distinct resolution name and per distinct rate, in configuration order; both
    // numeric fields get the item's position, so the first configured resolution carries key 0,
    // which tryResetSharpnessFor4K tests.
    for (const PushPullParam &entry : std::as_const(configPullParam_)) {
        const QList<ComboxItem *> resolutions = m_resolutionList->list();
        if (std::none_of(resolutions.cbegin(), resolutions.cend(),
                         [&](const ComboxItem *item) { return item->name() == entry.name; })) {
            const int position = int(resolutions.size());
            m_resolutionList->appendItem(new ComboxItem(position, position, true, true, entry.name));
        }
        const QList<ComboxItem *> rates = m_fpsList->list();
        if (std::none_of(rates.cbegin(), rates.cend(),
                         [&](const ComboxItem *item) { return item->name().toInt() == entry.fps; })) {
            const int position = int(rates.size());
            m_fpsList->appendItem(new ComboxItem(position, position, true, true, QString::number(entry.fps)));
        }
    }
    emit m_resolutionList->listChanged(m_resolutionList->list());
    emit m_fpsList->listChanged(m_fpsList->list());

    m_resolutionList->setComboxItemByName(resolutionName);
    m_fpsList->setComboxItemByName(fpsName);

    // When the old name is not in the new list, the type's configured default is chosen if the
    // configuration holds it exactly, otherwise the highest configured entry.
    if (m_resolutionList->select()->name().isEmpty() && !configPullParam_.isEmpty()) {
        PushPullParam target = highestOf(configPullParam_);
        if (config.defaultResolution) {
            if (const auto configured = entryWithSizeAndRate(configPullParam_, *config.defaultResolution))
                target = *configured;
        }
        m_resolutionList->setComboxItemByName(target.name);
    }
    // Handlers come back before enablement and lens state are recomputed; no reopen is requested
    // from here.
    connectListHandlers();
    updateResolutonFps();
    syncLensZoom();
}

void PreviewItem::updateResolutonFps()
{
    // The SD restriction applies only while recording and after the recording sizes have arrived;
    // an empty report restricts nothing.
    const bool recording = isRecording_ && !sdRecordParams_.isEmpty();
    QSet<QString> sdNames;
    if (recording) {
        for (const SupportVideoParam &param : std::as_const(sdRecordParams_))
            sdNames.insert(resolutionNameFromSize({param.width, param.height}));
        QSet<QString> pullNames;
        for (const PushPullParam &entry : std::as_const(pullParam_))
            pullNames.insert(entry.name);
        info() << "[PreviewItem] updateResolutonFps - Recording mode"
               << ", pullParam resolutions:" << pullNames.values() << ", sdRecord resolutions:" << sdNames.values();
    }

    const auto hasName = [](const QList<PushPullParam> &list, const QString &name) {
        return std::any_of(list.cbegin(), list.cend(), [&](const PushPullParam &entry) { return entry.name == name; });
    };
    // A resolution is enabled when the camera's support list has that name and, while recording,
    // the SD recording supports it too. Example: support for 4K and 1080P with recording reporting
    // only 1080P leaves 4K disabled.
    for (ComboxItem *item : m_resolutionList->list())
        item->setEnable(hasName(pullParam_, item->name()) && (!recording || sdNames.contains(item->name())));

    const QString resolution = m_resolutionList->select()->name();
    // A rate item is shown when the configuration offers the selected resolution at that rate and
    // enabled when the camera does. Only "30" and "60" can ever match, so any other rate item
    // stays hidden and disabled.
    const auto offers = [&](const QList<PushPullParam> &list, const QString &rate) {
        return std::any_of(list.cbegin(), list.cend(), [&](const PushPullParam &entry) {
            return entry.name == resolution && ((entry.fps == 30 && rate == QLatin1String("30")) ||
                                                (entry.fps == 60 && rate == QLatin1String("60")));
        });
    };
    for (ComboxItem *item : m_fpsList->list()) {
        item->setShow(offers(configPullParam_, item->name()));
        item->setEnable(offers(pullParam_, item->name()));
    }
}

// --- the camera's report ---------------------------------------------------------------

void PreviewItem::on_timerOut()
{
    VXStageTimer timer("PreviewItem::on_timerOut", 200);
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(m_deviceKey);
    if (!device)
        return;
    const QString key = device->getDeviceKey();
    // USB cameras are enumerated here and their candidates published to the registry; Wi-Fi
    // cameras are asked for their RIST push parameters instead.
    if (device->getConnectedType() == ConnectedType::USB_CONNECTED) {
        const QList<CameraFormatRange> formats = cameraFormats(uint(device->getDeviceIndex()));
        timer.stage("getSupportVideoParam");
        const QList<PushPullParam> list = pullParamsOfFormats(formats);
        timer.stage("buildParamList");
        // An empty enumeration is published too, and on_DevicePullParamChanged ignores it. Only a
        // non-empty enumeration without one usable candidate reports the camera as in use.
        if (formats.isEmpty() || !list.isEmpty()) {
            VideoDeviceManage::getInstance()->updateDevicePullParam(key, list);
            timer.stage("updateDevicePullParam");
            return;
        }
        // Sizes padded for the encoder (1920x1088) cannot be opened as any
        // quality the program offers: the camera is as good as taken.
        warning() << "[SPECGATE] all" << formats.size() << "enumerated formats are non-standard (padded geometry?),"
                  << "device unusable; reporting as occupied. deviceKey:" << key << "camIndex:" << m_cameraIndex;
        emit AvDeviceManager::getInstance()->cameraInUse(m_cameraIndex, true);
    } else if (device->getConnectedType() == ConnectedType::WIFI_CONNECTED) {
        NetConfigManage::getInstance()->sendGetRistPushSupportParam(key);
        timer.stage("sendGetRistPushSupportParam");
    }
}

bool PreviewItem::hasCurrentParams(const QList<PushPullParam> &list) const
{
    const QSize resolution = m_avDeviceInfo->getResolution();
    const int fps = int(m_avDeviceInfo->getFps());
    // Compares against the pair derived from the entry's name, not its width and height fields,
    // and against the record's fps truncated to int, so a stored 29.97 becomes 29 and matches no
    // 30 entry.
    return std::any_of(list.cbegin(), list.cend(), [&](const PushPullParam &entry) {
        return resolutionPairFromName(entry.name) == std::pair<int, int>(resolution.width(), resolution.height()) &&
               entry.fps == fps;
    });
}

PushPullParam PreviewItem::chooseTarget(const QList<PushPullParam> &list, const QString &logPrefix) const
{
    // The type's configured default wins when the list holds it exactly; otherwise the highest
    // entry. The list must not be empty, as highestOf requires.
    if (const auto device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(m_deviceKey)) {
        if (const auto configured = configuredDefaultOf(list, device->getDeviceType())) {
            info() << logPrefix + QStringLiteral("Using configured default resolution: %1").arg(configured->toString());
            return *configured;
        }
    }
    const PushPullParam highest = highestOf(list);
    info() << logPrefix + QStringLiteral("Using highest resolution: %1").arg(highest.toString());
    return highest;
}

void PreviewItem::on_DevicePullParamChanged(QString deviceKey, QList<PushPullParam> list)
{
    // Updates for other cameras and empty lists are ignored, so an empty USB enumeration keeps the
    // previous support list.
    if (deviceKey != m_deviceKey || list.isEmpty())
        return;
    // Stored and applied before the check below, so enablement follows the new list even when the
    // current choice stays.
    pullParam_ = list;
    updateResolutonFps();
    info() << "[PreviewItem] resolutionList_->select()->name() = " + m_resolutionList->select()->name();
    if (hasCurrentParams(list))
        return;

    const QSize resolution = m_avDeviceInfo->getResolution();
    info() << QStringLiteral("[PreviewItem] avDeviceInfo res:%1x%2 fps:%3 not in device support list.")
                  .arg(resolution.width())
                  .arg(resolution.height())
                  .arg(int(m_avDeviceInfo->getFps()));
    for (const PushPullParam &entry : std::as_const(list))
        info() << QStringLiteral("It:%1").arg(entry.toString());

    // Empty lists are built first so reInit has items to select.
    if (m_resolutionList->list().isEmpty() || m_fpsList->list().isEmpty()) {
        if (const auto device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(m_deviceKey))
            initPushPullParam(device->getDeviceType());
    }
    const PushPullParam target = chooseTarget(list, QString());
    info() << "[RES-TRACE] on_DevicePullParamChanged -> reInit"
           << "target:" << target.name << target.width << "x" << target.height << "fps:" << target.fps
           << "deviceKey:" << m_deviceKey;
    // reInit writes only to an owned record, but the debounce starts either way, so a reopen is
    // requested regardless.
    reInit(resolutionPairFromName(target.name), target.fps);
    debounceTimer.start();
}

// --- choices ---------------------------------------------------------------------------

void PreviewItem::reInit(const std::pair<int, int> &resolution, int fps)
{
    if (!ownsAvDeviceInfo())
        return;
    // With the handlers off, the programmatic selection does not run on_resolutionChanged or
    // on_fpsChanged, so canvas and record are written once here.
    disconnectListHandlers();
    m_resolutionList->setComboxItemByName(resolutionNameFromSize(resolution));
    m_fpsList->setComboxItemByName(QString::number(fps));
    info() << QStringLiteral("[PreviewItem] set resolution:%1x%2").arg(resolution.first).arg(resolution.second);
    m_avDeviceInfo->setResolution(QSize(resolution.first, resolution.second));
    m_avDeviceInfo->setFps(float(fps));
    // The bitrate follows the names just selected; e.g. "720P" at 60 gives 4500.
    m_avDeviceInfo->setBitrate(float(selectedBitrate()));
    // The canvas follows the list's selection, not the requested pair; the two differ when the
    // requested size has no list item.
    VXGlobalSignalSlot::getInstance()->setOBSCanvasResolution(
        resolutionPairFromName(m_resolutionList->select()->name()));
    connectListHandlers();
    updateResolutonFps();
    tryResetSharpnessFor4K();
    syncLensZoom();
}

int PreviewItem::selectedBitrate() const
{
    return bitrateFor(m_resolutionList->select()->name(), m_fpsList->select()->name().toInt());
}

void PreviewItem::on_resolutionChanged()
{
    // Counter shared by every item and used only in the trace log.
    static int sequence = 0;
    ++sequence;
    const QString name = m_resolutionList->select()->name();
    const QObject *from = sender();
    info() << "[RES-TRACE] on_resolutionChanged seq:" << sequence << "new:" << name
           << "sender:" << (from ? QString::fromLatin1(from->metaObject()->className()) : QStringLiteral("direct-call/QML"))
           << "prev:" << sizeText(m_avDeviceInfo->getResolution()) << "deviceKey:" << m_deviceKey;

    // The sharpness check runs before the record takes the new size.
    tryResetSharpnessFor4K();
    updateResolutonFps();
    if (ownsAvDeviceInfo())
        m_avDeviceInfo->setResolution(resolutionSizeFromName(name));
    VXGlobalSignalSlot::getInstance()->setOBSCanvasResolution(resolutionPairFromName(name));
    // If the current rate is not enabled for the new resolution, 30 is selected; that runs
    // on_fpsChanged, which restarts the same debounce, so a single reopen results.
    if (!m_fpsList->select()->enable())
        m_fpsList->setComboxItemByName(QStringLiteral("30"));
    reopenUnlessBlocked();
}

void PreviewItem::on_fpsChanged()
{
    const int fps = m_fpsList->select()->name().toInt();
    info() << "[PreviewItem] canvas fps = " << fps;
    if (ownsAvDeviceInfo())
        m_avDeviceInfo->setFps(float(fps));
    VXGlobalSignalSlot::getInstance()->setOBSCanvasFPS(fps);
    reopenUnlessBlocked();
}

void PreviewItem::reopenUnlessBlocked()
{
    // Only a connected Wi-Fi camera can be blocked. The record keeps the new choice, but no reopen
    // is requested and sigFirewallBlocking tells the views.
    if (isFirewallBlocking()) {
        info() << "[PreviewItem] WiFi firewall blocking, skip RIST reopen, deviceKey=" + m_deviceKey;
        emit sigFirewallBlocking();
        return;
    }
    debounceTimer.start();
    syncLensZoom();
}

void PreviewItem::onDebounceTimeout()
{
    info() << "[RES-TRACE] debounceTimer fired -> avInputParamsChanged"
           << "camIndex:" << m_cameraIndex << "curRes:" << m_resolutionList->select()->name()
           << "deviceKey:" << m_deviceKey;
    // The one place where a settings change reaches capture, keyed by camera index.
    emit VXGlobalSignalSlot::getInstance()->avInputParamsChanged(m_cameraIndex);
}

void PreviewItem::on_transportBufferChanged()
{
    // Example: index 1 writes 600 ms. Only an owned record is written, yet the reopen is requested
    // either way.
    if (ownsAvDeviceInfo())
        m_avDeviceInfo->setRistBufferMs(ristBufferMsForIndex(m_transportBufferList->select()->index()));
    debounceTimer.start();
}

void PreviewItem::on_presetResolutionFpsChanged(uint camIndex, int resWidth, int resHeight, float fps)
{
    if (camIndex != m_cameraIndex)
        return;
    info() << "[PreviewItem] on_presetResolutionFpsChanged: camIndex:" << camIndex << "resolution:" << resWidth
           << "x" << resHeight << "fps:" << fps;
    // The rate is truncated toward zero, so a preset of 29.97 selects 29; the debounce starts even
    // when reInit declines to write.
    reInit({resWidth, resHeight}, int(fps));
    debounceTimer.start();
}

bool PreviewItem::isFirewallBlocking()
{
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(m_deviceKey);
    // Anything but a connected Wi-Fi camera is never treated as blocked.
    if (!device || device->getConnectedType() != ConnectedType::WIFI_CONNECTED ||
        device->getConnectedSta() != ConnectedSta::Connected)
        return false;
    return isNetCameraBlocked(m_cameraIndex, m_firewall);
}

void PreviewItem::refreshClick()
{
    // With nothing selected, the first item that is both enabled and shown is chosen.
    if (m_resolutionList->select()->name().isEmpty()) {
        for (const ComboxItem *item : m_resolutionList->list()) {
            if (item->enable() && item->show()) {
                m_resolutionList->setComboxItemByIndex(item->index());
                break;
            }
        }
    }
    const QString rate = m_fpsList->select()->name();
    // Any rate but 30 or 60 is replaced by 30, the only rates updateResolutonFps can enable.
    if (rate != QLatin1String("30") && rate != QLatin1String("60"))
        m_fpsList->setComboxItemByName(QStringLiteral("30"));

    // The record's size and rate are realigned when the last support list no longer offers them.
    if (!pullParam_.isEmpty() && !hasCurrentParams(pullParam_)) {
        const QSize resolution = m_avDeviceInfo->getResolution();
        info() << QStringLiteral("[PreviewItem] refreshClick: avDeviceInfo res:%1x%2 fps:%3 not in support list.")
                      .arg(resolution.width())
                      .arg(resolution.height())
                      .arg(int(m_avDeviceInfo->getFps()));
        const PushPullParam target = chooseTarget(pullParam_, QStringLiteral("refreshClick: "));
        reInit(resolutionPairFromName(target.name), target.fps);
        debounceTimer.start();
    }

    // A failed-start flag is consumed here. After a failed start, or when getIs3rdUsed is true,
    // selectedCameraChanged is emitted twice, with 0 and this index in both orders.
    const bool startFailed = m_avDeviceInfo->getIsStreamStartFailed();
    if (startFailed)
        m_avDeviceInfo->setIsStreamStartFailed(false);
    if (startFailed || m_avDeviceInfo->getIs3rdUsed()) {
        VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
        emit bus->selectedCameraChanged(0, m_cameraIndex);
        emit bus->selectedCameraChanged(m_cameraIndex, 0);
    }

    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(m_deviceKey);
    if (!device)
        return;
    // The function state is requested over HID for USB cameras and through a network command for
    // Wi-Fi cameras.
    if (device->getConnectedType() == ConnectedType::USB_CONNECTED) {
        HidConfigManage::getInstance()->sendGetDeviceFuncSta(m_deviceKey);
    } else if (device->getConnectedType() == ConnectedType::WIFI_CONNECTED) {
        if (const auto net = NetConfigManage::getInstance()->getNetDeviceByDeviceKey(m_deviceKey))
            VXNetCmdHelper::getFuncSta(net);
    }
}

// --- SD-card recording -----------------------------------------------------------------

void PreviewItem::on_SdCardRecordInfoChanged(QString deviceKey, std::optional<SDCardRecordInfo> record)
{
    if (deviceKey != m_deviceKey)
        return;
    // A missing record counts as not recording, and an unchanged state does nothing.
    const bool recording = record && record->getSdRecordSta() == RecordSta::Recording;
    if (recording == isRecording_)
        return;
    const bool wasRecording = isRecording_;
    isRecording_ = recording;
    info() << "[PreviewItem] Recording state changed, wasRecording:" << wasRecording
           << ", isRecording:" << isRecording_;

    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    // After a change the support list is refreshed at once, by enumeration for USB or by request
    // for Wi-Fi, and polled again after kRecordingRefreshDelayMs.
    if (const std::optional<VideoDeviceInfo> device = registry->getVideoDeviceByKey(m_deviceKey)) {
        if (device->getConnectedType() == ConnectedType::USB_CONNECTED) {
            const QList<PushPullParam> list = pullParamsOfFormats(cameraFormats(uint(device->getDeviceIndex())));
            info() << "[PreviewItem] Refreshing pullParam_ after recording state change, count:" << list.size();
            registry->updateDevicePullParam(device->getDeviceKey(), list);
        } else if (device->getConnectedType() == ConnectedType::WIFI_CONNECTED) {
            info() << "[PreviewItem] Requesting preview support params after recording state change (WiFi)";
            NetConfigManage::getInstance()->sendGetRistPushSupportParam(device->getDeviceKey());
        }
    }
    updateResolutonFps();
    QTimer::singleShot(kRecordingRefreshDelayMs, this, &PreviewItem::on_timerOut);
}

void PreviewItem::on_SdRecordSupportVideoParamChanged(QString deviceKey, QList<SupportVideoParam> list)
{
    if (deviceKey != m_deviceKey)
        return;
    info() << "[PreviewItem] on_SdRecordSupportVideoParamChanged, deviceKey:" << deviceKey
           << ", params count:" << list.size() << ", isRecording:" << isRecording_;
    // An empty list during recording is ignored while an earlier one exists, keeping the
    // restriction. Any other list is stored, and an empty one lifts the restriction.
    if (list.isEmpty() && isRecording_ && !sdRecordParams_.isEmpty()) {
        info() << "[PreviewItem] Ignoring empty params during recording (likely timing issue)";
        return;
    }
    sdRecordParams_ = list;
    updateResolutonFps();
}

// --- the sharpness of a 4K open ----------------------------------------------------------

void PreviewItem::tryResetSharpnessFor4K()
{
    // Only one lowering at a time: while savedSharpness_ is set, a restore is still pending.
    if (savedSharpness_ >= 0)
        return;
    const auto device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(m_deviceKey);
    // Applies only to kSharpnessWorkaroundType with the first resolution item (key 0) selected and
    // a sharpness above kSharpnessThreshold.
    if (!device || device->getDeviceType() != kSharpnessWorkaroundType || m_resolutionList->select()->key() != 0)
        return;
    UvcFilterManage *filters = UvcFilterManage::getInstance();
    const std::optional<FilterParam> sharpness = filters->getDeviceUvcParam(m_deviceKey, FilterParamKey::Sharpness);
    if (!sharpness || sharpness->getVal() <= kSharpnessThreshold)
        return;

    // The camera's encoder cannot keep up with its first resolution at a
    // high sharpness while the stream starts; it gets its value back once
    // the capture runs.
    savedSharpness_ = sharpness->getVal();
    // The lowered value is the camera's minimum, but at least 1.
    minSharpness_ = std::max(sharpness->getMin(), 1);
    info() << "[PreviewItem] 4K open: temporarily reset sharpness from" << savedSharpness_ << "to" << minSharpness_;
    filters->changeUvcParam(m_deviceKey, FilterParamKey::Sharpness, minSharpness_, false);

    // Replaces any earlier restore hook. On success the saved value is written back and the hook
    // removed; on failure the minimum is reapplied and the hook waits for the next capture start.
    disconnect(sharpnessRestoreConnection_);
    sharpnessRestoreConnection_ = connect(
        AvDeviceManager::getInstance(), &AvDeviceManager::startVideoCapturerDone, this,
        [this](bool success, uint index) {
            // Results for other cameras, or arriving after the restore, are ignored.
            if (index != m_cameraIndex || savedSharpness_ < 0)
                return;
            if (success) {
                info() << "[PreviewItem] 4K open done: restore sharpness to" << savedSharpness_;
                UvcFilterManage::getInstance()->changeUvcParam(m_deviceKey, FilterParamKey::Sharpness,
                                                               savedSharpness_, false);
                savedSharpness_ = -1;
                disconnect(sharpnessRestoreConnection_);
            } else {
                info() << "[PreviewItem] 4K open failed, re-apply minimum sharpness" << minSharpness_;
                UvcFilterManage::getInstance()->changeUvcParam(m_deviceKey, FilterParamKey::Sharpness,
                                                               minSharpness_, false);
            }
        });
}

// --- device zoom -----------------------------------------------------------------------

void PreviewItem::updateDeviceZoomMode(DeviceType type)
{
    int mode = deviceZoomModeForType(type);
    // When the type has the UVC-zoom capability and the camera reported ranges, those decide: 0
    // when none allows zoom, 2 as soon as a zooming range has zoomKind 1, else 1. Example: a
    // zooming kind-0 range plus a flat kind-1 range gives 1.
    if (DeviceCapabilityConfig::getInstance().hasCapability(type, CAP_UVC_ZOOM_PARAM) &&
        !supportZoomParams_.isEmpty()) {
        mode = 0;
        for (const SupportZoomParam &param : std::as_const(supportZoomParams_)) {
            if (!allowsZoom(param))
                continue;
            if (param.zoomKind == 1) {
                mode = 2;
                break;
            }
            mode = 1;
        }
    }
    setDeviceZoomMode(mode);
}

void PreviewItem::updateDeviceZoomState()
{
    const auto device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(m_deviceKey);
    const DeviceType type = device ? device->getDeviceType() : DeviceType(0xFFFF);
    const QString resolution = m_resolutionList->select()->name();
    const int fps = m_fpsList->select()->name().toInt();

    std::pair<bool, bool> state;
    // With reported ranges, the range matching the selected resolution name and integer rate
    // decides, and no match means no zoom at all; otherwise the type table decides.
    if (DeviceCapabilityConfig::getInstance().hasCapability(type, CAP_UVC_ZOOM_PARAM) &&
        !supportZoomParams_.isEmpty()) {
        state = {false, false};
        for (const SupportZoomParam &param : std::as_const(supportZoomParams_)) {
            if (resolutionNameFromSize({param.width, param.height}) == resolution && int(param.fps) == fps) {
                state = {allowsZoom(param), allowsZoom(param) && param.zoomKind == 1};
                break;
            }
        }
    } else {
        state = deviceZoomStateForType(type, resolution, fps);
    }
    setDeviceZoomAvailable(state.first);
    setDeviceZoomLensSwitchOnly(state.second);
}

void PreviewItem::applyStoredLens()
{
    // Lens 1 maps to the top of the zoom range, any other value to the bottom.
    deviceZoomChanged(m_avDeviceInfo->getLensSelect() == 1 ? 1.0f : 0.0f);
}

void PreviewItem::syncLensZoom()
{
    const bool wasLensOnly = m_deviceZoomLensSwitchOnly;
    updateDeviceZoomState();
    // Acts only on the step into lens-switch-only mode with an owned record. If zoom limits have
    // already arrived for this camera, the stored lens is applied now; otherwise it waits for the
    // next zoom report.
    if (wasLensOnly || !m_deviceZoomLensSwitchOnly || !ownsAvDeviceInfo())
        return;
    // The camera comes up at its own zoom: move it to the lens the user chose.
    if (zoomParamCamIndex_ == int(m_cameraIndex))
        applyStoredLens();
    else
        pendingLensApply_ = true;
}

void PreviewItem::deviceZoomChanged(float zoom)
{
    // NaN becomes 0 and the value is clamped to [0, 1], mapped linearly into the camera's zoom
    // range and truncated. Example: min 100, max 500 and zoom 0.5 give 300.
    const float fraction = std::isnan(zoom) ? 0.0f : std::clamp(zoom, 0.0f, 1.0f);
    const float range = float(m_zoom->getMax() - m_zoom->getMin());
    const long value = long(range * fraction + float(m_zoom->getMin()));
    // In lens-only mode the fraction also picks the stored lens: 0.5 or more is lens 1.
    if (m_deviceZoomLensSwitchOnly && ownsAvDeviceInfo())
        m_avDeviceInfo->setLensSelect(fraction >= 0.5f ? 1 : 0);

    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXUsbDevice device;
    // Only the USB manager is asked here; a nonzero lookup result drops the cached controller.
    if (usb->getDeviceByIndex(m_cameraIndex, device) != 0) {
        dropUvcCtrl();
        warning() << "[PreviewItem] Can not find device." << m_cameraIndex;
        return;
    }
    // The controller is cached per camera index and refetched when the index changes.
    if (!uvcCtrl_ || uvcCtrlCamIndex_ != int(m_cameraIndex)) {
        uvcCtrl_ = usb->getUvcAsyncCtrl(device);
        uvcCtrlCamIndex_ = int(m_cameraIndex);
    }
    if (!uvcCtrl_) {
        warning() << "[PreviewItem] Can not find uvc." << QString::fromStdString(device.toString());
        return;
    }
    uvcCtrl_->setZoom(std::int32_t(value), false);
}

void PreviewItem::on_cameraIndexChanged()
{
    // The cached controller and any pending lens apply for the previous camera are cleared.
    dropUvcCtrl();
    pendingLensApply_ = false;
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXUsbDevice device;
    // A USB camera is asked for its zoom; for a network camera a controller is created and a
    // default-constructed zoom parameter is processed at once.
    if (usb->getDeviceByIndex(m_cameraIndex, device) == 0) {
        if (const auto ctrl = usb->getUvcAsyncCtrl(device))
            ctrl->getZoom();
        return;
    }
    NetDeviceManager *net = NetDeviceManager::getInstance();
    if (const std::shared_ptr<VXNetDevice> netDevice = net->getNetDevice(m_cameraIndex)) {
        if (net->createNetUvcAsyncCtrl(netDevice)) {
            on_uvcParamRecvSigChanged(m_cameraIndex, UvcKind::Zoom, UVCParameter{}, UvcParamSource::Internal);
            return;
        }
    }
    warning() << "[PreviewItem] Can not find device = " << m_cameraIndex;
}

void PreviewItem::on_uvcParamRecvSigChanged(uint index, UvcKind kind, UVCParameter param, UvcParamSource)
{
    if (index != m_cameraIndex || kind != UvcKind::Zoom)
        return;
    // zoomParamCamIndex_ records which camera the limits came from; syncLensZoom checks it before
    // applying the lens immediately.
    m_zoom->setFromParameter(param);
    zoomParamCamIndex_ = int(index);
    emit zoomChanged();
    if (!pendingLensApply_)
        return;
    pendingLensApply_ = false;
    if (m_deviceZoomLensSwitchOnly && ownsAvDeviceInfo())
        applyStoredLens();
}

void PreviewItem::on_UvcSupportZoomParamChanged(QString deviceKey, QList<SupportZoomParam> list)
{
    if (deviceKey != m_deviceKey)
        return;
    info() << "[PreviewItem] on_UvcSupportZoomParamChanged, deviceKey:" << deviceKey
           << ", params count:" << list.size();
    // New ranges redo the zoom mode and then the zoom state and lens.
    supportZoomParams_ = list;
    if (const auto device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(m_deviceKey))
        updateDeviceZoomMode(device->getDeviceType());
    syncLensZoom();
}

QDebug operator<<(QDebug debug, const PreviewItem *item)
{
    // QDebugStateSaver restores the stream's quoting and spacing once this operator returns.
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace();
    if (!item)
        return debug << "PreviewItem(null)";
    return debug << QStringLiteral("deviceKey:%1 , cameraIndex:%2").arg(item->getDeviceKey()).arg(item->getCameraIndex());
}
