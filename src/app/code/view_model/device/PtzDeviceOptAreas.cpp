// The image-area half of the device page's option view model: the focus
// and metering modes the user chose (kept as intents until the camera
// confirms them), the area window drawn on the preview, the white-balance
// fine tune, and omni tracking of an object the user framed.
//
// The preview shows the camera's picture rotated, mirrored and digitally
// zoomed; the camera speaks in fractions of its own full, unrotated
// picture. The preview item's AV record says how to map between the two.

#include "PtzDeviceOptSupport.h"
#include "PtzDeviceOptVM.h"

#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "frameworks/qt/tool/MonotonicClock.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

using namespace ptz_opt;

namespace {

// Maps a box the user draws on a preview item into the camera's own frame, and sends it as a focus
// or metering window or as an omni-tracking target. Tracking boxes the camera reports are mapped
// back onto the preview. From preview to camera, the rotation is undone first, then the mirroring,
// and then the box is scaled into the digital-zoom rectangle of the item's AvDeviceInfo; camera to
// preview runs the same steps in reverse order. Omni tracking runs enterOmniSelection, then
// confirmOmniTrackTarget, then onObjectTrackReport until stopOmniTracking, with
// omniTrackingExited_, omniConfirmTimeMs_, omniLastResultTimeMs_ and omniTrackingTimer_ as the
// state shared along that path.
constexpr int kUserAreaMode = 2;
constexpr int kTrackNone = 0;
// Mode values as they arrive in onObjectTrackReport; any value other than these two counts as
// actively tracking.
constexpr int kTrackLost = 3;
constexpr int kDeviceModeTracking = 1;

// Rotation of the preview in degrees; anything but a quarter turn is none.
int quarterTurns(const AvDeviceInfo &view)
{
    switch (view.getRotation()) {
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return 0;
    }
}

// The box turned back by the given quarter turns (clockwise as shown).
PtzDeviceOptVM::NormRect unrotate(int turns, const PtzDeviceOptVM::NormRect &b)
{
    // Each case here is undone by the same quarter count in rotate, so the two are inverses.
    // Example: with one turn, {0.1, 0.2, 0.3, 0.4} becomes {0.2, 0.6, 0.4, 0.3}, and rotate(1)
    // turns that back into {0.1, 0.2, 0.3, 0.4}.
    switch (turns) {
    case 1:
        return {b.y, 1.0 - b.x - b.w, b.h, b.w};
    case 2:
        return {1.0 - b.x - b.w, 1.0 - b.y - b.h, b.w, b.h};
    case 3:
        return {1.0 - b.y - b.h, b.x, b.h, b.w};
    default:
        return b;
    }
}

PtzDeviceOptVM::NormRect rotate(int turns, const PtzDeviceOptVM::NormRect &b)
{
    switch (turns) {
    case 1:
        return {1.0 - b.y - b.h, b.x, b.h, b.w};
    case 2:
        return {1.0 - b.x - b.w, 1.0 - b.y - b.h, b.w, b.h};
    case 3:
        return {b.y, 1.0 - b.x - b.w, b.h, b.w};
    default:
        return b;
    }
}

// Mirroring is its own inverse.
PtzDeviceOptVM::NormRect mirror(const AvDeviceInfo &view, PtzDeviceOptVM::NormRect b)
{
    if (view.getHFlip())
        b.x = 1.0 - b.x - b.w;
    if (view.getVFlip())
        b.y = 1.0 - b.y - b.h;
    return b;
}

// Each fraction is clamped and scaled to a byte by toWindowByte.
SquareInfo windowOf(double nx, double ny, double nw, double nh)
{
    return {PtzDeviceOptVM::toWindowByte(nx), PtzDeviceOptVM::toWindowByte(ny), PtzDeviceOptVM::toWindowByte(nw),
            PtzDeviceOptVM::toWindowByte(nh)};
}

// The stored window of the device (empty key: the controlled one).
std::optional<SquareInfo> storedWindow(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(resolvedKey(deviceKey));
    if (!device)
        return std::nullopt;
    const std::optional<DeviceCtrlConfig> config = device->getDeviceCtrlConfig();
    return config ? config->focusSquare : std::nullopt;
}

} // namespace

// --- geometry ----------------------------------------------------------------

std::uint8_t PtzDeviceOptVM::toWindowByte(double fraction)
{
    // NaN fails both comparisons of std::clamp's contract; treat it as 0.
    const double limited = fraction > 1.0 ? 1.0 : (fraction >= 0.0 ? fraction : 0.0);
    // The product is truncated, not rounded: 0.5 gives 127 rather than 128, and 1.0 gives 255.
    return std::uint8_t(limited * 255.0);
}

