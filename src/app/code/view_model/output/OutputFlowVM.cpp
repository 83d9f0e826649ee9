/*
 * Routes every output toggle from the views. A stop acts at once, except that the virtual camera
 * outside quick mode first asks for close confirmation. A start first passes the virtual camera's
 * extension-guide and restart checks, then the landscape reminder. A start held for the reminder
 * is stored as one pending action, plus a list position for a live target, and runs when
 * confirmPendingAction is called. A second held start before confirmation overwrites the first.
 * The record, live and virtual-camera view models keep the actual on/off state.
 */
#include "OutputFlowVM.h"

#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/output/LiveConfig/LiveVM.h"
#include "app/code/view_model/output/Record/RecordVM.h"
#include "app/code/view_model/output/VCamera/VCameraVM.h"

#include <QDebug>

OutputFlowVM::OutputFlowVM(RecordVM *record, LiveVM *live, VCameraVM *vcam, GlobalViewModel *global,
                           QObject *parent)
    : QObject(parent)
    , m_record(record)
    , m_live(live)
    , m_vcam(vcam)
    , m_global(global)
{
}

void OutputFlowVM::setQuickMode(bool value)
{
    if (m_quickMode == value)
        return;
    m_quickMode = value;
    emit quickModeChanged();
}

bool OutputFlowVM::landscapeReminderDue() const
{
    // The mini-mode bar is a quick-action bar: it never stops to remind.
    return !m_quickMode && !m_global->property("landscapeModeTips").toBool();
}

void OutputFlowVM::askLandscapeFirst(PendingAction action)
{
    m_pendingAction = action;
    emit sigLandscapeTipsRequired();
}

void OutputFlowVM::toggleRecording()
{
    // Only a start can wait for the reminder; stopping a recording always applies directly.
    const bool recording = m_record->recording();
    if (!recording && landscapeReminderDue()) {
        askLandscapeFirst(Record);
        return;
    }
    m_record->setRecording(!recording);
}

void OutputFlowVM::toggleLive(int index)
{
    const QList<LiveItem *> targets = m_live->liveList();
    if (index < 0 || index >= targets.size()) {
        qWarning() << "[OutputFlowVM] toggleLive: index out of range:" << index;
        return;
    }
    LiveItem *target = targets.at(index);
    const bool playing = target->playing();
    // As with recording, only a start waits for the reminder; a playing target is stopped at once.
    if (!playing && landscapeReminderDue()) {
        m_pendingLiveIndex = index;
        askLandscapeFirst(Live);
        return;
    }
    target->setPlaying(!playing);
}

void OutputFlowVM::toggleVcam()
{
    // Stopping has two paths: the views confirm through confirmVcamClose outside quick mode, while
    // the quick bar stops at once.
    if (m_vcam->running()) {
        if (!m_quickMode) {
            emit sigVcamCloseConfirmRequired();
            return;
        }
        m_vcam->setRunning(false);
        return;
    }
    // The extension guide takes precedence over both the restart dialog and the reminder, so at
    // most one dialog is requested per call.
    if (m_vcam->openVirtualCameraNotOpenDlg()) {
        emit sigVcamExtensionGuideRequired();
        m_vcam->startTimer();
        return;
    }
    // A restart is due whatever the mode: switching on would not work.
    if (m_vcam->openRestartApp()) {
        emit sigVcamRestartRequired();
        return;
    }
    if (landscapeReminderDue()) {
        askLandscapeFirst(Vcam);
        return;
    }
    m_vcam->setRunning(true);
}

void OutputFlowVM::confirmPendingAction()
{
    // The pending action is cleared before acting, so a repeated confirmation finds None and only
    // logs a warning.
    const int action = m_pendingAction;
    m_pendingAction = None;
    switch (action) {
    case Record:
        m_record->setRecording(true);
        break;
    case Live: {
        const QList<LiveItem *> targets = m_live->liveList();
        if (m_pendingLiveIndex >= 0 && m_pendingLiveIndex < targets.size())
            targets.at(m_pendingLiveIndex)->setPlaying(true);
        // The stored position is reset whether or not it still fits the list, so a position that
        // no longer fits is dropped without acting.
        m_pendingLiveIndex = -1;
        break;
    }
    case Vcam:
        m_vcam->setRunning(true);
        break;
    default:
        qWarning() << "[OutputFlowVM] confirmPendingAction with no pending action";
        break;
    }
}

void OutputFlowVM::confirmVcamClose()
{
    m_vcam->setRunning(false);
}
