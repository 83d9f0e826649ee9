/*
 * Implements the platform inhibitor on Linux by asking the login manager, over the system bus, for
 * a blocking sleep and idle lock. hold sends the Inhibit call asynchronously and keeps the
 * returned descriptor once the answer arrives, and release drops it. A State shared with the reply
 * callback carries a generation counter that lets a late answer see that release ran or the
 * inhibitor went in between.
 */
#include "PowerInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDebug>
#include <QObject>

namespace {

// An inhibitor lock of the login manager, taken over the system bus. The lock
// lasts as long as its descriptor stays open.
class LogindPowerInhibitor final : public PowerInhibitor
{
public:
    LogindPowerInhibitor()
        : state_(std::make_shared<State>())
    {
    }
    // Releasing here means a destroyed inhibitor leaves no lock open and no pending answer able to
    // store one.
    ~LogindPowerInhibitor() override { release(); }

    void hold() override
    {
        // A held lock or a call still in flight means hold already ran, so a second Inhibit call
        // is never sent.
        if (state_->lock.isValid() || state_->pending)
            return;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            qInfo() << "no system bus: the computer may sleep during the firmware upgrade";
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep:idle") << QStringLiteral("TAVRO STUDIO") << QStringLiteral("Firmware upgrade")
             << QStringLiteral("block");
        // pending is set before the call goes out, so a hold made while the answer is still out
        // returns early.
        state_->pending = true;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        // The callback keeps only a weak pointer and this request's generation. If the inhibitor
        // is destroyed, or release bumps the generation before the answer arrives, the comparison
        // below fails and the reply is ignored.
        const std::weak_ptr<State> weak = state_;
        const quint64 generation = state_->generation;
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [weak, generation](QDBusPendingCallWatcher *finished) {
                             // The watcher deletes itself on every path, including the early
                             // returns below.
                             finished->deleteLater();
                             const std::shared_ptr<State> state = weak.lock();
                             // Released (or gone) meanwhile: the answer's descriptor closes with it.
                             if (!state || state->generation != generation)
                                 return;
                             state->pending = false;
                             const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                             if (reply.isError()) {
                                 qInfo() << "no login manager inhibitor: the computer may sleep during the firmware"
                                            " upgrade:"
                                         << reply.error().message();
                                 return;
                             }
                             state->lock = reply.value();
                         });
    }

    void release() override
    {
        // Bumping the generation invalidates any answer still out, so release works even before
        // hold's reply has arrived.
        ++state_->generation;
        state_->pending = false;
        // Replacing the descriptor with an empty one drops the held lock. On a state that never
        // held one, nothing changes.
        state_->lock = QDBusUnixFileDescriptor();
    }

private:
    struct State
    {
        QDBusUnixFileDescriptor lock;
        bool pending = false;
        quint64 generation = 0;
    };
    std::shared_ptr<State> state_;
};

} // namespace

std::unique_ptr<PowerInhibitor> createSystemPowerInhibitor()
{
    return std::make_unique<LogindPowerInhibitor>();
}
