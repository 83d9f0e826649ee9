#pragma once

#include <QObject>

class GlobalViewModel;
class LiveVM;
class RecordVM;
class VCameraVM;

// Where every record, live-target and virtual-camera command of the views
// decides whether to act at once or to ask the user first: the landscape
// reminder before an output starts (unless the user chose not to be reminded
// or the mini-mode bar is shown), the close confirmation before the virtual
// camera stops, the restart dialog when the virtual camera needs a restart.
// The views only ask; their confirmation comes back here. The outputs' own
// view models keep the on/off state. GUI thread only.
class OutputFlowVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool quickMode READ quickMode WRITE setQuickMode NOTIFY quickModeChanged)

public:
    // The output command that waits for the landscape reminder.
    enum PendingAction : int
    {
        None = 0,
        Record = 1,
        Live = 2,
        Vcam = 3,
    };

    OutputFlowVM(RecordVM *record, LiveVM *live, VCameraVM *vcam, GlobalViewModel *global,
                 QObject *parent = nullptr);

    bool quickMode() const { return m_quickMode; }
    void setQuickMode(bool value);

    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void toggleLive(int index);
    Q_INVOKABLE void toggleVcam();
    Q_INVOKABLE void confirmPendingAction();
    Q_INVOKABLE void confirmVcamClose();

signals:
    void quickModeChanged();
    void sigLandscapeTipsRequired();
    void sigVcamCloseConfirmRequired();
    void sigVcamExtensionGuideRequired();
    void sigVcamRestartRequired();

private:
    bool landscapeReminderDue() const;
    // Records the start that waits for the reminder and asks for it.
    void askLandscapeFirst(PendingAction action);

    RecordVM *m_record;
    LiveVM *m_live;
    VCameraVM *m_vcam;
    GlobalViewModel *m_global;
    int m_pendingAction = None;
    // Position in the live list, not the item: a confirmation acts on
    // whatever target then stands there.
    int m_pendingLiveIndex = -1;
    bool m_quickMode = false;
};
