// The preview view model's stored per-camera settings: the copies in
// Preview.json, their restore into a camera's live record and the save of
// the live values back.

#include "PreviewVM.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/PushPullParam.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/tool/Debouncer.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QSet>

#include <cmath>

namespace {

// Key of the top-level object that holds the array of stored copies; a file without an array under
// it leaves the list as it was.
const QString kListKey = QStringLiteral("AvDeviceInfoList");

// Properties that say how a camera is used now, not how its preview is set
// up, and the resolution, which goes under two numbers of its own.
const QStringList kUnstoredKeys{
    QStringLiteral("cameraIndex"),
    QStringLiteral("resolution"),
    QStringLiteral("isUsed"),
    QStringLiteral("isUVCUsed"),
    QStringLiteral("isRistUsed"),
    QStringLiteral("is3rdUsed"),
    QStringLiteral("isPrivacy"),
    QStringLiteral("isNetDevice"),
    QStringLiteral("isOutPut"),
    QStringLiteral("isStreamStartFailed"),
    QStringLiteral("cameraDirection"),
    QStringLiteral("virtualPtzEnabled"),
    QStringLiteral("ptzX"),
    QStringLiteral("ptzY"),
    QStringLiteral("ptzW"),
    QStringLiteral("ptzH"),
};

// Each clip corner goes into the file as two numbers, "<name>_x" and "<name>_y", because the point
// property itself is written as null. The member pointers let entryFromJson and entryToJson loop
// over the same four corners.
struct Corner
{
    const char *name;
    QPointF (AvDeviceInfo::*get)() const;
    void (AvDeviceInfo::*set)(const QPointF &);
};

const Corner kCorners[] = {
    {"areaClipLB", &AvDeviceInfo::getAreaClipLB, &AvDeviceInfo::setAreaClipLB},
    {"areaClipLT", &AvDeviceInfo::getAreaClipLT, &AvDeviceInfo::setAreaClipLT},
    {"areaClipRT", &AvDeviceInfo::getAreaClipRT, &AvDeviceInfo::setAreaClipRT},
    {"areaClipRB", &AvDeviceInfo::getAreaClipRB, &AvDeviceInfo::setAreaClipRB},
};

QDebug info()
{
    return qInfo().noquote();
}

QDebug warning()
{
    return qWarning().noquote();
}

// Every property of the record but objectName.
template <typename Visit>
void forEachProperty(Visit visit)
{
    // The count includes inherited QObject properties; objectName is the one skipped, so it is
    // neither read from nor written to the file.
    const QMetaObject &meta = AvDeviceInfo::staticMetaObject;
    for (int i = 0; i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (qstrcmp(property.name(), "objectName") != 0)
            visit(property);
    }
}

// The settings that the restore and the save copy, in this order, each
// signalled only when it changes.
void copyStoredFields(const AvDeviceInfo &from, AvDeviceInfo &to)
{
    // The deviceKey is copied too; both callers pair records of the same key, so this never
    // re-keys an entry. Copying stored into live fires the live record's watched signals and so
    // schedules a save. Copying live into a stored copy is silent, because stored copies block
    // their signals.
    to.setDeviceKey(from.getDeviceKey());
    to.setResolution(from.getResolution());
    to.setFps(from.getFps());
    to.setBitrate(from.getBitrate());
    to.setRistBufferMs(from.getRistBufferMs());
    to.setRotation(from.getRotation());
    to.setVFlip(from.getVFlip());
    to.setHFlip(from.getHFlip());
    to.setSoftZoom(from.getSoftZoom());
    to.setLensSelect(from.getLensSelect());
    to.setAreaClipLT(from.getAreaClipLT());
    to.setAreaClipLB(from.getAreaClipLB());
    to.setAreaClipRT(from.getAreaClipRT());
    to.setAreaClipRB(from.getAreaClipRB());
    to.setAreaClip(from.getAreaClip());
    to.setUserVisible(from.getUserVisible());
    to.setPreviewX(from.getPreviewX());
    to.setPreviewY(from.getPreviewY());
    to.setPreviewZ(from.getPreviewZ());
    to.setPreviewWidth(from.getPreviewWidth());
}

// The nineteen settings whose change asks for a save.
void watchStoredFields(AvDeviceInfo *live, PreviewVM *viewModel)
{
    // Qt::UniqueConnection lets updateAvDeviceInfo rebind the same live record any number of times
    // while each change still asks for a save only once. deviceKey, isConnected and the other
    // runtime flags are not watched.
    const auto watch = [&](auto signal) {
        QObject::connect(live, signal, viewModel, &PreviewVM::onAvDeviceInfoChanged, Qt::UniqueConnection);
    };
    watch(&AvDeviceInfo::resolutionChanged);
    watch(&AvDeviceInfo::fpsChanged);
    watch(&AvDeviceInfo::bitrateChanged);
    watch(&AvDeviceInfo::ristBufferMsChanged);
    watch(&AvDeviceInfo::rotationChanged);
    watch(&AvDeviceInfo::vFlipChanged);
    watch(&AvDeviceInfo::hFlipChanged);
    watch(&AvDeviceInfo::softZoomChanged);
    watch(&AvDeviceInfo::lensSelectChanged);
    watch(&AvDeviceInfo::areaClipChanged);
    watch(&AvDeviceInfo::areaClipLTChanged);
    watch(&AvDeviceInfo::areaClipLBChanged);
    watch(&AvDeviceInfo::areaClipRTChanged);
    watch(&AvDeviceInfo::areaClipRBChanged);
    watch(&AvDeviceInfo::userVisibleChanged);
    watch(&AvDeviceInfo::previewXChanged);
    watch(&AvDeviceInfo::previewYChanged);
    watch(&AvDeviceInfo::previewZChanged);
    watch(&AvDeviceInfo::previewWidthChanged);
}

// A stored copy names no camera: its own reactions, which hand a camera's
// settings to the media engine, stay silent.
std::shared_ptr<AvDeviceInfo> storedCopy()
{
    // Every setter on this copy stays silent, whether it is called from the file reader, writeJson
    // or updateAvDeviceList.
    auto entry = std::make_shared<AvDeviceInfo>();
    entry->blockSignals(true);
    return entry;
}

// A stored copy from one element of the file.
std::shared_ptr<AvDeviceInfo> entryFromJson(const QJsonObject &object)
{
    // Properties missing from the element keep their defaults. Resolution and corners are then
    // always set from their number pairs, and a missing number reads as 0. An element without
    // resolution_w/_h therefore has a 0x0 format, and updateAvDeviceInfo passes over it. A
    // non-object element becomes an empty object: an entry with an empty key and no format.
    auto entry = storedCopy();
    forEachProperty([&](const QMetaProperty &property) {
        const auto found = object.constFind(QLatin1String(property.name()));
        if (found == object.constEnd())
            return;
        // A value of another kind, or a null, leaves the default.
        QVariant value = found->toVariant();
        if (!value.isValid() || value.isNull() || !value.convert(property.metaType()))
            return;
        property.write(entry.get(), value);
    });
    entry->setResolution(QSize(object.value(QStringLiteral("resolution_w")).toInt(),
                               object.value(QStringLiteral("resolution_h")).toInt()));
    for (const Corner &corner : kCorners) {
        const QString name = QLatin1String(corner.name);
        ((*entry).*corner.set)(QPointF(object.value(name + QStringLiteral("_x")).toDouble(),
                                       object.value(name + QStringLiteral("_y")).toDouble()));
    }
    return entry;
}

QJsonObject entryToJson(const AvDeviceInfo &entry)
{
    QJsonObject object;
    // Every property is first written as fromVariant gives it, then the runtime keys and the raw
    // resolution are dropped. For example, 1920x1080 with areaClipLT at (0.1, 0.2) is written as
    // resolution_w 1920, resolution_h 1080, areaClipLT null, areaClipLT_x 0.1 and areaClipLT_y
    // 0.2.
    forEachProperty([&](const QMetaProperty &property) {
        object.insert(QLatin1String(property.name()), QJsonValue::fromVariant(property.read(&entry)));
    });
    for (const QString &key : kUnstoredKeys)
        object.remove(key);
    // Points have no JSON form of their own.
    for (const Corner &corner : kCorners)
        object.insert(QLatin1String(corner.name), QJsonValue::Null);
    object.insert(QStringLiteral("resolution_w"), entry.getResolution().width());
    object.insert(QStringLiteral("resolution_h"), entry.getResolution().height());
    for (const Corner &corner : kCorners) {
        const QString name = QLatin1String(corner.name);
        const QPointF point = (entry.*corner.get)();
        object.insert(name + QStringLiteral("_x"), point.x());
        object.insert(name + QStringLiteral("_y"), point.y());
    }
    return object;
}

// Zero or negative sides are no capture format: such an entry was never
// filled from a camera, or holds a camera that went away.
bool hasCaptureFormat(const AvDeviceInfo &entry)
{
    return entry.getResolution().width() > 0 && entry.getResolution().height() > 0;
}

// Soft zooms that differ by more than one part in 100000.
bool zoomDiffers(float a, float b)
{
    // The tolerance is relative to the smaller magnitude. 1.0 against 1.00002 gives 2 > 1, so they
    // differ. 1.0 against 1.000005 gives 0.5, so they match. When either value is 0, any nonzero
    // difference counts, and two zeros match.
    return std::fabs(double(a) - double(b)) * 100000.0 > std::min(std::fabs(double(a)), std::fabs(double(b)));
}

} // namespace

