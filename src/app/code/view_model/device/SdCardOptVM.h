#pragma once

// The recording onto the selected camera's own memory card: the resolutions,
// frame rates and segment durations it allows, its recording state as JSON,
// the user's choices and record button handed to the device-control facade,
// the card polled while the camera records, and recording errors turned into
// texts for a toast or a dialog.

#include "app/code/model/device/DeviceCtrlTypes.h"
#include "app/code/model/device/SDCardRecordInfo.h"
#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/view_model/global/ListItemConfig.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QTimer;

// Which recording parameter a change is about.
enum class RecordParamType : int {
    Resolution = 0,
    Fps = 1,
    SegDuration = 2,
};
Q_DECLARE_METATYPE(RecordParamType)

class SdCardOptVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<ListItemConfig *> sdRecordResolutions READ sdRecordResolutions NOTIFY sdRecordResolutionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> sdRecordFpsOptions READ sdRecordFpsOptions NOTIFY sdRecordFpsOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> sdRecordSegDurationOptions READ sdRecordSegDurationOptions
                   NOTIFY sdRecordSegDurationOptionsChanged)
    Q_PROPERTY(QJsonObject sdCardRecordInfo READ sdCardRecordInfo NOTIFY sdCardRecordInfoChanged)

public:
    using OptionList = QList<ListItemConfig *>;

    // A burst of support reports is applied this long after the last one.
    static constexpr int kParamDebounceMs = 200;
    // The card is queried this often while the camera records.
    static constexpr int kSdPollMs = 10000;

    explicit SdCardOptVM(QObject *parent = nullptr);
    ~SdCardOptVM() override;

    OptionList sdRecordResolutions() const { return sdRecordResolutions_; }
    OptionList sdRecordFpsOptions() const { return sdRecordFpsOptions_; }
    OptionList sdRecordSegDurationOptions() const { return sdRecordSegDurationOptions_; }
    QJsonObject sdCardRecordInfo() const { return sdCardRecordInfo_; }

    // Tests shorten the quiet period and the polling interval.
    void setParamDebounceIntervalForTest(int ms);
    void setSdPollIntervalForTest(int ms) { sdPollMs_ = ms; }
    // The key of the camera being polled; empty when none is.
    QString polledDeviceKey() const { return polledDeviceKey_; }
    bool isPolling() const;

    // An empty device key stands for the selected camera.
    Q_INVOKABLE void changeSdRecordResolution(const QString &deviceKey, int resolution);
    Q_INVOKABLE void changeSdRecordFps(const QString &deviceKey, int fps);
    Q_INVOKABLE void changeSdRecordSegDuration(const QString &deviceKey, int seconds);
    Q_INVOKABLE void changeSdRecordParam(const QString &deviceKey, int value, RecordParamType type);
    Q_INVOKABLE void toggleRecord(const QString &deviceKey);
    Q_INVOKABLE void timedFetchSdInfo(const QString &deviceKey, bool isStart);

signals:
    void sdRecordResolutionsChanged();
    void sdRecordFpsOptionsChanged();
    void sdRecordSegDurationOptionsChanged();
    void sdCardRecordInfoChanged();
    void sigShowSdCardRecordAbnormalDlg(QString deviceKey, QString errTips = QString());
    void sigShowSdCardRecordAbnormalToast(QString deviceKey, QString errTips = QString());

public slots:
    void retranslateOptions();

private slots:
    void onControlledDeviceChanged(DeviceKeyIndexPair controlledDevice, DeviceKeyIndexPair oldDevice);
    void onSdCardRecordInfoChanged(QString deviceKey, std::optional<SDCardRecordInfo> info);
    void onShowSdCardRecordAbnormalInfo(QString deviceKey, SdRecordErrType err);
    void onSdRecordSupportVideoParamChanged(QString deviceKey, QList<SupportVideoParam> list);
    void onParamDebounceTimeout();
    void onTimedFetchTriggered();

private:
    void initSdRecordResolutions();
    void initSdRecordFpsOptions();
    void initSdRecordSegDurationOptions();
    // The resolution and frame-rate lists from a support report, with the
    // stored choices brought within them.
    void rebuildOptions(const QList<SupportVideoParam> &params);
    // Stores the list and signals, when it offers something else than the
    // held one; the items that go are deleted once the views let go of them.
    void replaceList(OptionList &held, OptionList list, void (SdCardOptVM::*signal)());
    void applyRecordInfo(const QString &deviceKey, const std::optional<SDCardRecordInfo> &info);

    OptionList sdRecordResolutions_;
    OptionList sdRecordFpsOptions_;
    OptionList sdRecordSegDurationOptions_;
    QJsonObject sdCardRecordInfo_;

    QList<SupportVideoParam> appliedParams_;
    QList<SupportVideoParam> pendingParams_;
    QTimer *paramDebounceTimer_;
    QTimer *sdPollTimer_ = nullptr;
    int sdPollMs_ = kSdPollMs;
    QString polledDeviceKey_;
    bool wasRecording_ = false;
};
