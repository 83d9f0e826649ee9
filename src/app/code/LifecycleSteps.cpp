#include "LifecycleSteps.h"

// Every step stays empty until its subsystem exists.

namespace lifecycle {

void installUpgradeModuleFactories() {}
void installQmlConflictHandler() {}
void createAvGlobalProperties() {}
void chainQmlConflictHandler(const QString &) {}
void installRenderFailureNotifier(QQmlEngine &) {}
void createPreviewConfigManager() {}
void initAccountServices() {}
void createDeviceControllers() {}
void registerPreviewItemTypes() {}
void startMediaEngineBeforeUi() {}
void createAvDeviceManager() {}
void createTitleBarWindow(QQmlEngine &) {}
void attachTitleBarWindow(QQuickWindow &) {}
void trackAppLaunch() {}
void startMediaEngineAfterUi() {}
void startUsbDeviceManager(QQuickWindow &) {}
void followThemeInTitleBar(QQuickWindow &) {}
void registerRemoteKeyInterpreter() {}
void startNetworkDeviceManager(quint16) {}
void markAppQuitting() {}
void shutdownPreviewItems() {}
void silenceMediaEngineLog() {}
void detachLatencyProbes() {}
void teardownMediaEngine() {}
void stopAllVideoEffectManagers() {}
void shutdownMediaController() {}
void trackAppExit() {}
void restoreMediaEngineLogHandler() {}
void flushDeviceRegistry() {}

} // namespace lifecycle
