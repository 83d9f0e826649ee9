/*
 * Keeps a queue of usage events under queueMutex. track fills it from any thread, and flushEvents
 * drains it in batches of at most batchSize, with only one batch out at a time (inFlight). The
 * reporter answers through onBatchDone. A failed batch is appended to the pending JSON file, and a
 * follow-up flush is scheduled while events remain. initialize reads the pending file back into
 * the queue and removes it, and persistQueued appends whatever is still queued at quit. The user
 * id and common properties live under propertiesMutex and are copied into each event when it is
 * tracked.
 */
#include "AnalyticsManager.h"

#include "HttpAnalyticsReporter.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/rpc/CloudRpcMessages.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

#include <utility>

namespace {

// kMinFlushIntervalMs is the floor of setFlushInterval, and kMaxBatchSize is the ceiling of
// setBatchSize, the same 100 the reporter sends per call.
constexpr int kDefaultFlushIntervalMs = 30000;
constexpr int kDefaultFollowUpMs = 100;
constexpr int kMinFlushIntervalMs = 5000;
constexpr int kMaxBatchSize = 100;

// initialize reads the timer period once, and onBatchDone reads the follow-up delay at each batch,
// so setTimingForTesting must come before initialize to change the period.
std::atomic<int> g_flushIntervalMs{kDefaultFlushIntervalMs};
std::atomic<int> g_followUpMs{kDefaultFollowUpMs};

// Used for the session id, made once per run in the constructor, and for every event id; the form
// has no braces.
QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// cleanPath folds the doubled or stray separators that can appear where the caches path and the
// suffix meet.
QString pendingFolderPath()
{
    return QDir::cleanPath(FileStoreManager::getCachesPath() + AnalyticsPendingFile::FolderSuffix);
}

} // namespace

namespace {

// Lets late code, such as quit handling, reach the manager without constructing it; release on
// store and acquire on load make the constructed object visible to the reader.
std::atomic<AnalyticsManager *> madeManager{nullptr};

} // namespace

AnalyticsManager *AnalyticsManager::getInstance()
{
    static AnalyticsManager instance;
    // Stored at every call, which is harmless because the static always has the same address.
    madeManager.store(&instance, std::memory_order_release);
    return &instance;
}

AnalyticsManager *AnalyticsManager::existingInstance()
{
    return madeManager.load(std::memory_order_acquire);
}

AnalyticsManager::AnalyticsManager()
    : sessionId(newUuid())
{
}

AnalyticsManager::~AnalyticsManager()
{
    // May run after the application object has gone: nothing here may need
    // it.
    persistQueued();
}

void AnalyticsManager::persistQueued()
{
    QMutexLocker locker(&queueMutex);
    // exchange empties the queue under the lock, so a second call finds nothing and writes no
    // event twice; a batch held by the reporter is not in the queue.
    if (!queue.isEmpty())
        persistEvents(std::exchange(queue, {}));
}

QString AnalyticsManager::pendingFilePath()
{
    return pendingFolderPath() + AnalyticsPendingFile::FileSuffix;
}

// Must run once on the GUI thread: the timer and the connections belong to this object's thread.
void AnalyticsManager::initialize()
{
    reporter = std::make_unique<HttpAnalyticsReporter>(this);

    // A timer from an earlier call is deleted first (null the first time), so only one timer
    // ticks.
    delete flushTimer;
    flushTimer = new QTimer(this);
    // 30000 ms unless setTimingForTesting changed g_flushIntervalMs before this call.
    flushTimer->setInterval(g_flushIntervalMs.load());
    connect(flushTimer, &QTimer::timeout, this, &AnalyticsManager::onFlushTimer);
    flushTimer->start();

    setCommonProperty(QStringLiteral("app_version"), QCoreApplication::applicationVersion());
    setCommonProperty(QStringLiteral("os"), QSysInfo::productType());
    setCommonProperty(QStringLiteral("os_version"), QSysInfo::productVersion());
    setCommonProperty(QStringLiteral("arch"), QSysInfo::currentCpuArchitecture());
    // What the cloud files this program's events under.
    setCommonProperty(QStringLiteral("platform"), QStringLiteral("windows"));

    AuthManager *auth = AuthManager::getInstance();
    // setUserId comes before track, so the success event already carries the new user in its
    // userId field and its properties.
    connect(auth, &AuthManager::loginSucceeded, this, [this](const UserInfo &user) {
        setUserId(user.userId);
        track(AnalyticsEventNames::LoginSuccess, QJsonObject());
    });
    connect(auth, &AuthManager::loginFailed, this, [this](const AuthError &error) {
        trackAuthFailure(AnalyticsEventNames::LoginFailure, error.code, error.message);
    });
    connect(auth, &AuthManager::logoutCompleted, this, [this] {
        // Still with the user who left.
        track(AnalyticsEventNames::Logout, QJsonObject());
        clearUserId();
    });
    connect(auth, &AuthManager::registerSucceeded, this, [this](const UserInfo &user) {
        setUserId(user.userId);
        track(AnalyticsEventNames::RegisterSuccess, QJsonObject());
    });
    connect(auth, &AuthManager::registerFailed, this, [this](const AuthError &error) {
        trackAuthFailure(AnalyticsEventNames::RegisterFailure, error.code, error.message);
    });

    // Persisted events join the end of the queue, behind any tracked before initialize, and go out
    // on the next tick or the next track that fills a batch.
    loadPersistedEvents();
    qInfo().noquote() << "[AnalyticsManager] initialized, session:" << sessionId;
}

