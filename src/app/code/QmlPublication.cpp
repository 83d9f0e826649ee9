#include "QmlPublication.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/language/AppTranslator.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/InspirationSceneVM.h"
#include "app/code/model/MarkdownPreview.h"
#include "app/code/model/device/DeviceModuleConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/netDevice/NetworkManage.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/view_model/account/AccountVM.h"
#include "app/code/view_model/account/LoginVM.h"
#include "app/code/view_model/account/RegisterVM.h"
#include "app/code/view_model/device/DetailEnhancementVM.h"
#include "app/code/view_model/device/DeviceInfoVM.h"
#include "app/code/view_model/device/DeviceMicInfoVM.h"
#include "app/code/view_model/device/DeviceModuleConfigVM.h"
#include "app/code/view_model/device/FirmwareUpgradeVM.h"
#include "app/code/view_model/device/HdmiOutputVM.h"
#include "app/code/view_model/device/PtzDeviceOptVM.h"
#include "app/code/view_model/device/RemoteDeviceVM.h"
#include "app/code/view_model/device/SdCardOptVM.h"
#include "app/code/view_model/device/UvcConfigVM.h"
#include "app/code/view_model/device/VideoDeviceVM.h"
#include "app/code/view_model/device/color_grading/ColorGradingVM.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/global/ListItemConfig.h"
#include "app/code/view_model/global/VXSwitchViewModel.h"
#include "app/code/view_model/output/Audio/AudioVM.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterVM.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "app/code/view_model/output/LiveConfig/LiveVM.h"
#include "app/code/view_model/output/OutputFlowVM.h"
#include "app/code/view_model/output/Record/RecordVM.h"
#include "app/code/view_model/output/VCamera/VCameraVM.h"
#include "app/code/view_model/AppUpgrade/AppUpgradeVM.h"
#include "app/code/view_model/LinkAppDownload/LinkAppDownloadVM.h"
#include "app/code/view_model/WirelessDevice/WirelessDeviceModel.h"
#include "app/code/view_model/WirelessDevice/WirelessNetworkModel.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>

#include <mutex>

QmlPublisher::QmlPublisher(QQmlEngine &engine, RunGuardBase *runGuard)
    : m_engine(engine)
    , m_runGuard(runGuard)
{
}

QmlPublisher::~QmlPublisher()
{
    while (!m_held.empty())
        m_held.pop_back();
}

void QmlPublisher::publish(const QString &name, QObject *object)
{
    // Whatever QML does with it, the object stays C++'s: the engine's
    // collector must never delete a singleton or an object held here.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    m_engine.rootContext()->setContextProperty(name, object);
    m_published.append(name);
}

QObject *QmlPublisher::published(const QString &name) const
{
    if (!m_published.contains(name))
        return nullptr;
    return m_engine.rootContext()->contextProperty(name).value<QObject *>();
}

namespace {

void registerDeviceModuleTypes(QmlPublisher &)
{
    registerDeviceModuleConfigMetaTypes();
}

// The global view model while a publisher holds it.
QPointer<GlobalViewModel> s_globalViewModel;

void registerLanguageManager(QmlPublisher &)
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        qmlRegisterSingletonType<LanguageManagerV2>(
            "LanguageManager", 1, 0, "LanguageManager", [](QQmlEngine *, QJSEngine *) -> QObject * {
                LanguageManagerV2 *manager = LanguageManagerV2::getInstance();
                // Process-wide: no engine may delete it, or the pointers
                // that callers keep would dangle after quit.
                QQmlEngine::setObjectOwnership(manager, QQmlEngine::CppOwnership);
                return manager;
            });
    });
}

void publishTranslator(QmlPublisher &publisher)
{
    QTranslator *translator = publisher.hold(std::make_unique<AppTranslator>());
    QCoreApplication::installTranslator(translator);
    publisher.publish(QStringLiteral("translator"), translator);
}