// A missing or unreadable file, or one that is not a JSON object, keeps whatever stored copies are
// already in memory; nothing is cleared.
void PreviewVM::readJson()
{
    QFile file(jsonFilePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        warning() << "Coundn't open json file." << jsonFilePath_;
    } else {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (!document.isObject())
            warning() << "doc is not a json file." << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
        else
            Value2Json(document.object());
    }
    info() << "read json finish.";
}

// The old list is cleared only once the array is known to be there, so reading the same object
// twice does not duplicate entries. Duplicate keys in the file stay as separate entries;
// updateAvDeviceInfo uses the first of them that has a format.
void PreviewVM::Value2Json(const QJsonObject &object)
{
    const QJsonValue list = object.value(kListKey);
    if (!list.isArray())
        return;
    info() << "clear before read json file";
    jsonAvDeviceInfoList_.clear();
    for (const QJsonValue &element : list.toArray())
        jsonAvDeviceInfoList_.append(entryFromJson(element.toObject()));
}

// Entries are written in list order, including those whose camera is absent and whose copies
// writeJson left untouched.
QJsonObject PreviewVM::Value2Json() const
{
    QJsonArray list;
    for (const std::shared_ptr<AvDeviceInfo> &entry : jsonAvDeviceInfoList_) {
        info() << QStringLiteral("It:%1").arg(entry->toString());
        list.append(entryToJson(*entry));
    }
    return QJsonObject{{kListKey, list}};
}

