/*
 * Emulates a networked camera for tests, on its own thread, so that code under test can find it by
 * multicast probe and talk to it over TCP links. A private Impl owns a thread and a context
 * object; every socket, timer and link is created and used on that thread, and the public methods
 * either post blocking work to it through run() or touch the state under the shared mutex. Each
 * datagram or TCP read is handed to a lib_ulink parser, whose receive callback onPacket routes
 * packets to onProbe or onRequest. Those answer from scripted or default rules and record what
 * arrived, so the test can read it back. start() must succeed before the other calls that use the
 * server or links.
 */
#include "NetDeviceEmulator.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include <cjson/cJSON.h>

#include "lib_ulink.h"

namespace tavro::test {
namespace {

constexpr quint16 kLinkPort = 2023;
const QHostAddress kDiscoveryGroup(QStringLiteral("224.0.0.251"));
constexpr int kStatusSuccess = 32;
constexpr int kStatusFailure = 64;
constexpr int kTimeRequestSize = 32;
// How long a camera's clock client waits for the time server's answer.
constexpr int kTimeReplyWaitMs = 1000;

using CommandKey = std::tuple<int, int, int>;

// The library hands a packet's payload to the receive callback inside the
// whole packet, its 10-byte header in front; the data type sits in bits 5-7
// of the header's type byte. -1 when the header does not match the payload.
int dataTypeOf(const uint8_t *payload, uint16_t length)
{
    // Steps back over the header from the payload pointer; the first two bytes hold the packet
    // length, low byte first.
    const uint8_t *packet = payload - ULINK_PACKET_HEAD_LEN;
    const uint16_t packetLength = uint16_t(packet[0] | (packet[1] << 8));
    // A length that does not equal header plus payload means the pointer did not sit inside a
    // whole packet, so the type byte cannot be trusted.
    if (packetLength != length + ULINK_PACKET_HEAD_LEN)
        return -1;
    return packet[4] >> 5;
}

// Re-serializes a JSON payload without whitespace, so that recorded requests compare as text
// regardless of the sender's formatting; empty input gives an empty array and text that is not
// JSON comes back unchanged.
QByteArray compactJson(const uint8_t *payload, uint16_t length)
{
    if (length == 0)
        return {};
    cJSON *root = cJSON_ParseWithLength(reinterpret_cast<const char *>(payload), length);
    if (root == nullptr)
        return QByteArray(reinterpret_cast<const char *>(payload), length);
    char *text = cJSON_PrintUnformatted(root);
    QByteArray json(text);
    cJSON_free(text);
    cJSON_Delete(root);
    return json;
}

QByteArray statusJson(int status)
{
    // For example 32 gives {"status_code":32}.
    return QByteArrayLiteral("{\"status_code\":") + QByteArray::number(status) + '}';
}

} // namespace

class NetDeviceEmulator::Impl
{
public:
    // One accepted link with its own parser.
    struct Connection
    {
        // Back pointer used by the static callbacks, which only receive the link's user data.
        Impl *owner = nullptr;
        QTcpSocket *socket = nullptr;
        lib_ulink *link = nullptr;
        // Set only while sendReplies runs, so sendOnLink appends to this buffer instead of writing
        // each frame.
        QByteArray *collect = nullptr; // frames go here instead of the socket
    };

    Impl()
    {
        thread.setObjectName(QStringLiteral("NetDeviceEmulator"));
        // The context object carries the thread affinity: queued work, timers and signal
        // connections made against it all run on this thread.
        context.moveToThread(&thread);
        thread.start();
    }

    ~Impl()
    {
        // Teardown runs on the device thread because the sockets and timers live there; only
        // afterwards is the thread stopped and joined.
        run([this] {
            for (Connection *connection : connections)
                dropConnection(connection);
            connections.clear();
            // Time queries still waiting for their server.
            qDeleteAll(context.findChildren<QUdpSocket *>());
            delete server;
            delete probeSocket;
            delete answerSocket;
            if (discoveryLink != nullptr)
                (void)lib_ulink_destroy(discoveryLink);
            discoveryLink = nullptr;
        });
        thread.quit();
        thread.wait();
    }

    // Runs work on the device's thread and waits for it.
    void run(const std::function<void()> &work)
    {
        // Blocks the caller until the work has run, so the work may capture locals by reference;
        // calling this from the device thread itself would deadlock.
        QMetaObject::invokeMethod(&context, work, Qt::BlockingQueuedConnection);
    }