PtzDeviceOptVM::NormRect PtzDeviceOptVM::previewToCamera(const AvDeviceInfo &view, const NormRect &box)
{
    // At this point v is a fraction of the zoomed picture; the zoom rectangle, itself in camera
    // fractions, places it. Example: zoom {0.25, 0.25, 0.5, 0.5} turns a full-preview box {0, 0,
    // 1, 1} into {0.25, 0.25, 0.5, 0.5}.
    const NormRect v = mirror(view, unrotate(quarterTurns(view), box));
    const double zx = view.getPtzX();
    const double zy = view.getPtzY();
    const double zw = view.getPtzW();
    const double zh = view.getPtzH();
    return {zw * v.x + zx, zh * v.y + zy, zw * v.w, zh * v.h};
}

PtzDeviceOptVM::NormRect PtzDeviceOptVM::cameraToPreview(const AvDeviceInfo &view, const NormRect &box)
{
    NormRect v = box;
    const double zw = view.getPtzW();
    const double zh = view.getPtzH();
    // The zoom is divided out only when the zoom rectangle has a positive size; otherwise the box
    // stays in camera fractions and only the mirroring and rotation are applied.
    if (zw > 0.0 && zh > 0.0)
        v = {(box.x - view.getPtzX()) / zw, (box.y - view.getPtzY()) / zh, box.w / zw, box.h / zh};
    return rotate(quarterTurns(view), mirror(view, v));
}

const AvDeviceInfo *PtzDeviceOptVM::previewViewAt(int itemIndex, const char *caller) const
{
    const QList<PreviewItem *> items = PreviewVM::getInstance()->getPreviewItemList();
    // An index outside the current preview list gives nullptr, and so does an item that has no AV
    // record.
    if (itemIndex < 0 || itemIndex >= items.size()) {
        qWarning().noquote() << "[PtzDeviceOptVM]" << QStringLiteral("%1: invalid itemIndex:").arg(caller)
                             << itemIndex;
        return nullptr;
    }
    const PreviewItem *item = items.at(itemIndex);
    const AvDeviceInfo *view = item ? item->getAvDeviceInfoObject() : nullptr;
    if (!view)
        qWarning().noquote() << "[PtzDeviceOptVM]"
                             << QStringLiteral("%1: previewItem or avDeviceInfo is null").arg(caller);
    return view;
}

// --- focus and metering ------------------------------------------------------

QVariantMap PtzDeviceOptVM::focusAreaData() const
{
    const QString key = registry()->getControlledDeviceKey();
    // The returned fractions are in the camera's frame, as stored, and are not mapped to any
    // preview. valid is false when there is no controlled device or no stored window.
    const std::optional<SquareInfo> window = key.isEmpty() ? std::nullopt : storedWindow(key);
    if (!window) {
        return {{QStringLiteral("nx"), kDefaultAreaNx}, {QStringLiteral("ny"), kDefaultAreaNy},
                {QStringLiteral("nw"), kDefaultAreaNw}, {QStringLiteral("nh"), kDefaultAreaNh},
                {QStringLiteral("valid"), false}};
    }
    // Example: a stored byte of 127 comes back as about 0.498, so a value sent through
    // toWindowByte does not round-trip exactly.
    const double nx = window->x / 255.0;
    const double ny = window->y / 255.0;
    const double nw = window->w / 255.0;
    const double nh = window->h / 255.0;
    qDebug() << "[PtzDeviceOptVM] focusAreaData: device coords (" << window->x << window->y << window->w
             << window->h << ") -> normalized (" << nx << ny << nw << nh << ")";
    return {{QStringLiteral("nx"), nx},
            {QStringLiteral("ny"), ny},
            {QStringLiteral("nw"), nw},
            {QStringLiteral("nh"), nh},
            {QStringLiteral("valid"), true}};
}

void PtzDeviceOptVM::changeAreaMode(const QString &deviceKey, int mode, int &intent,
                                    void (PtzDeviceOptVM::*changed)(),
                                    void (DeviceControlManage::*send)(const QString &, FocusMode, const SquareInfo &))
{
    // The intent signal fires only on a real change; the command below is sent every time, even
    // when the mode is repeated.
    if (mode != intent) {
        intent = mode;
        emit(this->*changed)();
    }
    if (mode == kUserAreaMode) {
        const std::optional<SquareInfo> window = storedWindow(deviceKey);
        // A window that is all zero counts as none. In that case the mode is sent with an empty
        // window and the key as passed in, not resolved.
        if (window && *window != SquareInfo{}) {
            (facade()->*send)(resolvedKey(deviceKey), FocusMode(kUserAreaMode), *window);
            return;
        }
    }
    (facade()->*send)(deviceKey, FocusMode(std::uint8_t(mode)), SquareInfo{});
}

