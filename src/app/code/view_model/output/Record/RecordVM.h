#pragma once

#include <QObject>
#include <QString>

// The QML face of local recording of the composed canvas: the switch
// `recording`, which asks the AV orchestration to start or stop the
// recorder with the user's segment length, and the clock
// `recordingDateTime`, kept from the recorder's time reports across segment
// files. A failed write stops the recording (and tells the user when the
// disk is full). Also saves a still of the canvas into the recording folder.
// GUI thread only; the media controller's reports arrive queued.
class RecordVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool recording READ recording WRITE setRecording NOTIFY recordingChanged)
    Q_PROPERTY(QString recordingDateTime READ recordingDateTime WRITE setRecordingDateTime NOTIFY
                   recordingDateTimeChanged)

public:
    static RecordVM *getInstance();

    bool recording() const { return m_recording; }
    QString recordingDateTime() const { return m_recordingDateTime; }
    void setRecording(bool value);
    void setRecordingDateTime(const QString &value);

    Q_INVOKABLE void canvasScreenshot();

    // The segment length in seconds for a segment setting in seconds: 0 for
    // one unsegmented file.
    static int segmentLengthSeconds(int settingSeconds);

signals:
    void recordingChanged(bool value);
    void recordingDateTimeChanged(QString value);
    void sigCanvasScreenshotSaved(bool suc, QString filePath);
    void sigRecordFinish(QString filePath);
    void sigRecordError(QString message);

private slots:
    void on_RecodingChanged(bool recording);
    void on_VideoTimeRecv(QString url, qulonglong ms);
    void on_RecordFinish(QString filePath);
    void on_RecordSegmentEvent(QString url, int event, int errCode);

private:
    RecordVM();

    bool m_recording = false;
    QString m_recordingDateTime;
    quint64 m_accumulatedMs = 0;
    quint64 m_lastReportedMs = 0;
};
