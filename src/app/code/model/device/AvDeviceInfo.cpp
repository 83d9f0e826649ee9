/*
 * A Qt property record for one capture source. Each setter goes through assignAndNotify. The
 * default constructor wires the record's own change signals to reactions that push capture
 * parameters to UIToAVConverter, forward some changes to the global signal hub and emit update.
 * Copying takes only a subset of values, through the setters. toInputParams turns resolution,
 * rate, bitrate and buffer into AvInputParams, swapping width and height where the
 * camera-direction capability applies. The zoom reaction recomputes the virtual PTZ window, whose
 * setters lead to the PTZ reaction.
 */
#include "AvDeviceInfo.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/ChangeNotify.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"

#include <utility>

AvDeviceInfo::AvDeviceInfo()
{
    // isNetDevice stays derived from the camera index: each new index is classified again by
    // NetDeviceManager.
    connect(this, &AvDeviceInfo::cameraIndexChanged, this,
            [this](uint index) { setIsNetDevice(NetDeviceManager::isNetDeviceIndex(index)); });
    connect(this, &AvDeviceInfo::resolutionChanged, this, &AvDeviceInfo::on_resolutionChanged);
    connect(this, &AvDeviceInfo::fpsChanged, this, &AvDeviceInfo::on_fpsChanged);
    connect(this, &AvDeviceInfo::bitrateChanged, this, &AvDeviceInfo::on_bitrateChanged);
    connect(this, &AvDeviceInfo::ristBufferMsChanged, this, &AvDeviceInfo::on_ristBufferMsChanged);
    connect(this, &AvDeviceInfo::softZoomChanged, this, &AvDeviceInfo::on_zoomChanged);
    connect(this, &AvDeviceInfo::rotationChanged, this, &AvDeviceInfo::on_rotationChanged);
    connect(this, &AvDeviceInfo::isOutPutChanged, this, &AvDeviceInfo::on_isOutPutChanged);
    connect(this, &AvDeviceInfo::hFlipChanged, this, &AvDeviceInfo::on_hFlipChanged);
    connect(this, &AvDeviceInfo::vFlipChanged, this, &AvDeviceInfo::on_vFlipChanged);
    connect(this, &AvDeviceInfo::areaClipChanged, this, &AvDeviceInfo::on_areaClipChanged);
    connect(this, &AvDeviceInfo::cameraDirectionChanged, this, &AvDeviceInfo::on_cameraDirectionChanged);
    // All four PTZ fields share one reaction, and on_zoomChanged calls their setters in turn, so
    // one zoom change can reach it up to four times.
    connect(this, &AvDeviceInfo::ptzXChanged, this, &AvDeviceInfo::on_ptzChanged);
    connect(this, &AvDeviceInfo::ptzYChanged, this, &AvDeviceInfo::on_ptzChanged);
    connect(this, &AvDeviceInfo::ptzWChanged, this, &AvDeviceInfo::on_ptzChanged);
    connect(this, &AvDeviceInfo::ptzHChanged, this, &AvDeviceInfo::on_ptzChanged);
}

// The QObject base is default-constructed, so parent and object name are not copied. This
// constructor makes none of the default constructor's connections, so a copy's changes push
// nothing to UIToAVConverter and emit no update.
AvDeviceInfo::AvDeviceInfo(const AvDeviceInfo &other)
    : QObject()
{
    takeValues(other);
}

AvDeviceInfo &AvDeviceInfo::operator=(const AvDeviceInfo &other)
{
    // Assignment keeps this object's connections, so on a default-constructed target the copied
    // values run its reactions.
    if (this != &other)
        takeValues(other);
    return *this;
}

// Not copied: camera indices, connection state, net-device flag, usage flags, privacy, output and
// preview geometry. Order matters on a wired target: softZoom comes before the PTZ fields, so the
// copied window overwrites what on_zoomChanged computes. deviceKey and resolution come before
// cameraDirection, so the direction reaction reads the new key and size.
void AvDeviceInfo::takeValues(const AvDeviceInfo &other)
{
    setDeviceKey(other.getDeviceKey());
    setResolution(other.getResolution());
    setFps(other.getFps());
    setBitrate(other.getBitrate());
    setRistBufferMs(other.getRistBufferMs());
    setRotation(other.getRotation());
    setVFlip(other.getVFlip());
    setHFlip(other.getHFlip());
    setSoftZoom(other.getSoftZoom());
    setLensSelect(other.getLensSelect());
    setAreaClip(other.getAreaClip());
    setAreaClipLT(other.getAreaClipLT());
    setAreaClipLB(other.getAreaClipLB());
    setAreaClipRT(other.getAreaClipRT());
    setAreaClipRB(other.getAreaClipRB());
    setUserVisible(other.getUserVisible());
    setVirtualPtzEnabled(other.getVirtualPtzEnabled());
    setPtzX(other.getPtzX());
    setPtzY(other.getPtzY());
    setPtzW(other.getPtzW());
    setPtzH(other.getPtzH());
    setCameraDirection(other.getCameraDirection());
}