    // Both the discovery link and each TCP link use the same encryption setup and the shared
    // receive callback; the send callback and user data tell them apart.
    lib_ulink *makeLink(void *userData, lib_ulink_send_cb send)
    {
        lib_ulink_init_info info{};
        info.send_cb = send;
        info.user_data = userData;
        std::memcpy(info.aes_key, lib_ulink_default_aes_key, sizeof info.aes_key);
        info.encrypt_enable = 1;
        info.encrypt_mode = LIB_ULINK_ENCRYPT_MODE_AES_128_CBC;
        info.recv_cb = &Impl::onPacket;
        lib_ulink *link = lib_ulink_create(&info);
        (void)lib_ulink_enable(link);
        return link;
    }

    bool startOnThread(quint16 discoveryPort, const QHostAddress &wanted)
    {
        auto *random = QRandomGenerator::global();
        // A wanted address is tried alone: a device back on the network
        // keeps its address or does not come back.
        const int attempts = wanted.isNull() ? 64 : 1;
        // Tries random loopback addresses until one accepts the link port, so several emulators
        // can run at once on the same port.
        for (int attempt = 0; attempt < attempts && server == nullptr; ++attempt) {
            // The random address is 127.a.b.c with a and c in 1..254 and b in 0..255, e.g.
            // 127.12.0.56.
            const QHostAddress candidate =
                !wanted.isNull() ? wanted
                                 : QHostAddress(quint32((127u << 24) | (random->bounded(1u, 255u) << 16) |
                                                        (random->bounded(0u, 256u) << 8) | random->bounded(1u, 255u)));
            auto *candidateServer = new QTcpServer;
            if (!candidateServer->listen(candidate, kLinkPort)) {
                delete candidateServer;
                continue;
            }
            server = candidateServer;
            own = candidate;
        }
        if (server == nullptr) {
            qWarning() << "[emulator] no loopback address took the link port" << kLinkPort;
            return false;
        }
        // Every link on the fixed port is accepted on the device thread.
        QObject::connect(server, &QTcpServer::newConnection, &context, [this] { acceptConnections(); });

        answerSocket = new QUdpSocket;
        // Answers leave from the emulator's own address on an ephemeral port, so a client sees
        // them as coming from this device.
        if (!answerSocket->bind(own, 0)) {
            qWarning() << "[emulator] answer socket:" << answerSocket->errorString();
            return false;
        }
        probeSocket = new QUdpSocket;
        // Shared binding lets several emulators and the client listen on the same discovery port.
        if (!probeSocket->bind(QHostAddress::AnyIPv4, discoveryPort,
                               QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            qWarning() << "[emulator] probe socket on port" << discoveryPort << ":" << probeSocket->errorString();
            return false;
        }
        // Joins the group only on the interface named "lo", so probes never need a real network.
        if (!probeSocket->joinMulticastGroup(kDiscoveryGroup, QNetworkInterface::interfaceFromName(QStringLiteral("lo")))) {
            qWarning() << "[emulator] joining the discovery group:" << probeSocket->errorString();
            return false;
        }
        QObject::connect(probeSocket, &QUdpSocket::readyRead, &context, [this] { readProbes(); });
        discoveryLink = makeLink(this, &Impl::sendAnswerDatagram);
        return discoveryLink != nullptr;
    }

    // ---- discovery

    void readProbes()
    {
        while (probeSocket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = probeSocket->receiveDatagram();
            // The sender is stored before parsing so that an answer sent for this probe through
            // sendAnswerDatagram goes back to it.
            answerTo = datagram.senderAddress();
            answerPort = quint16(datagram.senderPort());
            // No TCP connection is involved in discovery.
            current = nullptr;
            const QByteArray bytes = datagram.data();
            (void)lib_ulink_receive_data(discoveryLink, reinterpret_cast<const uint8_t *>(bytes.constData()),
                                         uint16_t(bytes.size()));
        }
    }

    static int sendAnswerDatagram(lib_ulink_init_info info, const uint8_t *frame, uint16_t length)
    {
        auto *self = static_cast<Impl *>(info.user_data);
        (void)self->answerSocket->writeDatagram(reinterpret_cast<const char *>(frame), length, self->answerTo,
                                                self->answerPort);
        return 0;
    }

    QByteArray discoveryAnswer()
    {
        DiscoveryValues values;
        {
            QMutexLocker locker(&mutex);
            values = discovery;
        }
        cJSON *root = cJSON_CreateObject();
        const auto text = [root](const char *key, const QString &value) {
            cJSON_AddStringToObject(root, key, value.toUtf8().constData());
        };
        const auto number = [root](const char *key, int value) { cJSON_AddNumberToObject(root, key, value); };
        // An empty srcIp falls back to the address the emulator is listening on.
        text("src_ip", values.srcIp.isEmpty() ? own.toString() : values.srcIp);
        text("device_name", values.deviceName);
        text("device_model", values.deviceModel);
        text("device_id", values.deviceId);
        number("battery_level", values.batteryLevel);
        number("charge_status", values.chargeStatus);
        number("uvc_is_using", values.uvcIsUsing);
        number("record_is_using", values.recordIsUsing);
        number("rtmp_stream_push_is_using", values.rtmpStreamPushIsUsing);
        number("rist_stream_push_is_using", values.ristStreamPushIsUsing);
        number("rtsp_stream_push_is_using", values.rtspStreamPushIsUsing);
        number("network_cmd_transfer_is_connected", values.networkCmdTransferIsConnected);
        text("wifi_ssid", values.wifiSsid);
        number("wifi_rssi", values.wifiRssi);
        number("is_ap_mode_open", values.isApModeOpen);
        char *printed = cJSON_PrintUnformatted(root);
        QByteArray json(printed);
        cJSON_free(printed);
        cJSON_Delete(root);
        return json;
    }

    // ---- links

    void acceptConnections()
    {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            auto *connection = new Connection;
            connection->owner = this;
            connection->socket = socket;
            connection->link = makeLink(connection, &Impl::sendOnLink);
            connections.append(connection);
            {
                QMutexLocker locker(&mutex);
                // accepted only grows, while open follows the list size; the timer marks the first
                // link ever accepted.
                ++accepted;
                open = int(connections.size());
                if (!sinceFirstLink.isValid())
                    sinceFirstLink.start();
            }
            QObject::connect(socket, &QTcpSocket::readyRead, &context, [this, connection] {
                const QByteArray bytes = connection->socket->readAll();
                // Lets onRequest, called back from inside the parser, know which connection the
                // packet came from.
                current = connection;
                const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
                for (qsizetype done = 0; done < bytes.size();) {
                    // A read larger than the parser accepts in one call is fed in successive
                    // pieces of at most LIB_ULINK_RECEIVE_MAX_LEN bytes.
                    const auto piece = uint16_t(std::min<qsizetype>(bytes.size() - done, LIB_ULINK_RECEIVE_MAX_LEN));
                    (void)lib_ulink_receive_data(connection->link, data + done, piece);
                    done += piece;
                }
                current = nullptr;
            });
            QObject::connect(socket, &QTcpSocket::disconnected, &context, [this, connection] {
                // Removing it before dropping makes any delayed send already scheduled for this
                // connection find it gone and do nothing.
                connections.removeOne(connection);
                dropConnection(connection);
                QMutexLocker locker(&mutex);
                open = int(connections.size());
            });
        }
    }