// The saved or system language is installed before the first page is built;
// later changes of the stored language reach the manager through the
// settings, and the device registry reads the language from it.
void startLanguage(QmlPublisher &publisher)
{
    LanguageManagerV2 *manager = LanguageManagerV2::getInstance();
    manager->setTranslator(publisher.publishedAs<QTranslator>(QStringLiteral("translator")));
    manager->setEngine(&publisher.engine());
    manager->setCurrentLanguage(LanguageManagerV2::savedOrSystemLanguage());

    GlobalSettingManage::setLanguageApplier(
        [](LanguageType language) { LanguageManagerV2::getInstance()->setCurrentLanguage(language); });
    deviceRegistryHooks().currentLanguage = [] { return int(LanguageManagerV2::getInstance()->currentLanguage()); };
}

// The QML sources' module folders live under both.
void addImportPaths(QmlPublisher &publisher)
{
    QQmlEngine &engine = publisher.engine();
    engine.addImportPath(QStringLiteral(":/qml"));
    engine.addImportPath(QStringLiteral(":/qml/View"));
    qDebug() << "QML引擎自动搜索路径:" << engine.importPathList();
}

// Made on the GUI thread, where their results and timers are delivered. The
// host-network manager starts polling as it is made.
void createDeviceManagers(QmlPublisher &)
{
    UvcFilterManage::getInstance();
    NetworkManage::getInstance();
    NetworkManage::installRegistryHooks();
}

// Held for the run; made right before it is published.
void publishLoginVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("loginVM"), publisher.hold(std::make_unique<LoginVM>()));
}

void publishRegisterVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("registerVM"), publisher.hold(std::make_unique<RegisterVM>()));
}

void publishAccountVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("accountVM"), AccountVM::getInstance());
}

const char *const kSettingsModule = "com.yourcompany.settings";

void registerGlobalSettingInfo(QmlPublisher &)
{
    static std::once_flag registered;
    std::call_once(registered, [] { qmlRegisterType<GlobalSettingInfo>(kSettingsModule, 1, 0, "GlobalSettingInfo"); });
}

void registerGlobalSettingManage(QmlPublisher &)
{
    // Made here, on the GUI thread, whose event loop runs its delayed writes.
    GlobalSettingManage::getInstance();
    static std::once_flag registered;
    std::call_once(registered, [] {
        qmlRegisterSingletonType<GlobalSettingManage>(
            kSettingsModule, 1, 0, "GlobalSettingManage", [](QQmlEngine *, QJSEngine *) -> QObject * {
                GlobalSettingManage *settings = GlobalSettingManage::getInstance();
                // Process-wide: no engine may delete it.
                QQmlEngine::setObjectOwnership(settings, QQmlEngine::CppOwnership);
                return settings;
            });
    });
}

void registerListItemConfig(QmlPublisher &)
{
    ListItemConfig::registerQmlType();
}

void publishAppUpgradeVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("appUpgradeVM"), AppUpgradeVM::getInstance());
}

void publishLinkAppDownloadVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("linkAppDownloadVM"), LinkAppDownloadVM::getInstance());
}

void registerListItemConfigList(QmlPublisher &)
{
    ListItemConfig::registerQmlListType();
}

// The image settings of the device page; each made right before it is
// published, after the UVC filter manager and the language.
void publishUvcConfigVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("uvcConfigVM"), publisher.hold(std::make_unique<UvcConfigVM>()));
}

void publishColorGradingVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("colorGradingVM"), publisher.hold(std::make_unique<ColorGradingVM>()));
}

void registerColorGradingTypes(QmlPublisher &)
{
    ColorGradingVM::registerQmlTypes();
}

void publishHdmiOutputVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("hdmiOutputVM"), publisher.hold(std::make_unique<HdmiOutputVM>()));
}

void registerHdmiOutputVM(QmlPublisher &)
{
    HdmiOutputVM::registerQmlType();
}

void publishDetailEnhancementVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("detailEnhancementVM"), publisher.hold(std::make_unique<DetailEnhancementVM>()));
}

void publishSwitchViewModel(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("cppSwitchViewModel"), publisher.hold(std::make_unique<VXSwitchViewModel>()));
}

// Made after the QML types are registered, before the first page binds to
// the stored settings it mirrors.
void publishGlobalViewModel(QmlPublisher &publisher)
{
    GlobalViewModel *viewModel = publisher.hold(std::make_unique<GlobalViewModel>());
    s_globalViewModel = viewModel;
    publisher.publish(QStringLiteral("cppGlobalViewModel"), viewModel);
}

// Every output command of the views goes through it; held for the run, made
// once the global view model and the outputs' view models are published.
void publishOutputFlowVM(QmlPublisher &publisher)
{
    auto flow = std::make_unique<OutputFlowVM>(RecordVM::getInstance(),
                                               publisher.publishedAs<LiveVM>(QStringLiteral("liveVM")),
                                               VCameraVM::getInstance(), s_globalViewModel.data());
    publisher.publish(QStringLiteral("outputFlowVM"), publisher.hold(std::move(flow)));
}

void publishSignalBus(QmlPublisher &publisher)
{
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    publisher.publish(QStringLiteral("VXGlobalSignalSlot"), bus);
    // The camera-access dialog hangs off the bus.
    QObject::connect(UsbDeviceManager::getInstance(), &UsbDeviceManager::sigCameraAccessDisabled, bus,
                     &VXGlobalSignalSlot::sigCameraAccessDisabled, Qt::UniqueConnection);
}

// The wireless set-up's two models, held for the run: the network list
// first, the connection view model right after it.
void publishWirelessNetworkModel(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("wirelessNetworkModel"), publisher.hold(std::make_unique<WirelessNetworkModel>()));
}

void publishWirelessDeviceModel(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("wirelessDeviceModel"), publisher.hold(std::make_unique<WirelessDeviceModel>()));
}

// The tile is made once the preview view model is known to QML.
void publishPreviewVM(QmlPublisher &publisher)
{
    PreviewVM *viewModel = PreviewVM::getInstance();
    publisher.publish(QStringLiteral("previewVM"), viewModel);
    viewModel->initPreviewItems();
}

// The scene cards exist before any page is shown.
void publishInspirationSceneVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("inspirationSceneVM"), InspirationSceneVM::getInstance());
}

void publishBeautyFilterVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("beautyFileterVM"), BeautyFilterVM::getInstance());
}

// The live list, held for the run; made right before it is published.
void publishLiveVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("liveVM"), publisher.hold(std::make_unique<LiveVM>()));
}

// The restart of the virtual-camera page lets the new process past the
// single-instance guard.
void publishVCameraVM(QmlPublisher &publisher)
{
    VCameraVM *viewModel = VCameraVM::getInstance();
    publisher.publish(QStringLiteral("vCameraVM"), viewModel);
    viewModel->setRunGuard(publisher.runGuard());
}

void publishRecordVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("recordVM"), RecordVM::getInstance());
}

void publishAudioVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("audioVM"), AudioVM::getInstance());
}

// The camera list, the remote controls and the memory-card recording of the
// device page; each made right before it is published, after the device
// managers and the language.
void publishVideoDeviceVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("videoDeviceVM"), publisher.hold(std::make_unique<VideoDeviceVM>()));
}

void publishRemoteDeviceVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("remoteDeviceVM"), publisher.hold(std::make_unique<RemoteDeviceVM>()));
}

void publishDeviceMicInfoVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("deviceMicInfoVM"), publisher.hold(std::make_unique<DeviceMicInfoVM>()));
}

void publishSdCardOptVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("sdCardOptVM"), publisher.hold(std::make_unique<SdCardOptVM>()));
}

void publishAvDeviceManager(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("avDeviceManager"), AvDeviceManager::getInstance());
}

