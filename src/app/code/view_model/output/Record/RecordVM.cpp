/*
 * Drives local recording of the canvas from the recording property. Each change resets the clock
 * and starts or stops the recorder through AvDeviceManager, using a segment length from the global
 * setting. The media controller's time reports build the shown hh:mm:ss: whenever a report drops
 * back, the last value of the finished segment is added. Segment completions and switch failures
 * are only logged. Video or audio write failures during a recording turn recording off, which runs
 * the same stop path, with a message for the user when the disk is full. Screenshots and finished
 * files are passed on.
 */
#include "RecordVM.h"

#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/view_model/account/NotifyingSetter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTime>

namespace {

const QString kClockFormat = QStringLiteral("hh:mm:ss");

// A segment setting this long or longer records one file.
constexpr int kLongestSegmentSeconds = 23 * 3600;
// A report that drops from a value at most this high is the same file's
// first report again, not a new segment file.
constexpr quint64 kSegmentTurnMinimumMs = 1000;

// The recorder's events that the media controller forwards.
constexpr int kVideoWriteFailed = 3;
constexpr int kAudioWriteFailed = 6;
constexpr int kSegmentCompleted = 10;
constexpr int kSegmentSwitchFailed = 11;
// No space left on the device.
constexpr int kDiskFull = -28;

} // namespace

RecordVM *RecordVM::getInstance()
{
    static RecordVM instance;
    return &instance;
}

RecordVM::RecordVM()
{
    // Every emitted change of recording goes through on_RecodingChanged, whether it comes from QML
    // or from the write-error path below.
    connect(this, &RecordVM::recordingChanged, this, &RecordVM::on_RecodingChanged);
    AvDeviceManager *avManager = AvDeviceManager::getInstance();
    connect(avManager, &AvDeviceManager::sigCanvasScreenshotSaved, this, &RecordVM::sigCanvasScreenshotSaved);
    connect(avManager, &AvDeviceManager::sigRecordFinish, this, &RecordVM::on_RecordFinish);
    VXMediaController *controller = VXMediaController::getInstance();
    connect(controller, &VXMediaController::sigRecordTimeRecv, this, &RecordVM::on_VideoTimeRecv);
    connect(controller, &VXMediaController::sigRecordSegmentEvent, this, &RecordVM::on_RecordSegmentEvent);
}

void RecordVM::setRecording(bool value)
{
    setNotifying(this, m_recording, value, &RecordVM::recordingChanged);
}

void RecordVM::setRecordingDateTime(const QString &value)
{
    setNotifying(this, m_recordingDateTime, value, &RecordVM::recordingDateTimeChanged);
}

// A setting of 0 stands for 23:59:59 (86399 s), which is at least 23 h and so gives 0, one file.
// 600 gives 600, and 82800 (23 h) gives 0. QTime wraps at midnight, so 90000 gives 3600 and -60
// gives 86340, which then becomes 0.
int RecordVM::segmentLengthSeconds(int settingSeconds)
{
    const QTime midnight(0, 0);
    const QTime segmentTime = settingSeconds != 0 ? midnight.addSecs(settingSeconds) : QTime(23, 59, 59);
    const int seconds = midnight.secsTo(segmentTime);
    return seconds < kLongestSegmentSeconds ? seconds : 0;
}

void RecordVM::on_RecodingChanged(bool recording)
{
    // The clock counters are cleared on both start and stop, so a new recording never carries time
    // over from the last one.
    m_accumulatedMs = 0;
    m_lastReportedMs = 0;
    if (!recording) {
        setRecordingDateTime(QString());
        AvDeviceManager::getInstance()->enableRecording(false, 0);
        return;
    }
    const int setting = int(GlobalSettingManage::getInstance()->getGlobalSettingInfo().recordSegDuration());
    const int segmentSeconds = segmentLengthSeconds(setting);
    setRecordingDateTime(QTime(0, 0).toString(kClockFormat));
    AvDeviceManager::getInstance()->enableRecording(true, segmentSeconds);
}

void RecordVM::on_VideoTimeRecv(QString, qulonglong ms)
{
    if (!m_recording)
        return;
    // Each segment file's clock starts again near 0.
    if (ms < m_lastReportedMs && m_lastReportedMs > kSegmentTurnMinimumMs)
        m_accumulatedMs += m_lastReportedMs;
    m_lastReportedMs = ms;
    setRecordingDateTime(QTime(0, 0).addMSecs(int(m_accumulatedMs + ms)).toString(kClockFormat));
}

void RecordVM::on_RecordFinish(QString filePath)
{
    emit sigRecordFinish(filePath);
}

void RecordVM::on_RecordSegmentEvent(QString url, int event, int errCode)
{
    // Events 10 and 11 are logged and end here; only the two write failures go on, and every other
    // event is ignored.
    switch (event) {
    case kSegmentCompleted:
        qInfo() << "[SEGMENT] 分片完成:" << url;
        return;
    case kSegmentSwitchFailed:
        qInfo() << "[SEGMENT] 分片切换失败, errCode=" << errCode << "url=" << url;
        return;
    case kVideoWriteFailed:
    case kAudioWriteFailed:
        break;
    default:
        return;
    }
    // Failure reports arriving after the recording has stopped do nothing, so repeated reports
    // stop it only once.
    if (!m_recording)
        return;
    if (errCode == kDiskFull) {
        qInfo() << "[RECORD_ERROR] disk full, event=" << event << "url=" << url;
        emit sigRecordError(QCoreApplication::translate("TAVROSTUDIO", "RecordDiskFull"));
    } else {
        qWarning() << "[RECORD_ERROR] write error, event=" << event << "errCode=" << errCode << "url=" << url;
    }
    setRecording(false);
}

void RecordVM::canvasScreenshot()
{
    const QString folder = GlobalSettingManage::getInstance()->getGlobalSettingInfo().recordFilePath();
    // The still goes into the recording folder from the global settings, as png.
    emit AvDeviceManager::getInstance()->canvasScreenshot(folder, QString(), QStringLiteral("png"));
}