void AvDeviceInfo::setCameraIndex(uint value)
{
    assignAndNotify(this, m_cameraIndex, value, &AvDeviceInfo::cameraIndexChanged);
}

void AvDeviceInfo::setAlternateCamIndex(uint value)
{
    assignAndNotify(this, m_alternateCamIndex, value, &AvDeviceInfo::alternateCamIndexChanged);
}

void AvDeviceInfo::setDeviceKey(const QString &value)
{
    assignAndNotify(this, m_deviceKey, value, &AvDeviceInfo::deviceKeyChanged);
}

void AvDeviceInfo::setIsNetDevice(bool value)
{
    assignAndNotify(this, m_isNetDevice, value, &AvDeviceInfo::isNetDeviceChanged);
}

void AvDeviceInfo::setIsConnected(bool value)
{
    assignAndNotify(this, m_isConnected, value, &AvDeviceInfo::isConnectedChanged);
}

void AvDeviceInfo::setResolution(const QSize &value)
{
    // The reaction pushes parameters under the current m_cameraIndex, so the index should be set
    // before the format.
    assignAndNotify(this, m_resolution, value, &AvDeviceInfo::resolutionChanged);
}

void AvDeviceInfo::setFps(float value)
{
    assignAndNotify(this, m_fps, value, &AvDeviceInfo::fpsChanged);
}

void AvDeviceInfo::setBitrate(float value)
{
    assignAndNotify(this, m_bitrate, value, &AvDeviceInfo::bitrateChanged);
}

void AvDeviceInfo::setRistBufferMs(int value)
{
    assignAndNotify(this, m_ristBufferMs, value, &AvDeviceInfo::ristBufferMsChanged);
}

void AvDeviceInfo::setRotation(int value)
{
    assignAndNotify(this, m_rotation, value, &AvDeviceInfo::rotationChanged);
}

void AvDeviceInfo::setVFlip(bool value)
{
    assignAndNotify(this, m_vFlip, value, &AvDeviceInfo::vFlipChanged);
}

void AvDeviceInfo::setHFlip(bool value)
{
    assignAndNotify(this, m_hFlip, value, &AvDeviceInfo::hFlipChanged);
}

void AvDeviceInfo::setSoftZoom(float value)
{
    assignAndNotify(this, m_softZoom, value, &AvDeviceInfo::softZoomChanged);
}

void AvDeviceInfo::setLensSelect(int value)
{
    assignAndNotify(this, m_lensSelect, value, &AvDeviceInfo::lensSelectChanged);
}

void AvDeviceInfo::setAreaClip(bool value)
{
    assignAndNotify(this, m_areaClip, value, &AvDeviceInfo::areaClipChanged);
}

void AvDeviceInfo::setAreaClipSelecting(bool value)
{
    assignAndNotify(this, m_areaClipSelecting, value, &AvDeviceInfo::areaClipSelectingChanged);
}

void AvDeviceInfo::setAreaClipLT(const QPointF &value)
{
    assignAndNotify(this, m_areaClipLT, value, &AvDeviceInfo::areaClipLTChanged);
}

void AvDeviceInfo::setAreaClipLB(const QPointF &value)
{
    assignAndNotify(this, m_areaClipLB, value, &AvDeviceInfo::areaClipLBChanged);
}

void AvDeviceInfo::setAreaClipRT(const QPointF &value)
{
    assignAndNotify(this, m_areaClipRT, value, &AvDeviceInfo::areaClipRTChanged);
}

void AvDeviceInfo::setAreaClipRB(const QPointF &value)
{
    assignAndNotify(this, m_areaClipRB, value, &AvDeviceInfo::areaClipRBChanged);
}

void AvDeviceInfo::setUserVisible(bool value)
{
    assignAndNotify(this, m_userVisible, value, &AvDeviceInfo::userVisibleChanged);
}

void AvDeviceInfo::setIsUVCUsed(bool value)
{
    assignAndNotify(this, m_isUVCUsed, value, &AvDeviceInfo::isUVCUsedChanged);
}

void AvDeviceInfo::setIsRistUsed(bool value)
{
    assignAndNotify(this, m_isRistUsed, value, &AvDeviceInfo::isRistUsedChanged);
}

void AvDeviceInfo::setIs3rdUsed(bool value)
{
    assignAndNotify(this, m_is3rdUsed, value, &AvDeviceInfo::is3rdUsedChanged);
}