void PtzDeviceOptVM::changeFocusMode(const QString &deviceKey, int mode)
{
    changeAreaMode(deviceKey, mode, focusModeIntent_, &PtzDeviceOptVM::focusModeIntentChanged,
                   &DeviceControlManage::sendSetFocusMode);
}

void PtzDeviceOptVM::changeMeterMode(const QString &deviceKey, int mode)
{
    changeAreaMode(deviceKey, mode, meterModeIntent_, &PtzDeviceOptVM::meterModeIntentChanged,
                   &DeviceControlManage::sendSetMeterMode);
}

// Unlike setMeteringArea, this always sends the window in user-area focus mode, whatever
// focusModeIntent_ holds.
void PtzDeviceOptVM::setFocusArea(double nx, double ny, double nw, double nh)
{
    const QString key = registry()->getControlledDeviceKey();
    if (key.isEmpty()) {
        qWarning() << "[PtzDeviceOptVM] setFocusArea: no controlled device";
        return;
    }
    const SquareInfo window = windowOf(nx, ny, nw, nh);
    qInfo() << "[PtzDeviceOptVM] setFocusArea: nx=" << nx << "ny=" << ny << "nw=" << nw << "nh=" << nh
            << "-> square x=" << window.x << "y=" << window.y << "w=" << window.w << "h=" << window.h;
    facade()->sendSetFocusMode(key, FocusMode(kUserAreaMode), window);
}

void PtzDeviceOptVM::setMeteringArea(double nx, double ny, double nw, double nh)
{
    const QString key = registry()->getControlledDeviceKey();
    if (key.isEmpty()) {
        qWarning() << "[PtzDeviceOptVM] setMeteringArea: no controlled device";
        return;
    }
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(key);
    if (!device || !device->getDeviceCtrlConfig()) {
        qWarning().noquote() << "[PtzDeviceOptVM] setMeteringArea: device/ctrlConfig not found:" << key;
        return;
    }
    const SquareInfo window = windowOf(nx, ny, nw, nh);
    // The targets are chosen by the intents, not by the modes the camera reports. If neither
    // intent is user-area, nothing is sent.
    const bool focusIsUser = focusModeIntent_ == kUserAreaMode;
    const bool meterIsUser = meterModeIntent_ == kUserAreaMode;
    qInfo() << "[PtzDeviceOptVM] setMeteringArea: focusIsUser=" << focusIsUser << "meterIsUser=" << meterIsUser
            << "square x=" << window.x << "y=" << window.y << "w=" << window.w << "h=" << window.h;
    if (focusIsUser)
        facade()->sendSetFocusMode(key, FocusMode(kUserAreaMode), window);
    if (meterIsUser)
        facade()->sendSetMeterMode(key, FocusMode(kUserAreaMode), window);
}

void PtzDeviceOptVM::setFocusMeteringAreaFromUI(double uiNx, double uiNy, double uiNw, double uiNh, int itemIndex)
{
    const AvDeviceInfo *view = previewViewAt(itemIndex, "setFocusMeteringAreaFromUI");
    if (!view)
        return;
    const NormRect camera = previewToCamera(*view, {uiNx, uiNy, uiNw, uiNh});
    qInfo() << "[PtzDeviceOptVM] setFocusMeteringAreaFromUI: UI coord (" << uiNx << uiNy << uiNw << uiNh
            << ") -> Video coord (" << camera.x << camera.y << camera.w << camera.h << ")"
            << " rotation=" << view->getRotation() << " hFlip=" << view->getHFlip() << " vFlip=" << view->getVFlip()
            << " ptz=[" << view->getPtzX() << view->getPtzY() << view->getPtzW() << view->getPtzH() << "]";
    // Routed through setMeteringArea, so the same camera box can reach focus, metering, both, or
    // neither.
    setMeteringArea(camera.x, camera.y, camera.w, camera.h);
}

void PtzDeviceOptVM::changeWbFineTune(const QString &deviceKey, int uiVal)
{
    const QString key = resolvedKey(deviceKey);
    if (key.isEmpty()) {
        qWarning() << "[PtzDeviceOptVM] changeWbFineTune: no controlled device";
        return;
    }
    qInfo().noquote() << "[PtzDeviceOptVM] changeWbFineTune:" << key << "uiVal:" << uiVal;
    // uiVal is forwarded unchanged; any range checking is left to the facade.
    facade()->sendSetWbFineTune(key, uiVal);
}

// --- omni tracking -----------------------------------------------------------

void PtzDeviceOptVM::setOmniTrackingLostTimeoutMs(int ms)
{
    // Sets the interval of the timer that onObjectTrackReport starts on the first lost report.
    omniTrackingTimer_->setInterval(ms);
}

int PtzDeviceOptVM::omniTrackingLostTimeoutMs() const
{
    return omniTrackingTimer_->interval();
}