    void dropConnection(Connection *connection)
    {
        (void)lib_ulink_destroy(connection->link);
        // Cutting the socket's signals keeps its slots from running with the Connection that is
        // about to be deleted; deleteLater avoids deleting the socket inside its own signal.
        connection->socket->disconnect();
        connection->socket->deleteLater();
        delete connection;
    }

    // Frames built by the parser for a TCP link go to the socket, or to the collect buffer while
    // one is set.
    static int sendOnLink(lib_ulink_init_info info, const uint8_t *frame, uint16_t length)
    {
        auto *connection = static_cast<Connection *>(info.user_data);
        if (connection->collect != nullptr)
            connection->collect->append(reinterpret_cast<const char *>(frame), length);
        else
            (void)connection->socket->write(reinterpret_cast<const char *>(frame), length);
        return 0;
    }

    // Sends json as a response packet with the given type and command numbers on this connection.
    void reply(Connection *connection, int dataType, int module, int group, int id, const QByteArray &json)
    {
        lib_ulink_head_info head{};
        head.is_response = 1;
        (void)lib_ulink_send_packet(connection->link, &head, uint8_t(dataType), uint8_t(module), uint8_t(group),
                                    uint8_t(id), reinterpret_cast<const uint8_t *>(json.constData()),
                                    uint32_t(json.size()));
    }

    // ---- requests

