#pragma once

// The AV side's record of one camera: which capture index and device it is,
// how it is captured, how its picture is transformed, clipped and placed,
// and its usage and state flags. The AV device manager keeps one per camera
// index, shared with the preview tiles; QML binds to its properties.
//
// A default-constructed record keeps itself consistent: its own change
// signals hand the capture parameters to the UI-to-AV converter, recompute
// the virtual pan-tilt rectangle when the soft zoom changes, derive the
// network flag from the camera index, and emit `update`, on which the AV
// side applies the changes. A copy is a value snapshot: it carries the 22
// value properties and none of that wiring.

#include "app/code/model/UIToAVConverter.h"

#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>

class AvDeviceInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(uint cameraIndex READ getCameraIndex WRITE setCameraIndex NOTIFY cameraIndexChanged)
    Q_PROPERTY(uint alternateCamIndex READ getAlternateCamIndex WRITE setAlternateCamIndex NOTIFY alternateCamIndexChanged)
    Q_PROPERTY(QString deviceKey READ getDeviceKey WRITE setDeviceKey NOTIFY deviceKeyChanged)
    Q_PROPERTY(bool isNetDevice READ getIsNetDevice WRITE setIsNetDevice NOTIFY isNetDeviceChanged)
    Q_PROPERTY(bool isConnected READ getIsConnected WRITE setIsConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QSize resolution READ getResolution WRITE setResolution NOTIFY resolutionChanged)
    Q_PROPERTY(float fps READ getFps WRITE setFps NOTIFY fpsChanged)
    Q_PROPERTY(float bitrate READ getBitrate WRITE setBitrate NOTIFY bitrateChanged)
    Q_PROPERTY(int ristBufferMs READ getRistBufferMs WRITE setRistBufferMs NOTIFY ristBufferMsChanged)
    Q_PROPERTY(int rotation READ getRotation WRITE setRotation NOTIFY rotationChanged)
    Q_PROPERTY(bool vFlip READ getVFlip WRITE setVFlip NOTIFY vFlipChanged)
    Q_PROPERTY(bool hFlip READ getHFlip WRITE setHFlip NOTIFY hFlipChanged)
    Q_PROPERTY(float softZoom READ getSoftZoom WRITE setSoftZoom NOTIFY softZoomChanged)
    Q_PROPERTY(int lensSelect READ getLensSelect WRITE setLensSelect NOTIFY lensSelectChanged)
    Q_PROPERTY(bool areaClip READ getAreaClip WRITE setAreaClip NOTIFY areaClipChanged)
    Q_PROPERTY(bool areaClipSelecting READ getAreaClipSelecting WRITE setAreaClipSelecting NOTIFY areaClipSelectingChanged)
    Q_PROPERTY(QPointF areaClipLT READ getAreaClipLT WRITE setAreaClipLT NOTIFY areaClipLTChanged)
    Q_PROPERTY(QPointF areaClipLB READ getAreaClipLB WRITE setAreaClipLB NOTIFY areaClipLBChanged)
    Q_PROPERTY(QPointF areaClipRT READ getAreaClipRT WRITE setAreaClipRT NOTIFY areaClipRTChanged)
    Q_PROPERTY(QPointF areaClipRB READ getAreaClipRB WRITE setAreaClipRB NOTIFY areaClipRBChanged)
    Q_PROPERTY(bool userVisible READ getUserVisible WRITE setUserVisible NOTIFY userVisibleChanged)
    Q_PROPERTY(bool isUVCUsed READ getIsUVCUsed WRITE setIsUVCUsed NOTIFY isUVCUsedChanged)
    Q_PROPERTY(bool isRistUsed READ getIsRistUsed WRITE setIsRistUsed NOTIFY isRistUsedChanged)
    Q_PROPERTY(bool is3rdUsed READ getIs3rdUsed WRITE setIs3rdUsed NOTIFY is3rdUsedChanged)
    Q_PROPERTY(bool isStreamStartFailed READ getIsStreamStartFailed WRITE setIsStreamStartFailed NOTIFY isStreamStartFailedChanged)
    Q_PROPERTY(bool isOutPut READ getIsOutPut WRITE setIsOutPut NOTIFY isOutPutChanged)
    Q_PROPERTY(bool isPrivacy READ getIsPrivacy WRITE setIsPrivacy NOTIFY isPrivacyChanged)
    Q_PROPERTY(double previewX READ getPreviewX WRITE setPreviewX NOTIFY previewXChanged)
    Q_PROPERTY(double previewY READ getPreviewY WRITE setPreviewY NOTIFY previewYChanged)
    Q_PROPERTY(int previewZ READ getPreviewZ WRITE setPreviewZ NOTIFY previewZChanged)
    Q_PROPERTY(double previewWidth READ getPreviewWidth WRITE setPreviewWidth NOTIFY previewWidthChanged)
    Q_PROPERTY(bool virtualPtzEnabled READ getVirtualPtzEnabled WRITE setVirtualPtzEnabled NOTIFY virtualPtzEnabledChanged)
    Q_PROPERTY(float ptzX READ getPtzX WRITE setPtzX NOTIFY ptzXChanged)
    Q_PROPERTY(float ptzY READ getPtzY WRITE setPtzY NOTIFY ptzYChanged)
    Q_PROPERTY(float ptzW READ getPtzW WRITE setPtzW NOTIFY ptzWChanged)
    Q_PROPERTY(float ptzH READ getPtzH WRITE setPtzH NOTIFY ptzHChanged)
    Q_PROPERTY(int cameraDirection READ getCameraDirection WRITE setCameraDirection NOTIFY cameraDirectionChanged)