void AvDeviceInfo::setIsStreamStartFailed(bool value)
{
    assignAndNotify(this, m_isStreamStartFailed, value, &AvDeviceInfo::isStreamStartFailedChanged);
}

void AvDeviceInfo::setIsOutPut(bool value)
{
    assignAndNotify(this, m_isOutPut, value, &AvDeviceInfo::isOutPutChanged);
}

void AvDeviceInfo::setIsPrivacy(bool value)
{
    assignAndNotify(this, m_isPrivacy, value, &AvDeviceInfo::isPrivacyChanged);
}

void AvDeviceInfo::setPreviewX(double value)
{
    assignAndNotify(this, m_previewX, value, &AvDeviceInfo::previewXChanged);
}

void AvDeviceInfo::setPreviewY(double value)
{
    assignAndNotify(this, m_previewY, value, &AvDeviceInfo::previewYChanged);
}

void AvDeviceInfo::setPreviewZ(int value)
{
    assignAndNotify(this, m_previewZ, value, &AvDeviceInfo::previewZChanged);
}

void AvDeviceInfo::setPreviewWidth(double value)
{
    assignAndNotify(this, m_previewWidth, value, &AvDeviceInfo::previewWidthChanged);
}

void AvDeviceInfo::setVirtualPtzEnabled(bool value)
{
    assignAndNotify(this, m_virtualPtzEnabled, value, &AvDeviceInfo::virtualPtzEnabledChanged);
}

void AvDeviceInfo::setPtzX(float value)
{
    assignAndNotify(this, m_ptzX, value, &AvDeviceInfo::ptzXChanged);
}

void AvDeviceInfo::setPtzY(float value)
{
    assignAndNotify(this, m_ptzY, value, &AvDeviceInfo::ptzYChanged);
}

void AvDeviceInfo::setPtzW(float value)
{
    assignAndNotify(this, m_ptzW, value, &AvDeviceInfo::ptzWChanged);
}

void AvDeviceInfo::setPtzH(float value)
{
    assignAndNotify(this, m_ptzH, value, &AvDeviceInfo::ptzHChanged);
}

void AvDeviceInfo::setCameraDirection(int value)
{
    assignAndNotify(this, m_cameraDirection, value, &AvDeviceInfo::cameraDirectionChanged);
}

// fps and bitrate are truncated toward zero (29.97 becomes 29). Orientation is conveyed only by
// the swap; isPortrait is left false. Example: 1920x1080 with direction 1 on a capable device
// gives 1080 wide and 1920 high; 1080x1920 or a square size is left as is, since the swap needs
// width greater than height.
AvInputParams AvDeviceInfo::toInputParams() const
{
    AvInputParams params;
    params.width = m_resolution.width();
    params.height = m_resolution.height();
    params.fps = int(m_fps);
    params.bitrate = int(m_bitrate);
    params.ristBufferMs = m_ristBufferMs;
    params.isPortrait = false;
    if (params.width > params.height && isTurnedByCameraDirection())
        std::swap(params.width, params.height);
    return params;
}

bool AvDeviceInfo::isTurnedByCameraDirection() const
{
    // Only direction value 1 can turn the frame.
    if (m_cameraDirection != 1)
        return false;
    // The key starts with the product id, which is the device type; a key
    // that does not gives type 0, which has no capabilities.
    bool ok = false;
    // Example: key "123_x" gives section "123" and type 123; a key with no underscore is read
    // whole, and a non-numeric first part gives type 0.
    const int type = m_deviceKey.section(QLatin1Char('_'), 0, 0).toInt(&ok, 10);
    return DeviceCapabilityConfig::getInstance().hasCapability(DeviceType(ok ? type : 0), CAP_CAMERA_DIRECTION);
}

