#pragma once

// Mute and level of the USB-audio microphone of a USB camera or
// speakerphone, through the capture endpoint control that the USB device
// manager keeps for each enumerated microphone. What is read goes to the
// device-control store of the camera's record; what the endpoint reports by
// itself (a change made by this program, the system or another program)
// goes there too. A camera
// whose microphone is not enumerated yet waits in a pending list until a
// microphone arrives. Lives on the GUI thread.

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class UsbMicCtrl;

class UacManage : public QObject
{
    Q_OBJECT

public:
    struct PendingUacDevice
    {
        QString deviceKey;
        uint deviceIndex = 0;
    };

    // Made on the first call, on the GUI thread; follows the USB device
    // manager's microphone arrivals and state reports from then on.
    static UacManage *getInstance();

    // The operations take the camera's device key and its capture index.
    // Reads mute, level and gain range of the microphone, or queues the
    // camera until its microphone is enumerated.
    void initUac(const QString &deviceKey, uint deviceIndex);
    void sendGetMicIsMute(const QString &deviceKey, uint deviceIndex);
    void sendGetMicDecibelsLevel(const QString &deviceKey, uint deviceIndex);
    void sendSetMicIsMute(const QString &deviceKey, uint deviceIndex, bool isMute);
    void sendSetMicDecibelsLevel(const QString &deviceKey, uint deviceIndex, float dB);
    // A fraction 0 to 1, or a percentage when above 1.
    void sendSetMicVolume(const QString &deviceKey, uint deviceIndex, float volume);
    // Starts the pending cameras whose microphone is ready; keeps the rest.
    void tryInitPendingDevices();

    QList<PendingUacDevice> pendingDevices() const { return pendingDevices_; }
    // Forgets the pending cameras; for tests that share one process and
    // unplug their cameras between them.
    void resetForTests() { pendingDevices_.clear(); }

public slots:
    // A microphone was enumerated; the arguments do not matter.
    void onMicAdded(ushort vid, ushort pid, QString sn, uint index, uint flag);

private slots:
    void onMicStaChanged(uint micIndex, bool muted, float volScalar, float volDb);

private:
    UacManage() = default;
    void initialize();

    static std::shared_ptr<UsbMicCtrl> findMicCtrl(uint deviceIndex);
    // Reads mute and level, then the gain range; `site` names the caller in
    // the range's log line.
    void readMicState(const char *site, const QString &deviceKey, uint deviceIndex, UsbMicCtrl &ctrl);

    QList<PendingUacDevice> pendingDevices_;
};