    static int onPacket(lib_ulink *link, uint8_t module, uint8_t group, uint8_t id, uint8_t isResponse,
                        const uint8_t *payload, uint16_t length)
    {
        Request request;
        request.module = module;
        request.group = group;
        request.id = id;
        request.dataType = dataTypeOf(payload, length);
        request.isResponse = isResponse != 0;
        request.json = compactJson(payload, length);
        // The send callback identifies the link kind: the discovery link carries the Impl, a TCP
        // link carries its Connection.
        if (link->init_info.send_cb == &Impl::sendAnswerDatagram)
            static_cast<Impl *>(link->init_info.user_data)->onProbe(request);
        else
            static_cast<Connection *>(link->init_info.user_data)->owner->onRequest(request);
        return 0;
    }

    void onProbe(const Request &request)
    {
        // Only non-response packets with command numbers 6, 5, 0 count as probes.
        if (request.isResponse || request.module != 6 || request.group != 5 || request.id != 0)
            return;
        bool answer = true;
        {
            QMutexLocker locker(&mutex);
            probes.append(answerTo);
            if (!sinceFirstProbe.isValid())
                sinceFirstProbe.start();
            // A probe is recorded even when answers are switched off, so tests can see the client
            // kept probing.
            answer = discoveryAnswered;
        }
        if (!answer)
            return;
        lib_ulink_head_info head{};
        head.is_response = 1;
        const QByteArray json = discoveryAnswer();
        (void)lib_ulink_send_packet(discoveryLink, &head, uint8_t(request.dataType < 0 ? 5 : request.dataType), 6,
                                    5, 0, reinterpret_cast<const uint8_t *>(json.constData()),
                                    uint32_t(json.size()));
    }

    void onRequest(const Request &request)
    {
        Connection *connection = current;
        Answer answer;
        bool answered = false;
        bool closeAfter = false;
        bool askTimeServer = false;
        {
            QMutexLocker locker(&mutex);
            // Every request is recorded, responses included, before deciding on any answer.
            requests.append(request);
            // A script for the command takes precedence over the built-in rules; while its
            // dropFirst is above zero each request uses one up and gets no answer, e.g. dropFirst
            // 2 leaves the first two unanswered and answers the third.
            const auto scripted = scripts.find({request.module, request.group, request.id});
            if (scripted != scripts.end()) {
                if (scripted->second.dropFirst > 0) {
                    --scripted->second.dropFirst;
                } else {
                    answer = scripted->second;
                    answered = true;
                }
            } else if (request.module == 1 && request.group == 0 && request.id == 5) {
                // Silent leaves the request unanswered; otherwise the status is success for Accept
                // and failure for the rest.
                answered = verifyAnswer != VerifyAnswer::Silent;
                answer.json = statusJson(verifyAnswer == VerifyAnswer::Accept ? kStatusSuccess : kStatusFailure);
            } else if (request.module == 6 && request.group == 3 && request.id == 0) {
                // Answered with an empty payload when heartbeats are enabled.
                answered = heartbeatAnswered;
            } else if (request.module == 6 && request.group == 6 && request.id == 0) {
                answered = true;
                // This command is answered with success and then the link is closed from this
                // side.
                closeAfter = true;
                answer.json = statusJson(kStatusSuccess);
            } else if (request.module == 6 && request.group == 7 && request.id == 0) {
                // Ignored requests use up the counter first; after that, the time server is
                // queried only when setTimeServerQueried enabled it, and otherwise the request
                // gets no answer.
                if (timeSyncsIgnored > 0)
                    --timeSyncsIgnored;
                else
                    askTimeServer = timeServerQueried;
            }
        }
        if (askTimeServer && !request.isResponse && connection != nullptr) {
            queryTimeServer(connection, request);
            return;
        }
        // Responses from the client and packets that came without a current connection are never
        // answered.
        if (!answered || request.isResponse || connection == nullptr)
            return;

        const int dataType = request.dataType < 0 ? 5 : request.dataType;
        QPointer<QTcpSocket> socket = connection->socket;
        // Captures copies, since with a delay the request and answer are gone by the time it runs;
        // the guard skips the reply when the socket or connection was dropped meanwhile.
        const auto send = [this, connection, socket, dataType, request, answer, closeAfter] {
            if (socket.isNull() || !connections.contains(connection))
                return;
            reply(connection, dataType, request.module, request.group, request.id, answer.json);
            if (closeAfter)
                socket->disconnectFromHost();
        };
        if (answer.delayMs > 0)
            QTimer::singleShot(answer.delayMs, &context, send);
        else
            send();
    }