// An entry with no live record, or whose live record has no format, is written with its old
// values. That way a camera that went away keeps its settings in the file.
void PreviewVM::writeJson()
{
    AvDeviceManager *manager = AvDeviceManager::getInstance();
    for (const std::shared_ptr<AvDeviceInfo> &entry : std::as_const(jsonAvDeviceInfoList_)) {
        const std::shared_ptr<AvDeviceInfo> live = manager->getAvDeviceInfoByDeviceKey(entry->getDeviceKey());
        if (!live) {
            warning() << QStringLiteral("Can not find key:%1").arg(entry->getDeviceKey());
            continue;
        }
        // A live record without a format belongs to a camera that went away
        // (or is not open yet): the stored settings are the ones to keep.
        if (!hasCaptureFormat(*live))
            continue;
        info() << QStringLiteral("Info:%1").arg(live->toString());
        info() << QStringLiteral("It:%1").arg(entry->toString());
        copyStoredFields(*live, *entry);
    }
    // A damaged file is kept aside as "Preview.json.bad" before it is
    // replaced.
    if (!FileStoreManager::setAsideUnreadableJsonFile(jsonFilePath_)) {
        warning() << "Coundn't open json file." << jsonFilePath_;
        return;
    }
    info() << "write to json file.";
    if (!FileStoreManager::writeJsonDocumentToFile(jsonFilePath_, QJsonDocument(Value2Json())))
        warning() << "Coundn't open json file." << jsonFilePath_;
}

// Reached from any of the nineteen watched setters of a bound live record, and also from the
// restore in updateAvDeviceInfo; the write itself goes through saveDebouncer_.
void PreviewVM::onAvDeviceInfoChanged()
{
    saveDebouncer_->trigger();
}

