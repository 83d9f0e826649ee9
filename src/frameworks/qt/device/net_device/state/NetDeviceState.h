#pragma once

#include <QObject>
#include <QtGlobal>

class VXNetDevice;

// One visit of a network device's link to a connection state. Every
// transition makes a new state object and hands it to the device's
// switchState; an operation that switched touches none of its own fields
// afterwards. Operations return 0 when the state handled the event and -1
// when it ignores it. Times are milliseconds since 1970 (currentMsSinceEpoch).
class NetDeviceState
{
public:
    explicit NetDeviceState(VXNetDevice *device);
    virtual ~NetDeviceState();

    NetDeviceState(const NetDeviceState &) = delete;
    NetDeviceState &operator=(const NetDeviceState &) = delete;

    virtual int stateId() = 0;
    virtual int onEnter();
    virtual int connectManually();
    virtual int disconnectManually();
    virtual int onConnected();
    virtual int onDisconnected();
    virtual int onVerifyResp(bool ok);
    virtual int onHeartbeatResp();
    virtual int onTimerSupply(quint64 nowMs);

protected:
    // Makes a new object of state S current.
    template <typename S>
    int switchTo();

    // The device's link operations that only states call.
    void closeConn();
    void disconnectTruly();
    void dropLink();
    bool isLinkUp() const;
    unsigned int deviceIndex() const;

    // The owner; never null, outlives the state.
    VXNetDevice *device;
};

class NetDeviceStateInit : public QObject, public NetDeviceState
{
    Q_OBJECT
public:
    explicit NetDeviceStateInit(VXNetDevice *device);
    int stateId() override { return 0; }
    int connectManually() override;
};

class NetDeviceStateConnecting : public NetDeviceState
{
public:
    using NetDeviceState::NetDeviceState;
    int stateId() override { return 1; }
    int onEnter() override;
    int onConnected() override;
    int onTimerSupply(quint64 nowMs) override;

private:
    quint64 enterMs = 0;
};

// Defined for completeness of the ids; no transition leads here.
class NetDeviceStateConnected : public NetDeviceState
{
public:
    using NetDeviceState::NetDeviceState;
    int stateId() override { return 3; }
    int onEnter() override;
    int onTimerSupply(quint64 nowMs) override;
};

class NetDeviceStateConnectTimeout : public NetDeviceState
{
public:
    using NetDeviceState::NetDeviceState;
    int stateId() override { return 4; }
    int onTimerSupply(quint64 nowMs) override;
};

class NetDeviceStateVerifying : public NetDeviceState
{
public:
    using NetDeviceState::NetDeviceState;
    int stateId() override { return 5; }
    int onEnter() override;
    int onDisconnected() override;
    int onVerifyResp(bool ok) override;
    int onTimerSupply(quint64 nowMs) override;

private:
    quint64 enterMs = 0;
};

class NetDeviceStateVerified : public NetDeviceState
{
public:
    using NetDeviceState::NetDeviceState;
    int stateId() override { return 6; }
    int onEnter() override;
    int disconnectManually() override;
    int onDisconnected() override;
    int onHeartbeatResp() override;
    int onTimerSupply(quint64 nowMs) override;

private:
    // One log line stands for 60 heartbeats.
    void logHearbeat();

    quint64 lastHeartbeatMs = 0;
    quint64 lastAckMs = 0;
    int logCnt_ = 0;
};

// The refused and the unanswered verification wait for the end of their
// link, then go back to Init.
class NetDeviceStateVerifyFail : public NetDeviceState
{
public:
    using NetDeviceState::NetDeviceState;
    int stateId() override { return 7; }
    int onDisconnected() override;
    int onTimerSupply(quint64 nowMs) override;
};

class NetDeviceStateVerifyTimeout : public NetDeviceState
{
public:
    using NetDeviceState::NetDeviceState;
    int stateId() override { return 8; }
    int onDisconnected() override;
    int onTimerSupply(quint64 nowMs) override;
};