// The reporter fills error_code and error_msg only for success events, so failures carry what is
// passed here.
void AnalyticsManager::trackAuthFailure(const QString &event, int code, const QString &message)
{
    track(event, QJsonObject{{QStringLiteral("error_code"), code}, {QStringLiteral("error_msg"), message}});
}

// Properties are the common ones first, then the caller's laid over them key by key, so a caller's
// key wins: common {os: "windows"} plus {os: "x"} gives os "x".
void AnalyticsManager::track(const QString &event, const QJsonObject &properties)
{
    AnalyticsEvent record;
    record.event = event;
    record.eventId = newUuid();
    record.timestamp = vx::wallclock::nowMs();
    record.sessionId = sessionId;
    {
        // userId and commonProperties are read under one lock, and setUserId changes both under
        // it, so an event never mixes two sign-ins.
        QMutexLocker locker(&propertiesMutex);
        record.userId = userId;
        record.properties = commonProperties;
    }
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        record.properties.insert(it.key(), it.value());

    // length and threshold are taken under the lock, but the flush runs outside it, because
    // flushEvents locks the same non-recursive mutex.
    qsizetype length = 0;
    int threshold = 0;
    {
        QMutexLocker locker(&queueMutex);
        queue.append(std::move(record));
        length = queue.size();
        threshold = batchSize.load();
    }
    // With batchSize 20, the 20th queued event starts a flush at once; while paused, events only
    // accumulate.
    if (length >= threshold && !paused.load())
        flushEvents();
}

void AnalyticsManager::flush()
{
    flushEvents();
}

void AnalyticsManager::onFlushTimer()
{
    flushEvents();
}

// Returns while paused, while a batch is out, or before a reporter exists. Otherwise it sends the
// first min(queue size, batchSize) events: 45 queued with batch 20 sends 20 and leaves 25 for the
// follow-up.
void AnalyticsManager::flushEvents()
{
    if (paused.load() || inFlight.load() || !reporter)
        return;
    QList<AnalyticsEvent> batch;
    {
        QMutexLocker locker(&queueMutex);
        if (queue.isEmpty())
            return;
        const qsizetype count = qMin<qsizetype>(queue.size(), batchSize.load());
        batch = queue.mid(0, count);
        queue.remove(0, count);
    }
    // Set before reportEvents, because a reporter may call done before returning and onBatchDone
    // clears this flag.
    inFlight.store(true);
    // The lambda holds its own copy of the batch, which onBatchDone writes to the pending file if
    // delivery fails.
    reporter->reportEvents(batch, [this, batch](bool ok) { onBatchDone(batch, ok); });
}

void AnalyticsManager::onBatchDone(const QList<AnalyticsEvent> &batch, bool ok)
{
    // Cleared first, so the follow-up flush scheduled below is not turned away.
    inFlight.store(false);
    if (!ok) {
        // Not queued again: it waits in the file for the next start.
        persistEvents(batch);
        qWarning() << "[AnalyticsManager] report failed, persisted" << batch.size() << "events";
    }
    QMutexLocker locker(&queueMutex);
    // The follow-up goes through a single-shot timer after g_followUpMs (100 ms by default), so a
    // reporter that calls done before returning does not nest flushes.
    if (!queue.isEmpty() && !paused.load())
        QTimer::singleShot(g_followUpMs.load(), this, &AnalyticsManager::flushEvents);
}

