/*
 * Runs the connection state machine of one network device. Each state object answers the events
 * the device forwards to it (manual connect and disconnect, link up and down, verification and
 * heartbeat answers, timer ticks) and moves on by building the next state through switchTo. The
 * base class answers every event with -1 and gives states narrow access to the device's link
 * operations. The regular path runs Init, Connecting, Verifying, Verified; timeouts and refusals
 * lead through ConnectTimeout, VerifyFail or VerifyTimeout back to Init. Timer ticks carry the
 * current time, which states compare with times they recorded themselves.
 */
#include "NetDeviceState.h"

#include "NetDeviceHelper.h"
#include "VXNetDevice.h"

#include <QDebug>

#include <memory>

namespace {

// The limits are compared strictly, so a tick exactly at entry plus the limit still waits.
constexpr quint64 kConnectLimitMs = 2000;
constexpr quint64 kVerifyLimitMs = 1000;
constexpr quint64 kHeartbeatSpacingMs = 1000;
// A Verified link whose heartbeats go unanswered this long is closed.
constexpr quint64 kNoAckLimitMs = 60000;
// One log line stands for this many heartbeats sent.
constexpr int kHeartbeatsPerLogLine = 60;

} // namespace

NetDeviceState::NetDeviceState(VXNetDevice *device)
    : device(device)
{
}

NetDeviceState::~NetDeviceState() = default;

int NetDeviceState::onEnter()
{
    return 0;
}

int NetDeviceState::connectManually()
{
    return -1;
}

int NetDeviceState::disconnectManually()
{
    return -1;
}

int NetDeviceState::onConnected()
{
    return -1;
}

int NetDeviceState::onDisconnected()
{
    return -1;
}

int NetDeviceState::onVerifyResp(bool)
{
    return -1;
}

int NetDeviceState::onHeartbeatResp()
{
    return -1;
}

int NetDeviceState::onTimerSupply(quint64)
{
    return -1;
}

template <typename S>
int NetDeviceState::switchTo()
{
    // The new state gets the same device, and the device now holds it, so every caller returns
    // this result at once and touches no field afterwards.
    device->switchState(std::make_shared<S>(device));
    return 0;
}

void NetDeviceState::closeConn()
{
    device->closeConn();
}

void NetDeviceState::disconnectTruly()
{
    device->disconnectTruly();
}

void NetDeviceState::dropLink()
{
    device->dropLink();
}

bool NetDeviceState::isLinkUp() const
{
    // Reads the device's atomic link flag.
    return device->tcpConnected.load();
}

unsigned int NetDeviceState::deviceIndex() const
{
    return device->index;
}

// ---- 0 Init

NetDeviceStateInit::NetDeviceStateInit(VXNetDevice *device)
    : NetDeviceState(device)
{
}

int NetDeviceStateInit::connectManually()
{
    // Only Init overrides connectManually, so a manual connect in any other state gets -1.
    return switchTo<NetDeviceStateConnecting>();
}

// ---- 1 Connecting

int NetDeviceStateConnecting::onEnter()
{
    // Starts the connect window that onTimerSupply checks.
    enterMs = currentMsSinceEpoch();
    device->connectTruly();
    return 0;
}

int NetDeviceStateConnecting::onConnected()
{
    // Asks for verification before handing over to Verifying, which then waits for the answer.
    device->verify();
    return switchTo<NetDeviceStateVerifying>();
}

int NetDeviceStateConnecting::onTimerSupply(quint64 nowMs)
{
    // With enterMs 10000, a tick at 12000 waits and one at 12001 drops the link and times out.
    if (nowMs > enterMs + kConnectLimitMs) {
        // A connection that completes after the limit would leave the device
        // marked connected in a state that ignores it.
        dropLink();
        return switchTo<NetDeviceStateConnectTimeout>();
    }
    return 0;
}

// ---- 3 Connected

int NetDeviceStateConnected::onEnter()
{
    // The state is left during its own entry, so its onTimerSupply has nothing to watch.
    device->verify();
    return switchTo<NetDeviceStateVerifying>();
}