// The device page's tabs, information card and upgrade dialog; each made
// right before it is published.
void publishDeviceModuleConfigVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("deviceModuleConfigVM"), publisher.hold(std::make_unique<DeviceModuleConfigVM>()));
}

void publishDeviceInfoVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("deviceInfoVM"), publisher.hold(std::make_unique<DeviceInfoVM>()));
}

void publishFirmwareUpgradeVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("firmwareUpgradeVM"), publisher.hold(std::make_unique<FirmwareUpgradeVM>()));
}

// The option pages of the device page; made once the option items are known
// to QML.
void publishPtzDeviceOptVM(QmlPublisher &publisher)
{
    publisher.publish(QStringLiteral("ptzDeviceOptVM"), publisher.hold(std::make_unique<PtzDeviceOptVM>()));
}

void registerMarkdownPreviewType(QmlPublisher &)
{
    registerMarkdownPreview();
}

const QmlPublication kPublications[] = {
    {"DeviceModuleConfig", registerDeviceModuleTypes},
    {"LanguageManager", registerLanguageManager},
    {"translator", publishTranslator},
    {"currentLanguage", startLanguage},
    {"importPaths", addImportPaths},
    {"deviceManagers", createDeviceManagers},
    {"loginVM", publishLoginVM},
    {"registerVM", publishRegisterVM},
    {"accountVM", publishAccountVM},
    {"beautyFileterVM", publishBeautyFilterVM},
    {"appUpgradeVM", publishAppUpgradeVM},
    {"linkAppDownloadVM", publishLinkAppDownloadVM},
    {"liveVM", publishLiveVM},
    {"vCameraVM", publishVCameraVM},
    {"recordVM", publishRecordVM},
    {"audioVM", publishAudioVM},
    {"videoDeviceVM", publishVideoDeviceVM},
    {"remoteDeviceVM", publishRemoteDeviceVM},
    {"deviceMicInfoVM", publishDeviceMicInfoVM},
    {"sdCardOptVM", publishSdCardOptVM},
    {"avDeviceManager", publishAvDeviceManager},
    {"deviceModuleConfigVM", publishDeviceModuleConfigVM},
    {"deviceInfoVM", publishDeviceInfoVM},
    {"firmwareUpgradeVM", publishFirmwareUpgradeVM},
    {"ListItemConfig", registerListItemConfig},
    {"ListItemConfigList", registerListItemConfigList},
    {"ptzDeviceOptVM", publishPtzDeviceOptVM},
    {"uvcConfigVM", publishUvcConfigVM},
    {"colorGradingVM", publishColorGradingVM},
    {"ColorGrading", registerColorGradingTypes},
    {"hdmiOutputVM", publishHdmiOutputVM},
    {"HdmiOutputVM", registerHdmiOutputVM},
    {"detailEnhancementVM", publishDetailEnhancementVM},
    {"GlobalSettingInfo", registerGlobalSettingInfo},
    {"GlobalSettingManage", registerGlobalSettingManage},
    {"cppSwitchViewModel", publishSwitchViewModel},
    {"cppGlobalViewModel", publishGlobalViewModel},
    {"outputFlowVM", publishOutputFlowVM},
    {"VXGlobalSignalSlot", publishSignalBus},
    {"previewVM", publishPreviewVM},
    {"wirelessNetworkModel", publishWirelessNetworkModel},
    {"wirelessDeviceModel", publishWirelessDeviceModel},
    {"inspirationSceneVM", publishInspirationSceneVM},
    {"MarkdownPreview", registerMarkdownPreviewType},
};

} // namespace

std::span<const QmlPublication> qmlPublications()
{
    return kPublications;
}

GlobalViewModel *publishedGlobalViewModel()
{
    return s_globalViewModel;
}

void publishToQml(QmlPublisher &publisher)
{
    for (const QmlPublication &publication : qmlPublications())
        publication.publish(publisher);
}