public:
    AvDeviceInfo();
    // Defaults, then the value properties of the other; not wired.
    AvDeviceInfo(const AvDeviceInfo &other);
    // Takes the value properties only, in declaration order, each signalled
    // when it changes; indexes, state, usage and placement stay.
    AvDeviceInfo &operator=(const AvDeviceInfo &other);

    uint getCameraIndex() const { return m_cameraIndex; }
    uint getAlternateCamIndex() const { return m_alternateCamIndex; }
    QString getDeviceKey() const { return m_deviceKey; }
    bool getIsNetDevice() const { return m_isNetDevice; }
    bool getIsConnected() const { return m_isConnected; }
    QSize getResolution() const { return m_resolution; }
    float getFps() const { return m_fps; }
    float getBitrate() const { return m_bitrate; }
    int getRistBufferMs() const { return m_ristBufferMs; }
    int getRotation() const { return m_rotation; }
    bool getVFlip() const { return m_vFlip; }
    bool getHFlip() const { return m_hFlip; }
    float getSoftZoom() const { return m_softZoom; }
    int getLensSelect() const { return m_lensSelect; }
    bool getAreaClip() const { return m_areaClip; }
    bool getAreaClipSelecting() const { return m_areaClipSelecting; }
    QPointF getAreaClipLT() const { return m_areaClipLT; }
    QPointF getAreaClipLB() const { return m_areaClipLB; }
    QPointF getAreaClipRT() const { return m_areaClipRT; }
    QPointF getAreaClipRB() const { return m_areaClipRB; }
    bool getUserVisible() const { return m_userVisible; }
    bool getIsUVCUsed() const { return m_isUVCUsed; }
    bool getIsRistUsed() const { return m_isRistUsed; }
    bool getIs3rdUsed() const { return m_is3rdUsed; }
    bool getIsStreamStartFailed() const { return m_isStreamStartFailed; }
    bool getIsOutPut() const { return m_isOutPut; }
    bool getIsPrivacy() const { return m_isPrivacy; }
    double getPreviewX() const { return m_previewX; }
    double getPreviewY() const { return m_previewY; }
    int getPreviewZ() const { return m_previewZ; }
    double getPreviewWidth() const { return m_previewWidth; }
    bool getVirtualPtzEnabled() const { return m_virtualPtzEnabled; }
    float getPtzX() const { return m_ptzX; }
    float getPtzY() const { return m_ptzY; }
    float getPtzW() const { return m_ptzW; }
    float getPtzH() const { return m_ptzH; }
    int getCameraDirection() const { return m_cameraDirection; }

    // Each stores and signals only a different value; floats and doubles
    // compare exactly (a NaN always counts as a change), the clip corners
    // fuzzily.
    void setCameraIndex(uint value);
    void setAlternateCamIndex(uint value);
    void setDeviceKey(const QString &value);
    void setIsNetDevice(bool value);
    void setIsConnected(bool value);
    void setResolution(const QSize &value);
    void setFps(float value);
    void setBitrate(float value);
    void setRistBufferMs(int value);
    void setRotation(int value);
    void setVFlip(bool value);
    void setHFlip(bool value);
    void setSoftZoom(float value);
    void setLensSelect(int value);
    void setAreaClip(bool value);
    void setAreaClipSelecting(bool value);
    void setAreaClipLT(const QPointF &value);
    void setAreaClipLB(const QPointF &value);
    void setAreaClipRT(const QPointF &value);
    void setAreaClipRB(const QPointF &value);
    void setUserVisible(bool value);
    void setIsUVCUsed(bool value);
    void setIsRistUsed(bool value);
    void setIs3rdUsed(bool value);
    void setIsStreamStartFailed(bool value);
    void setIsOutPut(bool value);
    void setIsPrivacy(bool value);
    void setPreviewX(double value);
    void setPreviewY(double value);
    void setPreviewZ(int value);
    void setPreviewWidth(double value);
    void setVirtualPtzEnabled(bool value);
    void setPtzX(float value);
    void setPtzY(float value);
    void setPtzW(float value);
    void setPtzH(float value);
    void setCameraDirection(int value);

    // The camera's input parameters; a portrait direction swaps a landscape
    // size for a device type that supports the direction setting.
    AvInputParams toInputParams() const;
    // Whether the camera is set to its turned direction and its type can
    // turn, so that a landscape input is opened as portrait.
    bool isTurnedByCameraDirection() const;
    QString toString() const;

