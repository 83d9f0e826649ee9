#pragma once

#include <QObject>

// The RIST link figures of the network stream that reported last, for the
// network status window. Lives on the GUI thread; reports published on the
// media side's threads reach it queued.
class NetworkStatusVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qlonglong camIndex READ camIndex WRITE setCamIndex NOTIFY camIndexChanged)
    Q_PROPERTY(uint flowId READ flowId WRITE setFlowId NOTIFY flowIdChanged)
    Q_PROPERTY(double bandwidthKbps READ bandwidthKbps WRITE setBandwidthKbps NOTIFY bandwidthKbpsChanged)
    Q_PROPERTY(double lossRawPct READ lossRawPct WRITE setLossRawPct NOTIFY lossRawPctChanged)
    Q_PROPERTY(double lossResPct READ lossResPct WRITE setLossResPct NOTIFY lossResPctChanged)
    Q_PROPERTY(double jitterRangeMs READ jitterRangeMs WRITE setJitterRangeMs NOTIFY jitterRangeMsChanged)
    Q_PROPERTY(double jitterRfcMs READ jitterRfcMs WRITE setJitterRfcMs NOTIFY jitterRfcMsChanged)
    Q_PROPERTY(int rttMs READ rttMs WRITE setRttMs NOTIFY rttMsChanged)
    Q_PROPERTY(int dropLate READ dropLate WRITE setDropLate NOTIFY dropLateChanged)
    Q_PROPERTY(int dropFull READ dropFull WRITE setDropFull NOTIFY dropFullChanged)
    Q_PROPERTY(int bufMs READ bufMs WRITE setBufMs NOTIFY bufMsChanged)

public:
    // Created on first use, without a parent; lives until the program ends.
    static NetworkStatusVM *getInstance();
    // Whether getInstance has made it yet; the window alone makes it.
    static bool exists();
    // Tests only: deletes the instance, so the next getInstance makes a new
    // one. GUI thread, with no window showing it.
    static void destroyForTests();

    qlonglong camIndex() const { return camIndex_; }
    uint flowId() const { return flowId_; }
    double bandwidthKbps() const { return bandwidthKbps_; }
    double lossRawPct() const { return lossRawPct_; }
    double lossResPct() const { return lossResPct_; }
    double jitterRangeMs() const { return jitterRangeMs_; }
    double jitterRfcMs() const { return jitterRfcMs_; }
    int rttMs() const { return rttMs_; }
    int dropLate() const { return dropLate_; }
    int dropFull() const { return dropFull_; }
    int bufMs() const { return bufMs_; }

    void setCamIndex(qlonglong value);
    void setFlowId(uint value);
    void setBandwidthKbps(double value);
    void setLossRawPct(double value);
    void setLossResPct(double value);
    void setJitterRangeMs(double value);
    void setJitterRfcMs(double value);
    void setRttMs(int value);
    void setDropLate(int value);
    void setDropFull(int value);
    void setBufMs(int value);

public slots:
    // Takes the flow's latest record and shows it, tied to camIndex.
    void onStatsUpdated(uint flowId, qlonglong camIndex);

signals:
    void camIndexChanged(qlonglong value);
    void flowIdChanged(uint value);
    void bandwidthKbpsChanged(double value);
    void lossRawPctChanged(double value);
    void lossResPctChanged(double value);
    void jitterRangeMsChanged(double value);
    void jitterRfcMsChanged(double value);
    void rttMsChanged(int value);
    void dropLateChanged(int value);
    void dropFullChanged(int value);
    void bufMsChanged(int value);

private:
    NetworkStatusVM();

    qlonglong camIndex_ = -1;
    uint flowId_ = 0;
    double bandwidthKbps_ = 0.0;
    double lossRawPct_ = 0.0;
    double lossResPct_ = 0.0;
    double jitterRangeMs_ = 0.0;
    double jitterRfcMs_ = 0.0;
    int rttMs_ = 0;
    int dropLate_ = 0;
    int dropFull_ = 0;
    int bufMs_ = 0;
};
