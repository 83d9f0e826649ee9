#pragma once

// The Audio tab of the output panel: the speaker that plays the microphone
// monitoring with its volume and mute, the microphones that may enter the
// program's mix with their volumes, mutes, pickup modes and delays, the
// master mute over all of them, and their file Audio.json.
//
// Also the store the media side reads: the media controller looks up an
// input's volume and delay from its own thread when it opens a capturer, the
// AV device manager an input's mode; every later change of an input is sent
// to the AV device manager as it happens.
//
// Lives on the GUI thread. The output devices are enumerated on a pool
// thread, all else happens on the GUI thread.

#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/view_model/output/Audio/AudioInputItem.h"
#include "app/code/view_model/output/Audio/MicPickupMode.h"
#include "app/code/view_model/global/ListItemConfig.h"

#include <QAudioDevice>
#include <QList>
#include <QMediaDevices>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AudioOutputWatch;
class Debouncer;
class QTimer;

class AudioVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<ListItemConfig *> inputOutModeOpt READ inputOutModeOpt WRITE setInputOutModeOpt NOTIFY
                   inputOutModeOptChanged)
    Q_PROPERTY(bool isOutputMode READ isOutputMode WRITE setIsOutputMode NOTIFY isOutputModeChanged)
    Q_PROPERTY(bool micMonitoring READ micMonitoring WRITE setMicMonitoring NOTIFY micMonitoringChanged)
    Q_PROPERTY(QList<ListItemConfig *> outputDeviceList READ outputDeviceList WRITE setOutputDeviceList NOTIFY
                   outputDeviceListChanged)
    Q_PROPERTY(QString outputDeviceSelect READ outputDeviceSelect WRITE setOutputDeviceSelect NOTIFY
                   outputDeviceSelectChanged)
    Q_PROPERTY(int outputSoundValue READ outputSoundValue WRITE setOutputSoundValue NOTIFY outputSoundValueChanged)
    Q_PROPERTY(int outputMuteStoreValue READ outputMuteStoreValue WRITE setOutputMuteStoreValue NOTIFY
                   outputMuteStoreValueChanged)
    Q_PROPERTY(bool outputMute READ outputMute WRITE setOutputMute NOTIFY outputMuteChanged)
    Q_PROPERTY(QList<AudioInputItem *> inputDeviceList READ inputDeviceList WRITE setInputDeviceList NOTIFY
                   inputDeviceListChanged)
    Q_PROPERTY(QList<ListItemConfig *> inputCascaderList READ inputCascaderList WRITE setInputCascaderList NOTIFY
                   inputCascaderListChanged)
    Q_PROPERTY(bool masterMute READ masterMute WRITE setMasterMute NOTIFY masterMuteChanged)

public:
    // What one enumeration of the computer's audio outputs found.
    struct OutputDevices
    {
        QAudioDevice defaultDevice;
        QList<QAudioDevice> devices;
    };
    // Reads the audio outputs; called on the GUI thread once at construction,
    // on a pool thread afterwards.
    using OutputDeviceQuery = std::function<OutputDevices()>;

    // A burst of output-device notifications is enumerated this long after
    // the last one.
    static constexpr int kOutputEnumDelayMs = 300;
    // Changes are written this long after the last one.
    static constexpr int kSaveDelayMs = 500;

    // Made on the first call, on the GUI thread.
    static AudioVM *getInstance();
    // The program's model when getInstance has made it; never makes one.
    static AudioVM *existingInstance();

    // The program uses getInstance; tests make their own to see the file
    // read at construction and the pending save dropped at destruction.
    AudioVM();
    ~AudioVM() override;

    // Writes a change still waiting for its delayed write now; nothing when
    // none waits. The program ends without destructors: its quit calls this.
    void flushPendingSave();

    // Empty: the platform's media devices. Replaces the query for every
    // model; tests count and hold the runs.
    static void setOutputDeviceQuery(OutputDeviceQuery query);

    QList<ListItemConfig *> inputOutModeOpt() const { return inputOutModeOpt_; }
    bool isOutputMode() const { return isOutputMode_; }
    bool micMonitoring() const { return micMonitoring_; }
    QList<ListItemConfig *> outputDeviceList() const { return outputDeviceList_; }
    QString outputDeviceSelect() const { return outputDeviceSelect_; }
    int outputSoundValue() const { return outputSoundValue_; }
    int outputMuteStoreValue() const { return outputMuteStoreValue_; }
    bool outputMute() const { return outputMute_; }
    QList<AudioInputItem *> inputDeviceList() const { return inputDeviceList_; }
    QList<ListItemConfig *> inputCascaderList() const { return inputCascaderList_; }
    bool masterMute() const { return masterMute_; }

    void setInputOutModeOpt(const QList<ListItemConfig *> &value);
    void setIsOutputMode(bool value);
    void setMicMonitoring(bool value);
    void setOutputDeviceList(const QList<ListItemConfig *> &value);
    void setOutputDeviceSelect(const QString &value);
    void setOutputSoundValue(int value);
    void setOutputMuteStoreValue(int value);
    void setOutputMute(bool value);
    void setInputDeviceList(const QList<AudioInputItem *> &value);
    void setInputCascaderList(const QList<ListItemConfig *> &value);
    void setMasterMute(bool value);

    // For the media controller, from any thread: the volume in percent and
    // the delay in seconds of the first listed input with this index; 100
    // and 0.0 when none has it.
    int inputValueByIndex(uint micIndex) const;
    double inputDelayByIndex(uint micIndex) const;

    Q_INVOKABLE void on_OutputMuteChanged(bool mute);
    Q_INVOKABLE void on_OutputValudChanged(int value);
    Q_INVOKABLE void on_InputMuteChanged(uint micIndex, bool mute);
    Q_INVOKABLE void on_InputValudChanged(uint micIndex, int value);
    Q_INVOKABLE void on_MasterMuteChanged(bool mute);