signals:
    void cameraIndexChanged(uint value);
    void alternateCamIndexChanged(uint value);
    void deviceKeyChanged(QString value);
    void isNetDeviceChanged(bool value);
    void isConnectedChanged(bool value);
    void resolutionChanged(QSize value);
    void fpsChanged(float value);
    void bitrateChanged(float value);
    void ristBufferMsChanged(int value);
    void rotationChanged(int value);
    void vFlipChanged(bool value);
    void hFlipChanged(bool value);
    void softZoomChanged(float value);
    void lensSelectChanged(int value);
    void areaClipChanged(bool value);
    void areaClipSelectingChanged(bool value);
    void areaClipLTChanged(QPointF value);
    void areaClipLBChanged(QPointF value);
    void areaClipRTChanged(QPointF value);
    void areaClipRBChanged(QPointF value);
    void userVisibleChanged(bool value);
    void isUVCUsedChanged(bool value);
    void isRistUsedChanged(bool value);
    void is3rdUsedChanged(bool value);
    void isStreamStartFailedChanged(bool value);
    void isOutPutChanged(bool value);
    void isPrivacyChanged(bool value);
    void previewXChanged(double value);
    void previewYChanged(double value);
    void previewZChanged(int value);
    void previewWidthChanged(double value);
    void virtualPtzEnabledChanged(bool value);
    void ptzXChanged(float value);
    void ptzYChanged(float value);
    void ptzWChanged(float value);
    void ptzHChanged(float value);
    void cameraDirectionChanged(int value);
    void update();

private slots:
    void on_resolutionChanged();
    void on_fpsChanged();
    void on_bitrateChanged();
    void on_ristBufferMsChanged();
    void on_zoomChanged();
    void on_rotationChanged();
    void on_isOutPutChanged();
    void on_hFlipChanged();
    void on_vFlipChanged();
    void on_areaClipChanged();
    void on_ptzChanged();
    void on_cameraDirectionChanged();

private:
    // The 22 value properties, in declaration order, through their setters.
    void takeValues(const AvDeviceInfo &other);
    void pushInputParams();

    uint m_cameraIndex{0};
    uint m_alternateCamIndex{0};
    QString m_deviceKey;
    bool m_isNetDevice{false};
    bool m_isConnected{false};
    QSize m_resolution{-1, -1};
    float m_fps{30.0f};
    float m_bitrate{0.0f};
    int m_ristBufferMs{1000};
    int m_rotation{0};
    bool m_vFlip{false};
    bool m_hFlip{false};
    float m_softZoom{1.0f};
    int m_lensSelect{-1};
    bool m_areaClip{false};
    bool m_areaClipSelecting{false};
    QPointF m_areaClipLT;
    QPointF m_areaClipLB;
    QPointF m_areaClipRT;
    QPointF m_areaClipRB;
    bool m_userVisible{true};
    bool m_isUVCUsed{false};
    bool m_isRistUsed{false};
    bool m_is3rdUsed{false};
    bool m_isStreamStartFailed{false};
    bool m_isOutPut{false};
    bool m_isPrivacy{false};
    double m_previewX{0.0};
    double m_previewY{0.0};
    int m_previewZ{0};
    double m_previewWidth{0.0};
    bool m_virtualPtzEnabled{false};
    float m_ptzX{0.0f};
    float m_ptzY{0.0f};
    float m_ptzW{1.0f};
    float m_ptzH{1.0f};
    int m_cameraDirection{0};
};