// Camera presence is judged by device key against the registry's connected devices. Stored copies
// are never removed here; that is done by forgetStoredSettings.
void PreviewVM::updateAvDeviceList()
{
    const QList<VideoDeviceInfo> registered = VideoDeviceManage::getInstance()->getConnectedVideoDevices();
    QSet<QString> registeredKeys;
    for (const VideoDeviceInfo &device : registered)
        registeredKeys.insert(device.getDeviceKey());
    QSet<QString> storedKeys;
    for (const std::shared_ptr<AvDeviceInfo> &entry : std::as_const(jsonAvDeviceInfoList_))
        storedKeys.insert(entry->getDeviceKey());

    bool changed = false;
    AvDeviceManager *manager = AvDeviceManager::getInstance();
    // The entry of a camera that is not there now stays: its settings come
    // back when it does. Only its live record is reset, once.
    for (const std::shared_ptr<AvDeviceInfo> &entry : std::as_const(jsonAvDeviceInfoList_)) {
        const QString key = entry->getDeviceKey();
        if (registeredKeys.contains(key))
            continue;
        const std::shared_ptr<AvDeviceInfo> live = manager->getAvDeviceInfoByDeviceKey(key);
        // The live values must reach the file before the reset below: once the record is 0x0,
        // writeJson skips it. The reset to 0x0 also makes this branch run once per absence. If the
        // record is watched, the two setters schedule a save, which then leaves this entry as
        // stored.
        if (live && hasCaptureFormat(*live)) {
            // Changes still waiting for the save's pause reach the file
            // while the record holds them.
            saveDebouncer_->flush();
            info() << QStringLiteral("Device removed, resetting AvDeviceInfo. deviceKey:%1").arg(key);
            live->setResolution(QSize(0, 0));
            live->setFps(0.0f);
        }
    }
    for (const VideoDeviceInfo &device : registered) {
        const QString key = device.getDeviceKey();
        if (storedKeys.contains(key))
            continue;
        // The new entry holds only the key and a 0x0 format, so updateAvDeviceInfo will treat the
        // camera as new and give it its default resolution. Adding the key to storedKeys keeps a
        // key the registry lists twice from getting two entries.
        auto entry = storedCopy();
        entry->setDeviceKey(key);
        jsonAvDeviceInfoList_.append(entry);
        storedKeys.insert(key);
        changed = true;
    }
    // Only added entries count as a change; the reset above schedules its own save through the
    // record's signals.
    if (changed)
        saveDebouncer_->trigger();
}

void PreviewVM::forgetStoredSettings(const QString &deviceKey)
{
    // Every entry with the key is removed, duplicates included; the file is saved only when
    // something was removed.
    const qsizetype removed = jsonAvDeviceInfoList_.removeIf(
        [&](const std::shared_ptr<AvDeviceInfo> &entry) { return entry->getDeviceKey() == deviceKey; });
    if (removed > 0)
        saveDebouncer_->trigger();
}