QString AvDeviceInfo::toString() const
{
    // The leading address tells apart records that share a key in the logs.
    QString text = QString::asprintf("%p", static_cast<const void *>(this));
    text += QStringLiteral(" cameraIndex:%1").arg(m_cameraIndex);
    text += QStringLiteral(" deviceKey:%1").arg(m_deviceKey);
    text += QStringLiteral(" isNetDevice:%1").arg(m_isNetDevice);
    text += QStringLiteral(" isConnected:%1").arg(m_isConnected);
    text += QStringLiteral(" resolution:%1x%2").arg(m_resolution.width()).arg(m_resolution.height());
    text += QStringLiteral(" fps:%1").arg(m_fps);
    text += QStringLiteral(" bitrate:%1").arg(m_bitrate);
    text += QStringLiteral(" ristBufferMs:%1").arg(m_ristBufferMs);
    text += QStringLiteral(" rotation:%1").arg(m_rotation);
    text += QStringLiteral(" vFlip:%1").arg(m_vFlip);
    text += QStringLiteral(" hFlip:%1").arg(m_hFlip);
    text += QStringLiteral(" softZoom:%1").arg(m_softZoom);
    text += QStringLiteral(" lensSelect:%1").arg(m_lensSelect);
    text += QStringLiteral(" cameraDirection:%1").arg(m_cameraDirection);
    text += QStringLiteral(" userVisible:%1").arg(m_userVisible);
    text += QStringLiteral(" isUVCUsed:%1").arg(m_isUVCUsed);
    text += QStringLiteral(" isRistUsed:%1").arg(m_isRistUsed);
    text += QStringLiteral(" is3rdUsed:%1").arg(m_is3rdUsed);
    text += QStringLiteral(" areaClip_:%1").arg(m_areaClip);
    // Corner points are listed only while clipping is on.
    if (m_areaClip) {
        text += QStringLiteral(" areaClipLT:%1x%2").arg(m_areaClipLT.x()).arg(m_areaClipLT.y());
        text += QStringLiteral(" areaClipLB:%1x%2").arg(m_areaClipLB.x()).arg(m_areaClipLB.y());
        text += QStringLiteral(" areaClipRT:%1x%2").arg(m_areaClipRT.x()).arg(m_areaClipRT.y());
        text += QStringLiteral(" areaClipRB:%1x%2").arg(m_areaClipRB.x()).arg(m_areaClipRB.y());
    }
    return text;
}

// --- reactions to the record's own changes -------------------------------------

void AvDeviceInfo::pushInputParams()
{
    // Parameters are filed under the camera index current at the time of the call.
    UIToAVConverter::getInstance()->setInputParams(m_cameraIndex, toInputParams());
}

void AvDeviceInfo::on_resolutionChanged()
{
    pushInputParams();
    emit update();
}

void AvDeviceInfo::on_fpsChanged()
{
    pushInputParams();
    // The rate also goes to the global hub, keyed by device key rather than camera index.
    emit VXGlobalSignalSlot::getInstance()->sigDeviceCaptureFpsChanged(m_deviceKey, m_fps);
    emit update();
}

void AvDeviceInfo::on_bitrateChanged()
{
    pushInputParams();
    emit update();
}

void AvDeviceInfo::on_ristBufferMsChanged()
{
    pushInputParams();
    emit update();
}

void AvDeviceInfo::on_cameraDirectionChanged()
{
    // Without a resolution there are no parameters to turn.
    if (m_resolution.width() > 0 && m_resolution.height() > 0) {
        pushInputParams();
        // Listeners are told explicitly because a direction change can swap width and height with
        // no format change.
        emit VXGlobalSignalSlot::getInstance()->avInputParamsChanged(m_cameraIndex);
    }
    emit update();
}

void AvDeviceInfo::on_zoomChanged()
{
    // The visible rectangle shrinks or grows about its centre and stays
    // inside the picture.
    const float side = m_softZoom > 1.0f ? 1.0f / m_softZoom : 1.0f;
    // Example: softZoom 2 gives side 0.5; from window 0,0,1,1 the centre is 0.5,0.5, so x = y =
    // 0.25. softZoom 4 from window 0.5,0.5,0.5,0.5 (centre 0.75) gives side 0.25 and x = 0.625,
    // inside the 0.75 limit. A zoom of 1 or less gives side 1, and the clamp forces x and y to 0:
    // the full picture.
    float x = m_ptzX + m_ptzW * 0.5f - side * 0.5f;
    float y = m_ptzY + m_ptzH * 0.5f - side * 0.5f;
    const auto clamp = [side](float value) {
        if (value < 0.0f)
            return 0.0f;
        return value > 1.0f - side ? 1.0f - side : value;
    };
    x = clamp(x);
    y = clamp(y);
    // The virtual PTZ flag follows the zoom, so zooming back to 1 or below switches it off along
    // with the full-picture window.
    setVirtualPtzEnabled(m_softZoom > 1.0f);
    setPtzX(x);
    setPtzY(y);
    setPtzW(side);
    setPtzH(side);
    emit update();
}

void AvDeviceInfo::on_rotationChanged()
{
    // Rotation only notifies; it is not part of the input parameters.
    emit update();
}

void AvDeviceInfo::on_isOutPutChanged()
{
    // Output state only notifies; nothing is pushed to the converter.
    emit update();
}

void AvDeviceInfo::on_hFlipChanged() {}

void AvDeviceInfo::on_vFlipChanged() {}

void AvDeviceInfo::on_areaClipChanged()
{
    // Clipping only notifies; the corner points are not part of the input parameters.
    emit update();
}

void AvDeviceInfo::on_ptzChanged()
{
    // Shared by the four PTZ fields; it only emits update, and nothing is pushed to
    // UIToAVConverter.
    emit update();
}
