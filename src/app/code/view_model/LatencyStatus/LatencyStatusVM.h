/*
 * Declares the latency window's single view model and the reader for the GPU pipeline latency.
 * refresh() fills every property from the tracker, the pacer and the engine. The view reads the
 * properties, is told of changes through the signals and can call resetPacerTotals().
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <cstdint>

class QTimer;

// The GPU pipeline latency in whole ms, -1 while unknown. Nothing measures
// it yet, so the latency window shows "-".
std::int64_t gpuPipelineLatencyMs();

// Once a second, the latency tracker's stages, the frame-injection pacer,
// the engine tick, capture drops, decode time and the audio monitor, for the
// latency status window. GUI thread only.
class LatencyStatusVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(double endToEndMs READ endToEndMs WRITE setEndToEndMs NOTIFY endToEndMsChanged)
    Q_PROPERTY(double pacerFeedMs READ pacerFeedMs WRITE setPacerFeedMs NOTIFY pacerFeedMsChanged)
    Q_PROPERTY(int pacerDepth READ pacerDepth WRITE setPacerDepth NOTIFY pacerDepthChanged)
    Q_PROPERTY(int pacerUnderrun READ pacerUnderrun WRITE setPacerUnderrun NOTIFY pacerUnderrunChanged)
    Q_PROPERTY(int pacerOverrun READ pacerOverrun WRITE setPacerOverrun NOTIFY pacerOverrunChanged)
    Q_PROPERTY(qlonglong pacerUnderrunTotal READ pacerUnderrunTotal WRITE setPacerUnderrunTotal NOTIFY pacerUnderrunTotalChanged)
    Q_PROPERTY(qlonglong pacerOverrunTotal READ pacerOverrunTotal WRITE setPacerOverrunTotal NOTIFY pacerOverrunTotalChanged)
    Q_PROPERTY(double obsTickFps READ obsTickFps WRITE setObsTickFps NOTIFY obsTickFpsChanged)
    Q_PROPERTY(double obsTickIntervalMs READ obsTickIntervalMs WRITE setObsTickIntervalMs NOTIFY obsTickIntervalMsChanged)
    Q_PROPERTY(double audioMixMs READ audioMixMs WRITE setAudioMixMs NOTIFY audioMixMsChanged)
    Q_PROPERTY(double audioSinkMs READ audioSinkMs WRITE setAudioSinkMs NOTIFY audioSinkMsChanged)
    Q_PROPERTY(double audioTotalMs READ audioTotalMs WRITE setAudioTotalMs NOTIFY audioTotalMsChanged)
    Q_PROPERTY(double avSkewMs READ avSkewMs WRITE setAvSkewMs NOTIFY avSkewMsChanged)
    Q_PROPERTY(bool avSkewValid READ avSkewValid WRITE setAvSkewValid NOTIFY avSkewValidChanged)
    Q_PROPERTY(int captureDropPerSec READ captureDropPerSec WRITE setCaptureDropPerSec NOTIFY captureDropPerSecChanged)
    Q_PROPERTY(qlonglong captureDropTotal READ captureDropTotal WRITE setCaptureDropTotal NOTIFY captureDropTotalChanged)
    Q_PROPERTY(double decodeMs READ decodeMs WRITE setDecodeMs NOTIFY decodeMsChanged)
    Q_PROPERTY(double gpuLatencyMs READ gpuLatencyMs WRITE setGpuLatencyMs NOTIFY gpuLatencyMsChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)

public:
    // Created on first use, without a parent; lives until the program ends.
    static LatencyStatusVM *getInstance();

    // Switches the tracker and its capture hooks on, then refreshes now and
    // every second.
    void start();
    // One update of every figure.
    void refresh();
    // Callable from the view: zeroes the pacer's underrun and overrun totals and the capture drop
    // total, at their sources and in these properties.
    Q_INVOKABLE void resetPacerTotals();

    // rows holds one map per tracker stage, in stage order, with the keys name, active, fps,
    // latMs, segMs, gapAvgMs, gapMinMs, gapMaxMs and frames.
    QVariantList rows() const { return rows_; }
    double endToEndMs() const { return endToEndMs_; }
    double pacerFeedMs() const { return pacerFeedMs_; }
    int pacerDepth() const { return pacerDepth_; }
    int pacerUnderrun() const { return pacerUnderrun_; }
    int pacerOverrun() const { return pacerOverrun_; }
    qlonglong pacerUnderrunTotal() const { return pacerUnderrunTotal_; }
    qlonglong pacerOverrunTotal() const { return pacerOverrunTotal_; }
    double obsTickFps() const { return obsTickFps_; }
    double obsTickIntervalMs() const { return obsTickIntervalMs_; }
    double audioMixMs() const { return audioMixMs_; }
    double audioSinkMs() const { return audioSinkMs_; }
    double audioTotalMs() const { return audioTotalMs_; }
    double avSkewMs() const { return avSkewMs_; }
    bool avSkewValid() const { return avSkewValid_; }
    int captureDropPerSec() const { return captureDropPerSec_; }
    qlonglong captureDropTotal() const { return captureDropTotal_; }
    double decodeMs() const { return decodeMs_; }
    double gpuLatencyMs() const { return gpuLatencyMs_; }
    QString note() const { return note_; }

    // The setters are public and the properties writable, but once start() has run, refresh()
    // overwrites every figure except note on its next tick, so a value set from outside lasts
    // about a second at most.
    void setRows(const QVariantList &value);
    void setEndToEndMs(double value);
    void setPacerFeedMs(double value);
    void setPacerDepth(int value);
    void setPacerUnderrun(int value);
    void setPacerOverrun(int value);
    void setPacerUnderrunTotal(qlonglong value);
    void setPacerOverrunTotal(qlonglong value);
    void setObsTickFps(double value);
    void setObsTickIntervalMs(double value);
    void setAudioMixMs(double value);
    void setAudioSinkMs(double value);
    void setAudioTotalMs(double value);
    void setAvSkewMs(double value);
    void setAvSkewValid(bool value);
    void setCaptureDropPerSec(int value);
    void setCaptureDropTotal(qlonglong value);
    void setDecodeMs(double value);
    void setGpuLatencyMs(double value);
    void setNote(const QString &value);

signals:
    // Each signal carries its property's new value.
    void rowsChanged(const QVariantList &value);
    void endToEndMsChanged(double value);
    void pacerFeedMsChanged(double value);
    void pacerDepthChanged(int value);
    void pacerUnderrunChanged(int value);
    void pacerOverrunChanged(int value);
    void pacerUnderrunTotalChanged(qlonglong value);
    void pacerOverrunTotalChanged(qlonglong value);
    void obsTickFpsChanged(double value);
    void obsTickIntervalMsChanged(double value);
    void audioMixMsChanged(double value);
    void audioSinkMsChanged(double value);
    void audioTotalMsChanged(double value);
    void avSkewMsChanged(double value);
    void avSkewValidChanged(bool value);
    void captureDropPerSecChanged(int value);
    void captureDropTotalChanged(qlonglong value);
    void decodeMsChanged(double value);
    void gpuLatencyMsChanged(double value);
    void noteChanged(const QString &value);

private:
    // Private, so the only instance is the one from getInstance(); it sets the note.
    LatencyStatusVM();

    // Created by the first start() and owned through its parent, this object.
    QTimer *timer_ = nullptr;
    QVariantList rows_;
    // Before the first refresh, the pacer depth, the three audio times, decode time and GPU
    // latency start at -1 (unknown); the other figures start at 0.
    double endToEndMs_ = 0.0;
    double pacerFeedMs_ = 0.0;
    int pacerDepth_ = -1;
    int pacerUnderrun_ = 0;
    int pacerOverrun_ = 0;
    qlonglong pacerUnderrunTotal_ = 0;
    qlonglong pacerOverrunTotal_ = 0;
    double obsTickFps_ = 0.0;
    double obsTickIntervalMs_ = 0.0;
    double audioMixMs_ = -1.0;
    double audioSinkMs_ = -1.0;
    double audioTotalMs_ = -1.0;
    // Stays 0 while avSkewValid_ is false.
    double avSkewMs_ = 0.0;
    bool avSkewValid_ = false;
    int captureDropPerSec_ = 0;
    qlonglong captureDropTotal_ = 0;
    double decodeMs_ = -1.0;
    double gpuLatencyMs_ = -1.0;
    // Set once by the constructor; refresh() never changes it.
    QString note_;
};