void PtzDeviceOptVM::enterOmniSelection()
{
    const QString controlledKey = registry()->getControlledDeviceKey();
    // Only the first preview item of the controlled device that has an AV record is checked. When
    // no such item exists, selection goes ahead.
    for (const PreviewItem *item : PreviewVM::getInstance()->getPreviewItemList()) {
        if (!item || item->getDeviceKey() != controlledKey || !item->getAvDeviceInfoObject())
            continue;
        if (!item->getAvDeviceInfoObject()->getUserVisible()) {
            qInfo() << "[PtzDeviceOptVM] enterOmniSelection rejected: preview closed (userVisible=false)";
            return;
        }
        break;
    }
    // Clearing this lets onObjectTrackReport handle reports again after an earlier stop.
    omniTrackingExited_ = false;
    facade()->sendSetDeviceMode(QString(), DeviceMode(kDeviceModeTracking));
    facade()->sendSetObjectTrackReport(QString(), true);
    setOmniSelectionActive(true);
}

void PtzDeviceOptVM::confirmOmniTrackTarget(double uiNx, double uiNy, double uiNw, double uiNh, int itemIndex)
{
    const AvDeviceInfo *view = previewViewAt(itemIndex, "confirmOmniTrackTarget");
    if (!view)
        return;
    const NormRect camera = previewToCamera(*view, {uiNx, uiNy, uiNw, uiNh});
    qInfo() << "[PtzDeviceOptVM] confirmOmniTrackTarget: UI (" << uiNx << uiNy << uiNw << uiNh << ") -> Video ("
            << camera.x << camera.y << camera.w << camera.h << ")";
    facade()->sendSetObjectTrack(QString(), 1, 0, float(camera.x), float(camera.y), float(camera.w), float(camera.h),
                                 1.0f);
    facade()->sendSetObjectTrackReport(QString(), true);
    // This time opens the guard window in which "no target" reports are ignored while the camera
    // takes the new target.
    omniConfirmTimeMs_ = vx::clock::nowMs();
    setOmniSelectionActive(false);
}

void PtzDeviceOptVM::stopOmniTracking()
{
    omniTrackingTimer_->stop();
    // With this flag set, onObjectTrackReport drops every report until enterOmniSelection clears
    // it again.
    omniTrackingExited_ = true;
    facade()->sendSetObjectTrack(QString(), 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    facade()->sendSetObjectTrackReport(QString(), false);
    setOmniTrackingActive(false);
    setOmniTrackingLost(false);
    setOmniSelectionActive(false);
}

void PtzDeviceOptVM::exitOmniTracking()
{
    // The camera keeps its device mode; the user ended tracking, so no
    // exit is announced.
    stopOmniTracking();
}

void PtzDeviceOptVM::onObjectTrackReport(QString deviceKey, int mode, uchar objId, float x, float y, float w, float h,
                                         float conf)
{
    // Reports from devices other than the controlled one are dropped, and so are all reports after
    // a stop.
    if (!isControlled(deviceKey) || omniTrackingExited_)
        return;
    const qint64 now = vx::clock::nowMs();
    bool endedAfterLoss = false;
    if (mode == kTrackNone) {
        // The camera has not taken the new target yet.
        if (omniConfirmTimeMs_ && now - *omniConfirmTimeMs_ < kOmniConfirmGuardMs)
            return;
        endedAfterLoss = omniTrackingLost_;
    }
    setOmniTrackingActive(mode != kTrackNone);
    setOmniTrackingLost(mode == kTrackLost);
    if (mode == kTrackLost) {
        // The count runs from the first lost report.
        if (!omniTrackingTimer_->isActive())
            omniTrackingTimer_->start();
    } else {
        omniTrackingTimer_->stop();
    }
    if (endedAfterLoss)
        emit sigOmniTrackingExited();
    if (mode == kTrackNone)
        return;
    // Results are throttled. Example: with a 100 ms interval and the last result sent at 1000, a
    // report at 1050 is dropped and one at 1100 is emitted. The state flags above are still
    // updated for the dropped report.
    if (omniLastResultTimeMs_ && now - *omniLastResultTimeMs_ < kOmniResultIntervalMs)
        return;
    omniLastResultTimeMs_ = now;

    const QList<PreviewItem *> items = PreviewVM::getInstance()->getPreviewItemList();
    // The box is mapped with the view of the first preview item in the list.
    const AvDeviceInfo *view = items.isEmpty() || !items.first() ? nullptr : items.first()->getAvDeviceInfoObject();
    if (!view)
        return;
    const NormRect box = cameraToPreview(*view, {x, y, w, h});
    emit sigOmniTrackingResult(box.x, box.y, box.w, box.h, objId, conf);
}
