/*
 * Implements the output watch on PulseAudio's threaded main loop. The constructor makes the loop
 * and context, sets onState and connects. Once the context is ready, onState subscribes to sink
 * and server events and reads the server info, and each qualifying event reads it again.
 * onServerInfo stores the default sink's name under the mutex and queues changed() to the watch's
 * thread; defaultOutputId reads that name under the same mutex. After the start, callbacks run on
 * the loop's thread.
 */
#include "AudioOutputWatch.h"

#include "app/code/tool/thread/ThreadUtils.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <mutex>

struct AudioOutputWatch::Private
{
    QPointer<AudioOutputWatch> owner;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    mutable std::mutex mutex;
    QByteArray defaultId;
    bool threadPrepared = false;

    // Runs first on the sound server client's thread: the crash handler's
    // stack and a name for it.
    void prepareThread()
    {
        if (threadPrepared)
            return;
        threadPrepared = true;
        setCurrentThreadName("[AUDIO][outputs]");
    }

    void announce()
    {
        // The queued lambda checks its own copy again, because the watch may be destroyed between
        // queueing and running.
        QPointer<AudioOutputWatch> watch = owner;
        if (watch)
            QMetaObject::invokeMethod(
                watch.data(),
                [watch] {
                    if (watch)
                        emit watch->changed();
                },
                Qt::QueuedConnection);
    }

    void readServer()
    {
        pa_operation *operation = pa_context_get_server_info(context, &Private::onServerInfo, this);
        // The reply still reaches onServerInfo after the unref; a null operation means the request
        // was not sent and nothing is announced.
        if (operation)
            pa_operation_unref(operation);
    }

    static void onServerInfo(pa_context *, const pa_server_info *info, void *self)
    {
        auto *d = static_cast<Private *>(self);
        if (info) {
            std::lock_guard lock(d->mutex);
            // A server with no default sink leaves the id empty, which reads the same as unknown.
            d->defaultId = QByteArray(info->default_sink_name ? info->default_sink_name : "");
        }
        d->announce();
    }

    static void onEvent(pa_context *, pa_subscription_event_type_t type, uint32_t, void *self)
    {
        auto *d = static_cast<Private *>(self);
        // e.g. a sink being added or removed reads the server again and any server event does too,
        // but a sink's change event does not.
        const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // A sink's own changes (its volume, its mute) change no list.
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER
            || (facility == PA_SUBSCRIPTION_EVENT_SINK && kind != PA_SUBSCRIPTION_EVENT_CHANGE))
            d->readServer();
    }

    static void onState(pa_context *context, void *self)
    {
        auto *d = static_cast<Private *>(self);
        // The first states are reported from the connect call, on the
        // thread that makes the watch: that thread keeps its own name.
        if (pa_threaded_mainloop_in_thread(d->loop))
            d->prepareThread();
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            // The callback is set before subscribing so no event arrives without a handler; the
            // read that follows learns the default without waiting for an event.
            pa_context_set_subscribe_callback(context, &Private::onEvent, d);
            pa_operation *operation = pa_context_subscribe(
                context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER), nullptr,
                nullptr);
            if (operation)
                pa_operation_unref(operation);
            d->readServer();
            break;
        }
        case PA_CONTEXT_FAILED:
            qInfo() << "AudioOutputWatch: no sound server, output changes are not followed";
            break;
        default:
            break;
        }
    }
};

AudioOutputWatch::AudioOutputWatch(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->owner = this;
    d->loop = pa_threaded_mainloop_new();
    if (!d->loop)
        return;
    d->context = pa_context_new(pa_threaded_mainloop_get_api(d->loop), "TAVRO STUDIO output watch");
    if (!d->context)
        return;
    // Set before connecting so the states reported from inside the connect call are seen.
    pa_context_set_state_callback(d->context, &Private::onState, d.get());
    // Never starts a server of its own.
    if (pa_context_connect(d->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        qInfo() << "AudioOutputWatch: no sound server, output changes are not followed";
        return;
    }
    if (pa_threaded_mainloop_start(d->loop) < 0)
        qWarning() << "AudioOutputWatch: the sound server client's thread did not start";
}

AudioOutputWatch::~AudioOutputWatch()
{
    if (d->loop && d->context) {
        // Clearing the callbacks under the loop's lock means none of them runs against Private
        // after this point.
        pa_threaded_mainloop_lock(d->loop);
        pa_context_set_subscribe_callback(d->context, nullptr, nullptr);
        pa_context_set_state_callback(d->context, nullptr, nullptr);
        pa_context_disconnect(d->context);
        pa_threaded_mainloop_unlock(d->loop);
    }
    // Stop joins the loop's thread and is called after unlocking, as PulseAudio requires; the
    // context is unreffed before the loop that serves it is freed.
    if (d->loop)
        pa_threaded_mainloop_stop(d->loop);
    if (d->context)
        pa_context_unref(d->context);
    if (d->loop)
        pa_threaded_mainloop_free(d->loop);
}

QByteArray AudioOutputWatch::defaultOutputId() const
{
    std::lock_guard lock(d->mutex);
    return d->defaultId;
}