    // One time request to the server the request names; the answer to the
    // request follows the server's reply or its absence.
    void queryTimeServer(Connection *connection, const Request &request)
    {
        const int dataType = request.dataType < 0 ? 5 : request.dataType;
        QPointer<QTcpSocket> link = connection->socket;
        // Sends the status reply unless the link went away while waiting for the time server.
        const auto answerWith = [this, connection, link, dataType, request](int status) {
            if (link.isNull() || !connections.contains(connection))
                return;
            reply(connection, dataType, request.module, request.group, request.id, statusJson(status));
        };

        const QJsonObject named = QJsonDocument::fromJson(request.json).object();
        // The server address and port come from the request's own JSON; missing keys give a null
        // address or port 0, which both fail the check below.
        const QHostAddress server(named.value(QLatin1String("ntp_server_ip")).toString());
        const int port = named.value(QLatin1String("ntp_server_port")).toInt();
        // A test never reaches beyond this computer.
        auto *socket = new QUdpSocket(&context);
        // Any address off loopback, a port outside 1..65535 or a failed bind answers failure at
        // once.
        if (!server.isLoopback() || port <= 0 || port > 65535 || !socket->bind(own, 0)) {
            delete socket;
            answerWith(kStatusFailure);
            return;
        }
        // Shared flag so that only the first of the server's reply and the timeout answers the
        // request.
        auto done = std::make_shared<bool>(false);
        const auto finish = [socket, done, answerWith](int status) {
            if (*done)
                return;
            *done = true;
            answerWith(status);
            socket->deleteLater();
        };
        QObject::connect(socket, &QUdpSocket::readyRead, socket, [socket, finish] {
            while (socket->hasPendingDatagrams()) {
                // Only a datagram of exactly the request's size counts as the server's reply;
                // others are read and ignored.
                if (socket->receiveDatagram().data().size() == kTimeRequestSize)
                    finish(kStatusSuccess);
            }
        });
        // The timer is tied to the socket, so it cannot fire after finish has already deleted it.
        QTimer::singleShot(kTimeReplyWaitMs, socket, [finish] { finish(kStatusFailure); });
        (void)socket->writeDatagram(QByteArray(kTimeRequestSize, '\0'), server, quint16(port));
    }

    QThread thread;
    QObject context;
    QTcpServer *server = nullptr;
    QUdpSocket *probeSocket = nullptr;
    QUdpSocket *answerSocket = nullptr;
    lib_ulink *discoveryLink = nullptr;
    QHostAddress own;
    // Sender of the probe being parsed; used by sendAnswerDatagram.
    QHostAddress answerTo;
    quint16 answerPort = 0;
    QList<Connection *> connections;
    // Connection whose bytes are being parsed, null outside a read.
    Connection *current = nullptr;