// Appends to the array already in the file, capped at kMaxPendingEvents in total: with 480 stored
// and 50 new, only the first 20 are added. A file that exists but does not parse as an array is
// overwritten with just the new events.
void AnalyticsManager::persistEvents(const QList<AnalyticsEvent> &events)
{
    QDir().mkpath(pendingFolderPath());
    const QString path = pendingFilePath();

    QJsonArray pending;
    QFile file(path);
    if (file.exists()) {
        // A file that is there but cannot be read may still hold events
        // worth more than these: it is not overwritten.
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "[AnalyticsManager] pending file unreadable, dropped" << events.size()
                                 << "events:" << file.errorString();
            return;
        }
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        file.close();
        if (document.isArray())
            pending = document.array();
    }
    for (const AnalyticsEvent &event : events) {
        if (pending.size() >= kMaxPendingEvents)
            break;
        pending.append(event.toJson());
    }
    FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(pending), QJsonDocument::Compact);
}

// A missing or unopenable file leaves nothing queued. Non-object entries are skipped. Once the
// file holds an array it is removed, so the same events are not loaded on two starts.
void AnalyticsManager::loadPersistedEvents()
{
    const QString path = pendingFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (!document.isArray())
        return;

    int count = 0;
    {
        QMutexLocker locker(&queueMutex);
        for (const QJsonValue &value : document.array()) {
            if (!value.isObject())
                continue;
            queue.append(AnalyticsEvent::fromJson(value.toObject()));
            ++count;
        }
    }
    QFile::remove(path);
    if (count > 0)
        qInfo() << "[AnalyticsManager] loaded" << count << "persisted events";
}

void AnalyticsManager::setUserId(const QString &id)
{
    QMutexLocker locker(&propertiesMutex);
    userId = id;
    // The id goes into the event's own field and, under "userId", into the common properties.
    commonProperties.insert(QStringLiteral("userId"), id);
}

void AnalyticsManager::clearUserId()
{
    QMutexLocker locker(&propertiesMutex);
    userId.clear();
    commonProperties.remove(QStringLiteral("userId"));
}

void AnalyticsManager::setCommonProperty(const QString &key, const QJsonValue &value)
{
    QMutexLocker locker(&propertiesMutex);
    commonProperties.insert(key, value);
}

void AnalyticsManager::setBatchSize(int size)
{
    // Bounded to 1 to 100: 0 gives 1, and 250 gives 100.
    batchSize.store(qBound(1, size, kMaxBatchSize));
}

// 1000 becomes 5000. Only the running timer changes, not the interval a later initialize takes.
void AnalyticsManager::setFlushInterval(int ms)
{
    if (flushTimer)
        flushTimer->setInterval(qMax(ms, kMinFlushIntervalMs));
}

// track still queues while paused, but neither it, flush, nor the follow-up sends anything.
void AnalyticsManager::pause()
{
    paused.store(true);
    if (flushTimer)
        flushTimer->stop();
}

// Restarts only the timer; queued events wait for its next tick or for the next track that fills a
// batch.
void AnalyticsManager::resume()
{
    paused.store(false);
    if (flushTimer)
        flushTimer->start();
}

void AnalyticsManager::setReporterForTesting(std::unique_ptr<IAnalyticsReporter> replacement)
{
    reporter = std::move(replacement);
}

void AnalyticsManager::setTimingForTesting(int flushIntervalMs, int followUpMs)
{
    g_flushIntervalMs.store(flushIntervalMs > 0 ? flushIntervalMs : kDefaultFlushIntervalMs);
    g_followUpMs.store(followUpMs > 0 ? followUpMs : kDefaultFollowUpMs);
}

void AnalyticsManager::resetForTesting()
{
    // Removes every connection from the account manager to this object, which are those made by
    // initialize.
    disconnect(AuthManager::getInstance(), nullptr, this, nullptr);
    delete flushTimer;
    flushTimer = nullptr;
    // Without a reporter, flushEvents returns at once until initialize or setReporterForTesting
    // supplies one.
    reporter.reset();
    takeQueuedForTesting();
    {
        QMutexLocker locker(&propertiesMutex);
        userId.clear();
        commonProperties = QJsonObject();
    }
    batchSize.store(kDefaultBatchSize);
    paused.store(false);
    inFlight.store(false);
}

QList<AnalyticsEvent> AnalyticsManager::takeQueuedForTesting()
{
    QMutexLocker locker(&queueMutex);
    return std::exchange(queue, {});
}