signals:
    void inputOutModeOptChanged(QList<ListItemConfig *> value);
    void isOutputModeChanged(bool value);
    void micMonitoringChanged(bool value);
    void outputDeviceListChanged(QList<ListItemConfig *> value);
    void outputDeviceSelectChanged(QString value);
    void outputSoundValueChanged(int value);
    void outputMuteStoreValueChanged(int value);
    void outputMuteChanged(bool value);
    void inputDeviceListChanged(QList<AudioInputItem *> value);
    void inputCascaderListChanged(QList<ListItemConfig *> value);
    void masterMuteChanged(bool value);

    // An input of the list changed its mode.
    void micModeChanged(uint micIndex, MicPickupMode mode);

private slots:
    void retranslateOptions();
    void on_micDeviceListChanged();
    void on_firstMicEnumDone();
    void on_outputDeviceListChanged();
    void startOutputDeviceEnumAsync();
    void on_DeviceConnectedTypeChanged(QString deviceKey, ConnectedType type, ConnectedSta connectedSta,
                                       uint deviceIndex);
    void on_DeviceConnectedStaChanged(QString deviceKey, ConnectedSta sta, ConnectedType connectedType,
                                      uint deviceIndex);
    void on_startVideoCapturerDone(bool success, uint index);
    void on_stopVideoCapturerDone(bool success, uint index);
    void on_deviceAdd(VideoDeviceInfo device);
    void on_deviceRemove(QString key);
    void on_inputMicModeChanged();
    void on_inputMicValueChanged();
    void on_inputMicDelayChanged();

private:
    struct InputSettings;

    void readJson();
    void Value2Json(const QJsonObject &object);
    void writeJson();
    void refreshOutputDevicesSync();
    void applyOutputDeviceList(const QAudioDevice &defaultDevice, const QList<QAudioDevice> &devices);
    QAudioDevice resolveOutputDevice(const QString &label) const;
    void onSpeakerSelected(const QString &label);
    void updateInputMicList();
    void sync3rdPartyMics();
    void refreshInputShowFlags();
    void connectInputItem(AudioInputItem *input, bool connect);
    void republishInput(AudioInputItem *input);
    void applyMasterMuteToItem(AudioInputItem *input);
    void scheduleMasterMuteApply();
    void applyMasterMuteStep();
    // Takes the input out of the list for good.
    void removeInput(AudioInputItem *input);
    // The first listed input with this index; null when none has it.
    AudioInputItem *inputByIndex(uint micIndex) const;
    // The list as the sender of an input signal finds it.
    AudioInputItem *listedSender() const;
    // Copies index, value and delay of every input for the media controller.
    void refreshInputSettings();
    void buildInputOutModeOpt();
    void buildInputCascaderList();
    // Replaces an option list, signals, and lets the old options go once
    // the views have moved to the new ones.
    void replaceOptions(QList<ListItemConfig *> &held, const QList<ListItemConfig *> &options,
                        void (AudioVM::*changed)(QList<ListItemConfig *>));
    void runOutputEnumeration();

    QList<ListItemConfig *> inputOutModeOpt_;
    bool isOutputMode_ = true;
    bool micMonitoring_ = false;
    QList<ListItemConfig *> outputDeviceList_;
    QString outputDeviceSelect_;
    int outputSoundValue_ = 100;
    int outputMuteStoreValue_ = 100;
    bool outputMute_ = false;
    QList<AudioInputItem *> inputDeviceList_;
    QList<ListItemConfig *> inputCascaderList_;
    bool masterMute_ = false;

    QString fileStorePath_;
    QMediaDevices mediaDevices_;
    AudioOutputWatch *outputWatch_ = nullptr;
    QTimer *outputEnumTimer_ = nullptr;
    bool outputEnumRunning_ = false;
    bool outputEnumPending_ = false;
    QAudioDevice defaultOutputDevice_;
    QList<QAudioDevice> outputDevices_;
    Debouncer *saveDebouncer_ = nullptr;
    bool masterApplyScheduled_ = false;
    // Shared with the media controller's lookups, which may outlive this
    // model at exit.
    std::shared_ptr<InputSettings> inputSettings_;
};