void PreviewVM::updateAvDeviceInfo(unsigned int camIndex)
{
    // Pending live changes reach the stored copies before anything is
    // restored from them.
    saveDebouncer_->flush();
    PreviewItem *item = getPreviewItemByCameraIndex(camIndex);
    if (!item)
        return;
    const std::shared_ptr<AvDeviceInfo> live = AvDeviceManager::getInstance()->getAvDeviceInfoByDeviceKey(item->getDeviceKey());
    if (!live) {
        info() << "switch to default";
        item->setAvDeviceInfo(nullptr);
        return;
    }
    info() << "switch to AvDevMgr";
    watchStoredFields(live.get(), this);
    item->setAvDeviceInfo(live);

    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    // A camera the registry does not know leaves isConnected as it was.
    if (const std::optional<VideoDeviceInfo> device = registry->getVideoDeviceByKey(live->getDeviceKey()))
        live->setIsConnected(device->getConnectedSta() == ConnectedSta::Connected);

    std::shared_ptr<AvDeviceInfo> stored;
    // The loop goes on past the first match only so that every entry with the key is logged.
    // Entries of the key without a format are never restored.
    for (const std::shared_ptr<AvDeviceInfo> &entry : std::as_const(jsonAvDeviceInfoList_)) {
        if (entry->getDeviceKey() != live->getDeviceKey())
            continue;
        info() << QStringLiteral("jsonIt:%1").arg(entry->toString());
        if (!stored && hasCaptureFormat(*entry))
            stored = entry;
    }
    if (!stored) {
        info() << QStringLiteral("New device, applying default resolution. deviceKey:%1").arg(live->getDeviceKey());
        applyDefaultResolution(item, *live);
        return;
    }

    // These lines only log when the restore is about to change orientation, lens or zoom; the
    // restore runs either way.
    if (stored->getRotation() != live->getRotation() || stored->getVFlip() != live->getVFlip() ||
        stored->getHFlip() != live->getHFlip() || stored->getLensSelect() != live->getLensSelect() ||
        zoomDiffers(stored->getSoftZoom(), live->getSoftZoom())) {
        qWarning() << "[ZOOM-TRACE] updateAvDeviceInfo: about to overwrite live AvDeviceInfo with stale "
                      "jsonAvDeviceInfoList_ snapshot"
                   << "deviceKey:" << live->getDeviceKey() << "before(live): rotation=" << live->getRotation()
                   << "vFlip=" << live->getVFlip() << "hFlip=" << live->getHFlip()
                   << "softZoom=" << live->getSoftZoom() << "lensSelect=" << live->getLensSelect()
                   << "after(json): rotation=" << stored->getRotation() << "vFlip=" << stored->getVFlip()
                   << "hFlip=" << stored->getHFlip() << "softZoom=" << stored->getSoftZoom()
                   << "lensSelect=" << stored->getLensSelect();
    }
    copyStoredFields(*stored, *live);
    info() << QStringLiteral("store Info:%1").arg(live->toString());

    const QSize resolution = live->getResolution();
    const QString storedName = resolutionNameFromSize({resolution.width(), resolution.height()});
    const QString selectedName = item->getResolutionList()->select()->name();
    info() << "[RES-TRACE] updateAvDeviceInfo: applying JSON config"
           << "jsonRes:" << QStringLiteral("%1x%2").arg(stored->getResolution().width()).arg(stored->getResolution().height())
           << "curSelect:" << selectedName << "willChange:" << (storedName != selectedName)
           << "deviceKey:" << live->getDeviceKey();
    item->getResolutionList()->setComboxItemByName(storedName);
    // The rate is matched by its text: 30 becomes "30" and 29.97 becomes "29.97", up to six
    // significant digits.
    item->getFpsList()->setComboxItemByName(QString::number(live->getFps(), 'g', 6));
    item->getTransportBufferList()->setComboxItemByIndex(
        PreviewItem::transportBufferIndexForMs(stored->getRistBufferMs()));
    info() << QStringLiteral("now res:%1 fps:%2 transportBuffer:%3 ")
                  .arg(item->getResolutionList()->select()->name(), item->getFpsList()->select()->name(),
                       item->getTransportBufferList()->select()->name());

    // This may cap a network camera's format, so the size compared below is read again afterwards
    // rather than taken from the stored copy.
    checkCameraResFps(camIndex);

    const AvInputParams params = live->toInputParams();
    UIToAVConverter::getInstance()->setInputParams(camIndex, params);
    // For example, a record of 1920x1080 whose input params come back as 1080x1920 makes the media
    // side reopen the capture.
    const QSize current = live->getResolution();
    if (params.width != current.width() || params.height != current.height()) {
        // A portrait-capable camera set to portrait opens with its sides
        // swapped: the capture is reopened with that size.
        info() << "[updateAvDeviceInfo] direction-swapped input params, verify reopen,"
               << "camIndex:" << camIndex << "desired:" << QStringLiteral("%1x%2").arg(params.width).arg(params.height)
               << "stored:" << QStringLiteral("%1x%2").arg(current.width()).arg(current.height());
        emit VXGlobalSignalSlot::getInstance()->avInputParamsChanged(camIndex);
    }
}

// Called only when no stored copy of the camera has a format. Every setter on live here schedules
// a save, and that save fills the new stored copy with these defaults.
void PreviewVM::applyDefaultResolution(PreviewItem *item, AvDeviceInfo &live)
{
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(item->getDeviceKey());
    const QList<PushPullParam> offered = device ? device->getPullParams() : QList<PushPullParam>();
    // The configured default for the device type wins over the highest offered format; the tile is
    // reset to the same size and rate that the record gets.
    if (!offered.isEmpty()) {
        PushPullParam chosen;
        if (const std::optional<PushPullParam> configured = PreviewItem::configuredDefaultOf(offered, device->getDeviceType())) {
            chosen = *configured;
            info() << QStringLiteral("New device using configured default resolution: %1").arg(chosen.toString());
        } else {
            chosen = PreviewItem::highestOf(offered);
            info() << QStringLiteral("New device using highest resolution: %1").arg(chosen.toString());
        }
        const std::pair<int, int> size = resolutionPairFromName(chosen.name);
        item->reInit(size, chosen.fps);
        live.setResolution(QSize(size.first, size.second));
        live.setFps(float(chosen.fps));
    } else {
        // Without a registered device or offered formats, the tile's current selection is used. A
        // rate name that is not a number reads as 0 and is skipped.
        live.setResolution(resolutionSizeFromName(item->getResolutionList()->select()->name()));
        // A tile without a chosen rate keeps the record's rate: a capture
        // cannot open at none.
        const float fps = item->getFpsList()->select()->name().toFloat();
        if (fps > 0.0f)
            live.setFps(fps);
    }
    // Bitrate and transport buffer always come from the tile's current selections, in both
    // branches.
    live.setBitrate(float(item->selectedBitrate()));
    live.setRistBufferMs(PreviewItem::ristBufferMsForIndex(item->getTransportBufferList()->select()->index()));
}