    // Shared with the test's thread.
    mutable QMutex mutex;
    DiscoveryValues discovery;
    bool discoveryAnswered = true;
    VerifyAnswer verifyAnswer = VerifyAnswer::Accept;
    bool heartbeatAnswered = true;
    bool timeServerQueried = false;
    int timeSyncsIgnored = 0;
    // Scripted answers keyed by module, group and id; a later script for the same key replaces the
    // earlier one.
    std::map<CommandKey, Answer> scripts;
    QList<Request> requests;
    QList<QHostAddress> probes;
    QElapsedTimer sinceFirstProbe;
    QElapsedTimer sinceFirstLink;
    // Links accepted since start, against links still open.
    int accepted = 0;
    int open = 0;
};

NetDeviceEmulator::NetDeviceEmulator()
    : d(std::make_unique<Impl>())
{
}

NetDeviceEmulator::~NetDeviceEmulator() = default;

bool NetDeviceEmulator::start(quint16 discoveryPort)
{
    // A null address asks for a random loopback address.
    return start(discoveryPort, QHostAddress());
}

bool NetDeviceEmulator::start(quint16 discoveryPort, const QHostAddress &address)
{
    // Only loopback addresses are accepted, so a test never binds to a real network interface.
    if (!address.isNull() && !address.isLoopback())
        return false;
    bool started = false;
    d->run([&] { started = d->startOnThread(discoveryPort, address); });
    if (started) {
        QMutexLocker locker(&d->mutex);
        if (d->discovery.deviceId.isEmpty())
            d->discovery.deviceId = QStringLiteral("EMU-") + d->own.toString();
    }
    return started;
}

QString NetDeviceEmulator::address() const
{
    // Read without the mutex; own is written only during start.
    return d->own.toString();
}

void NetDeviceEmulator::setDiscoveryValues(const DiscoveryValues &values)
{
    QMutexLocker locker(&d->mutex);
    d->discovery = values;
}

NetDeviceEmulator::DiscoveryValues NetDeviceEmulator::discoveryValues() const
{
    QMutexLocker locker(&d->mutex);
    return d->discovery;
}

void NetDeviceEmulator::setDiscoveryAnswered(bool answered)
{
    QMutexLocker locker(&d->mutex);
    d->discoveryAnswered = answered;
}

void NetDeviceEmulator::setVerifyAnswer(VerifyAnswer answer)
{
    QMutexLocker locker(&d->mutex);
    d->verifyAnswer = answer;
}

void NetDeviceEmulator::setHeartbeatAnswered(bool answered)
{
    QMutexLocker locker(&d->mutex);
    d->heartbeatAnswered = answered;
}

void NetDeviceEmulator::setTimeServerQueried(bool queried)
{
    QMutexLocker locker(&d->mutex);
    d->timeServerQueried = queried;
}

void NetDeviceEmulator::ignoreTimeSyncRequests(int count)
{
    QMutexLocker locker(&d->mutex);
    d->timeSyncsIgnored = count;
}

void NetDeviceEmulator::script(int module, int group, int id, const Answer &answer)
{
    QMutexLocker locker(&d->mutex);
    // Replaces any script for the same command, including one whose dropFirst was partly used up.
    d->scripts[{module, group, id}] = answer;
}

void NetDeviceEmulator::setRefuseConnections(bool refuse)
{
    d->run([this, refuse] {
        if (refuse)
            d->server->close();
        else if (!d->server->isListening())
            (void)d->server->listen(d->own, kLinkPort);
    });
}

void NetDeviceEmulator::closeLink()
{
    d->run([this] {
        // Works on a copy because a disconnect can remove the connection from the list while the
        // loop is still running.
        const QList<Impl::Connection *> open = d->connections;
        for (Impl::Connection *connection : open)
            connection->socket->disconnectFromHost();
    });
}

void NetDeviceEmulator::sendReplies(const QList<Reply> &replies)
{
    d->run([this, &replies] {
        // Replies go only to the newest link; with none open nothing is sent.
        if (d->connections.isEmpty())
            return;
        Impl::Connection *connection = d->connections.last();
        // Collect every frame first, so that they leave in one write.
        QByteArray frames;
        connection->collect = &frames;
        for (const Reply &reply : replies)
            d->reply(connection, 5, reply.module, reply.group, reply.id, reply.json);
        connection->collect = nullptr;
        (void)connection->socket->write(frames);
        (void)connection->socket->flush();
    });
}

QList<NetDeviceEmulator::Request> NetDeviceEmulator::requests() const
{
    QMutexLocker locker(&d->mutex);
    return d->requests;
}

int NetDeviceEmulator::requestCount(int module, int group, int id) const
{
    QMutexLocker locker(&d->mutex);
    return int(std::count_if(d->requests.cbegin(), d->requests.cend(), [&](const Request &request) {
        return request.module == module && request.group == group && request.id == id;
    }));
}

void NetDeviceEmulator::clearRequests()
{
    QMutexLocker locker(&d->mutex);
    d->requests.clear();
}

QList<QHostAddress> NetDeviceEmulator::probeSenders() const
{
    QMutexLocker locker(&d->mutex);
    return d->probes;
}

qint64 NetDeviceEmulator::msSinceFirstProbe() const
{
    QMutexLocker locker(&d->mutex);
    // -1 when no probe has arrived yet.
    return d->sinceFirstProbe.isValid() ? d->sinceFirstProbe.elapsed() : -1;
}

qint64 NetDeviceEmulator::msSinceFirstLink() const
{
    QMutexLocker locker(&d->mutex);
    // -1 when no link has been accepted yet.
    return d->sinceFirstLink.isValid() ? d->sinceFirstLink.elapsed() : -1;
}

int NetDeviceEmulator::connectionCount() const
{
    QMutexLocker locker(&d->mutex);
    return d->accepted;
}

int NetDeviceEmulator::openConnectionCount() const
{
    QMutexLocker locker(&d->mutex);
    return d->open;
}

} // namespace tavro::test
