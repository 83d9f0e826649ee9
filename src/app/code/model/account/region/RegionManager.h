#pragma once

#include "IRegionProvider.h"

#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

// Decides which API host of the maker's cloud every cloud call goes to, and
// holds the region's data for the account pages. The region follows the
// edition; the global edition in production asks the IP-location check for
// its host; test mode uses a fixed test server instead (callback addresses
// excepted). All operations may be called from any thread.
class RegionManager : public QObject
{
    Q_OBJECT
public:
    static RegionManager *getInstance();
    ~RegionManager() override;

    // Once at start-up, after the application configuration exists.
    void initialize();

    // The API origin for cloud calls; never empty. Logs its answer when the
    // answer or its source changed.
    QString apiHost() const;
    // The production API origin for addresses an outside sign-in service
    // calls back; never the test host.
    QString apiUrl() const;
    RegionType currentRegion() const;
    // Valid until the next region switch: use it at once, never keep it.
    IRegionProvider *provider() const;

    void switchRegion(RegionType to);
    void persistRegion(RegionType region) const;
    static RegionType loadPersistedRegion();

    // Tests: the edition flag and release mode initialize takes in place of
    // the application object's and the application configuration's; nullopt
    // restores those.
    static void setEditionForTesting(std::optional<bool> internal);
    static void setReleaseModeForTesting(std::optional<bool> releaseMode);
    // The application configuration's release switch, or the tests' choice.
    static bool releaseMode();
    // Tests: back to the state before the first initialize (region, host,
    // test mode, the logged answer) and no overrides.
    static void resetForTests();

signals:
    void regionWillChange(RegionType from, RegionType to);
    void regionDidChange(RegionType region);
    void apiHostResolved(const QString &host);

private:
    RegionManager();

    enum HostSource { IpResolved = 0, RegionDefault = 1, Fallback = 2 };

    void applyRegion(RegionType region);
    void applyTestHost();
    void resolveApiHostByIp();
    void onIpCheckReply(const QString &body);
    QString hostFor(bool useResolved, HostSource &source) const;

    mutable QReadWriteLock m_regionLock;
    RegionType m_region = RegionType::Global;
    std::unique_ptr<IRegionProvider> m_provider;

    mutable QReadWriteLock m_hostLock;
    QString m_resolvedHost;

    std::atomic<bool> m_testMode{false};

    mutable QMutex m_logMutex;
    mutable QString m_lastLoggedHost;
    mutable int m_lastLoggedSource = -1;
};