int NetDeviceStateConnected::onTimerSupply(quint64)
{
    return 0;
}

// ---- 4 ConnectTimeout

int NetDeviceStateConnectTimeout::onTimerSupply(quint64)
{
    // ConnectTimeout lasts one tick: the first tick brings Init, where a manual connect can start
    // again.
    return switchTo<NetDeviceStateInit>();
}

// ---- 5 Verifying

int NetDeviceStateVerifying::onEnter()
{
    enterMs = currentMsSinceEpoch();
    return 0;
}

int NetDeviceStateVerifying::onDisconnected()
{
    qInfo() << "onDisconnected when Verifying";
    return switchTo<NetDeviceStateInit>();
}

int NetDeviceStateVerifying::onVerifyResp(bool ok)
{
    if (ok)
        return switchTo<NetDeviceStateVerified>();
    qInfo() << "onVerifyResp false when Verifying";
    // The link of a refused device is of no further use: tear it down, so
    // that the device can go back to Init and be connected anew.
    dropLink();
    return switchTo<NetDeviceStateVerifyFail>();
}

int NetDeviceStateVerifying::onTimerSupply(quint64 nowMs)
{
    // Unlike a refusal, a timeout leaves the link up; VerifyTimeout waits for it to go down.
    if (nowMs > enterMs + kVerifyLimitMs)
        return switchTo<NetDeviceStateVerifyTimeout>();
    return 0;
}

// ---- 6 Verified

int NetDeviceStateVerified::onEnter()
{
    // Both clocks start at entry, so the first heartbeat goes out on the first tick more than 1000
    // ms later and the ack limit counts from entry.
    lastHeartbeatMs = lastAckMs = currentMsSinceEpoch();
    return 0;
}

int NetDeviceStateVerified::disconnectManually()
{
    // The state stays Verified; the later onDisconnected is what moves it to Init.
    disconnectTruly();
    return 0;
}

int NetDeviceStateVerified::onDisconnected()
{
    return switchTo<NetDeviceStateInit>();
}

int NetDeviceStateVerified::onHeartbeatResp()
{
    // Any heartbeat answer restarts the 60000 ms no-ack window.
    lastAckMs = currentMsSinceEpoch();
    return 0;
}

int NetDeviceStateVerified::onTimerSupply(quint64 nowMs)
{
    if (nowMs > lastAckMs + kNoAckLimitMs) {
        qInfo().nospace() << "NetDevice no ack, index:" << deviceIndex() << " logCnt_ = " << logCnt_;
        // Restarting the window keeps the following ticks from closing the connection again while
        // the disconnection is pending.
        lastAckMs = nowMs;
        // The disconnection that follows brings Init.
        closeConn();
    }
    // Checked even in a tick that just closed the connection, so a heartbeat can still go out
    // then.
    if (nowMs > lastHeartbeatMs + kHeartbeatSpacingMs) {
        lastHeartbeatMs = nowMs;
        logHearbeat();
        device->heartbeat();
    }
    return 0;
}

void NetDeviceStateVerified::logHearbeat()
{
    // logCnt_ runs from 0 to 59 between lines, which the no-ack line prints to show where in the
    // batch it fell.
    if (++logCnt_ >= kHeartbeatsPerLogLine) {
        qInfo().nospace() << "NetDevice heartbeat, index:" << deviceIndex();
        logCnt_ = 0;
    }
}

// ---- 7 VerifyFail and 8 VerifyTimeout

int NetDeviceStateVerifyFail::onDisconnected()
{
    return switchTo<NetDeviceStateInit>();
}

int NetDeviceStateVerifyFail::onTimerSupply(quint64)
{
    // Either this check or onDisconnected brings Init, whichever comes first; while the link is up
    // the state waits.
    return isLinkUp() ? 0 : switchTo<NetDeviceStateInit>();
}

int NetDeviceStateVerifyTimeout::onDisconnected()
{
    return switchTo<NetDeviceStateInit>();
}

int NetDeviceStateVerifyTimeout::onTimerSupply(quint64)
{
    return isLinkUp() ? 0 : switchTo<NetDeviceStateInit>();
}
