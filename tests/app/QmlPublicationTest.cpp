/*
 * These tests publish the program's objects to a QML engine through QmlPublisher and publishToQml,
 * then check the result from both C++ and QML. The first test checks which names are published and
 * in what order. It checks that the published names resolve, with their enums, inside a QML
 * component, and that publication logs no unexpected warnings. It also checks that objects held
 * for the run die with the publisher while the singletons stay. The other tests check that a
 * camera-access signal is relayed once however often publication runs, and that the saved language
 * is in place before the first page loads.
 */
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/LifecycleSteps.h"
#include "app/code/QmlPublication.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/AppConfig.h"
#include "app/code/model/device/DeviceRegistryHooks.h"
#include "app/code/model/device/VideoDeviceManage.h"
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
#include "app/code/view_model/device/color_grading/ColorGradingVM.h"
#include "app/code/view_model/device/UvcConfigVM.h"
#include "app/code/view_model/device/VideoDeviceVM.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/output/Audio/AudioVM.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterManager.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterVM.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "app/code/view_model/WirelessDevice/WirelessDeviceModel.h"
#include "app/code/view_model/WirelessDevice/WirelessNetworkModel.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include "support/CallbackPorts.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using tavro::test::LogCapture;

TEST(QmlPublication, EveryPublishedNameResolvesInQml)
{
    // Every test here calls this first, before anything is published.
    tavro::test::useFreeCallbackPorts();
    // Built first: its audio-device watch warns when no sound server runs.
    UsbDeviceManager::getInstance();
    // A first start warns of its missing settings files; not of interest here.
    GlobalSettingManage::getInstance();
    // Like the singletons around it, this is made before the log capture starts, so its start-up
    // output stays out of the warning check made after publication.
    AppConfig::getInstance();
    BeautyFilterManager::getInstance();
    // The audio view model warns of its missing file the same way.
    AudioVM::getInstance();
    // The AV device manager's media controller warns from its thread when
    // its audio output finds no sound server; it has once its mixer exists.
    AvDeviceManager::getInstance();
    // Polls for up to 10000 ms. If the mixer never appears, the ASSERT ends the test here rather
    // than letting a later warning from that thread land inside the capture.
    ASSERT_TRUE(QTest::qWaitFor([] { return VXMediaController::getInstance()->audioMixer() != nullptr; }, 10000));
    // The image settings' view model starts the registry, which warns of its
    // missing device list the same way.
    VideoDeviceManage::getInstance();
    // The preview view model warns of its missing settings file the same way.
    PreviewVM::getInstance();
    // The live list warns of a missing target file on a first start.
    ASSERT_TRUE(FileStoreManager::writeJsonDocumentToFile(FileStoreManager::getConfigPath() + "live.json",
                                                          QJsonDocument(QJsonObject{{"array", QJsonArray()}})));
    // From here on, every warning is collected. After publication, only the preview tile's
    // missing-camera warning may remain in it.
    LogCapture log;
    // The engine is held on the heap so it can be destroyed before the publisher, in the order the
    // program uses at quit.
    auto engine = std::make_unique<QQmlEngine>();
    // These QPointers outlive the publisher's block. Each turns null when its object is destroyed,
    // which is how the checks after the block see what the publisher took with it.
    QPointer<QObject> translator;
    QPointer<QObject> loginVM;
    QPointer<QObject> registerVM;
    std::vector<QPointer<QObject>> heldViewModels;
    std::vector<QPointer<QObject>> devicePage;
    {
        // The block's end destroys the publisher. Everything expected to die with it is checked
        // just after the block.
        QmlPublisher publisher(*engine, nullptr);
        publishToQml(publisher);

        // Joining the names with '|' gives one string, so an added, removed, renamed or reordered
        // name fails with a single readable difference.
        EXPECT_EQ(publisher.publishedNames().join(QLatin1Char('|')).toStdString(),
                  "translator|loginVM|registerVM|accountVM|beautyFileterVM|appUpgradeVM|linkAppDownloadVM|"
                  "liveVM|vCameraVM|recordVM|audioVM|"
                  "videoDeviceVM|remoteDeviceVM|deviceMicInfoVM|sdCardOptVM|avDeviceManager|deviceModuleConfigVM|"
                  "deviceInfoVM|"
                  "firmwareUpgradeVM|ptzDeviceOptVM|uvcConfigVM|colorGradingVM|hdmiOutputVM|detailEnhancementVM|"
                  "cppSwitchViewModel|cppGlobalViewModel|outputFlowVM|VXGlobalSignalSlot|previewVM|wirelessNetworkModel|"
                  "wirelessDeviceModel|"
                  "inspirationSceneVM");
        // The UVC filter and host-network managers are made on this thread
        // right after the import paths, before any view model that uses them.
        QStringList rows;
        // The publication rows also hold steps and types that are not published names, such as
        // importPaths, deviceManagers and ListItemConfig, so order is checked against these row
        // indices.
        for (const QmlPublication &row : qmlPublications())
            rows.append(QString::fromLatin1(row.name));
        // Adjacency is checked as index plus one: if importPaths is row 3, deviceManagers must be
        // row 4. A missing row gives -1, which only matches if the other row is the very first.
        EXPECT_EQ(rows.indexOf(QStringLiteral("deviceManagers")), rows.indexOf(QStringLiteral("importPaths")) + 1);
        // The account view models open the run's view models.
        EXPECT_EQ(rows.indexOf(QStringLiteral("loginVM")), rows.indexOf(QStringLiteral("deviceManagers")) + 1);
        EXPECT_EQ(rows.indexOf(QStringLiteral("registerVM")), rows.indexOf(QStringLiteral("loginVM")) + 1);
        EXPECT_EQ(rows.indexOf(QStringLiteral("accountVM")), rows.indexOf(QStringLiteral("registerVM")) + 1);
        // This is compared by pointer with the singleton, so what is published is that same
        // instance, not another object.
        EXPECT_EQ(publisher.published(QStringLiteral("accountVM")), AccountVM::getInstance());
        EXPECT_EQ(rows.indexOf(QStringLiteral("beautyFileterVM")), rows.indexOf(QStringLiteral("accountVM")) + 1);
        EXPECT_EQ(publisher.published(QStringLiteral("beautyFileterVM")), BeautyFilterVM::getInstance());
        // The preview's tile is made once its view model is published.
        EXPECT_EQ(publisher.published(QStringLiteral("previewVM")), PreviewVM::getInstance());
        // Exactly one preview tile exists once previewVM is published.
        EXPECT_EQ(PreviewVM::getInstance()->getPreviewItemList().size(), 1);
        // The device page's tabs, information card and upgrade dialog close
        // the context properties before the option items.
        EXPECT_EQ(rows.indexOf(QStringLiteral("deviceModuleConfigVM")), rows.indexOf(QStringLiteral("avDeviceManager")) + 1);
        // ListItemConfig must directly follow the firmware upgrade view model.
        EXPECT_EQ(rows.indexOf(QStringLiteral("ListItemConfig")), rows.indexOf(QStringLiteral("firmwareUpgradeVM")) + 1);
        // The option pages right after the option items, the image settings
        // next; the HDMI type right after its view model.
        EXPECT_EQ(rows.indexOf(QStringLiteral("ptzDeviceOptVM")), rows.indexOf(QStringLiteral("ListItemConfigList")) + 1);
        EXPECT_EQ(rows.indexOf(QStringLiteral("uvcConfigVM")), rows.indexOf(QStringLiteral("ptzDeviceOptVM")) + 1);
        // Colour grading right after the image settings, its types with it.
        EXPECT_EQ(rows.indexOf(QStringLiteral("colorGradingVM")), rows.indexOf(QStringLiteral("uvcConfigVM")) + 1);
        EXPECT_EQ(rows.indexOf(QStringLiteral("ColorGrading")), rows.indexOf(QStringLiteral("colorGradingVM")) + 1);
        EXPECT_EQ(rows.indexOf(QStringLiteral("hdmiOutputVM")), rows.indexOf(QStringLiteral("ColorGrading")) + 1);
        EXPECT_EQ(rows.indexOf(QStringLiteral("HdmiOutputVM")), rows.indexOf(QStringLiteral("hdmiOutputVM")) + 1);
        EXPECT_EQ(rows.indexOf(QStringLiteral("detailEnhancementVM")), rows.indexOf(QStringLiteral("HdmiOutputVM")) + 1);
        // GlobalSettingInfo must directly follow the detail enhancement view model.
        EXPECT_EQ(rows.indexOf(QStringLiteral("GlobalSettingInfo")),
                  rows.indexOf(QStringLiteral("detailEnhancementVM")) + 1);
        // The device page's list view models, each made right before it is
        // published, after the device managers.
        EXPECT_GT(rows.indexOf(QStringLiteral("videoDeviceVM")), rows.indexOf(QStringLiteral("deviceManagers")));
        // remoteDeviceVM, deviceMicInfoVM and sdCardOptVM must then follow videoDeviceVM one after
        // another.
        EXPECT_EQ(rows.indexOf(QStringLiteral("remoteDeviceVM")), rows.indexOf(QStringLiteral("videoDeviceVM")) + 1);
        EXPECT_EQ(rows.indexOf(QStringLiteral("deviceMicInfoVM")), rows.indexOf(QStringLiteral("remoteDeviceVM")) + 1);
        EXPECT_EQ(rows.indexOf(QStringLiteral("sdCardOptVM")), rows.indexOf(QStringLiteral("deviceMicInfoVM")) + 1);
        // These objects are fetched through their concrete types and kept only as
        // QPointer<QObject>, so their destruction with the publisher can be checked after the
        // block.
        heldViewModels = {publisher.publishedAs<UvcConfigVM>(QStringLiteral("uvcConfigVM")),
                         publisher.publishedAs<ColorGradingVM>(QStringLiteral("colorGradingVM")),
                         publisher.publishedAs<VideoDeviceVM>(QStringLiteral("videoDeviceVM")),
                         publisher.publishedAs<RemoteDeviceVM>(QStringLiteral("remoteDeviceVM")),
                         publisher.publishedAs<DeviceMicInfoVM>(QStringLiteral("deviceMicInfoVM")),
                         publisher.publishedAs<SdCardOptVM>(QStringLiteral("sdCardOptVM")),
                         publisher.publishedAs<PtzDeviceOptVM>(QStringLiteral("ptzDeviceOptVM")),
                         publisher.publishedAs<HdmiOutputVM>(QStringLiteral("hdmiOutputVM")),
                         publisher.publishedAs<DetailEnhancementVM>(QStringLiteral("detailEnhancementVM")),
                         publisher.publishedAs<WirelessNetworkModel>(QStringLiteral("wirelessNetworkModel")),
                         publisher.publishedAs<WirelessDeviceModel>(QStringLiteral("wirelessDeviceModel"))};
        // A null entry stops the test here, before the checks after the block could pass simply
        // because a pointer was null from the start.
        for (const QPointer<QObject> &object : heldViewModels)
            ASSERT_TRUE(object);
        devicePage = {publisher.publishedAs<DeviceModuleConfigVM>(QStringLiteral("deviceModuleConfigVM")),
                      publisher.publishedAs<DeviceInfoVM>(QStringLiteral("deviceInfoVM")),
                      publisher.publishedAs<FirmwareUpgradeVM>(QStringLiteral("firmwareUpgradeVM"))};
        for (const QPointer<QObject> &object : devicePage)
            ASSERT_TRUE(object);
        // The login and register view models are tracked separately, but for the same check after
        // the block.
        loginVM = publisher.publishedAs<LoginVM>(QStringLiteral("loginVM"));
        ASSERT_TRUE(loginVM);
        registerVM = publisher.publishedAs<RegisterVM>(QStringLiteral("registerVM"));
        ASSERT_TRUE(registerVM);
        // The engine keeps resource paths in their URL form.
        const QStringList importPaths = engine->importPathList();
        // On failure, the whole import path list is printed.
        EXPECT_TRUE(importPaths.contains(QStringLiteral("qrc:/qml"))) << importPaths.join(' ').toStdString();
        EXPECT_TRUE(importPaths.contains(QStringLiteral("qrc:/qml/View")));

        // All the QML checks are ANDed into one bool, so the test sees only pass or fail. If a
        // name does not resolve, create() fails and errorString() gives the reason. The URL only
        // names the component; its source is the string itself.
        QQmlComponent component(engine.get());
        component.setData(R"(
            import QtQuick
            import HdmiOutput 1.0
            import ColorGrading 1.0
            QtObject {
                property bool resolved: translator !== null && VXGlobalSignalSlot !== null
                                        && uvcConfigVM.exposureSectionOpen && detailEnhancementVM !== null
                                        && hdmiOutputVM.orientationList().length === 5
                                        && HdmiOutputVM.Auto === 0 && HdmiOutputVM.Rotate270 === 4
                                        && colorGradingVM.filterList().length === 6
                                        && ColorGradingVM.Picking === 1 && ColorGradingVM.Magenta === 300
                                        && GradingFilter.Origin === 0 && GradingFilter.Mono === 5
                                        && cppSwitchViewModel !== null && cppGlobalViewModel !== null
                                        && outputFlowVM !== null && !outputFlowVM.quickMode
                                        && linkAppDownloadVM !== null && appUpgradeVM !== null
                                        && avDeviceManager !== null && avDeviceManager.rawPreviewVideoSink === null
                                        && deviceModuleConfigVM.controlledDeviceModules.length === 0
                                        && deviceInfoVM.infoOptions.length === 0 && deviceInfoVM.sdFormatReqSta === 0
                                        && firmwareUpgradeVM.upgradeStatusNum === 0
                                        && videoDeviceVM.deviceGroupData.length === videoDeviceVM.deviceCount
                                        && !remoteDeviceVM.hasDevice
                                        && sdCardOptVM.sdRecordSegDurationOptions.length === 5
                                        && inspirationSceneVM.scenes.length === 10
                                        && wirelessNetworkModel.count === 0
                                        && !wirelessDeviceModel.isWirelessConnDlgLoading
                                        && loginVM.smsCountdown === 0 && registerVM.smsCountdown === 0
                                        && !accountVM.isLoggedIn && !beautyFileterVM.isBeautyFilterActive
                                        && previewVM.previewItemList.length === 1 && previewVM.singleViewModel
                                        && previewVM.layerList.list.length === 4
                                        && previewVM.previewItemList[0].avDeviceInfo.previewZ === 0
                                        && audioVM.inputCascaderList.length === 3 && audioVM.isOutputMode
                property rect windowRect: VXGlobalSignalSlot.mainWindowRect
            }
        )", QUrl(QStringLiteral("qrc:/test/Publication.qml")));
        // A null result means the component could not be created, for example because an import or
        // a name did not resolve.
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        // A false value here means one of the ANDed conditions failed, not which one.
        EXPECT_TRUE(object->property("resolved").toBool());
        // The view model's type is there for its enum only.
        const struct
        {
            // The QML to load: an import followed by an attempt to instantiate a type.
            const char *source;
            // Text that the engine's error message is expected to contain.
            const char *reason;
        } uncreatable[] = {
            {"import HdmiOutput 1.0\nHdmiOutputVM {}", "HdmiOutputVM enum access only"},
            {"import ColorGrading 1.0\nColorGradingVM {}", "ColorGradingVM enum access only"},
            {"import ColorGrading 1.0\nGradingFilter {}", "GradingFilter enum access only"},
        };
        // Each type must fail at setData itself, with status Error, and carry its registered
        // reason. This shows that the type is registered but cannot be created.
        for (const auto &row : uncreatable) {
            QQmlComponent creation(engine.get());
            creation.setData(row.source, QUrl(QStringLiteral("qrc:/test/Creation.qml")));
            EXPECT_EQ(creation.status(), QQmlComponent::Error) << row.source;
            EXPECT_TRUE(creation.errorString().contains(QLatin1String(row.reason)))
                << creation.errorString().toStdString();
        }
        // The preview's tile has no camera before the first one arrives.
        QStringList warnings = log.matching(QtWarningMsg, QString());
        // Only lines beginning with this prefix are dropped. Any other warning fails the test and
        // is printed.
        warnings.removeIf([](const QString &text) { return text.startsWith("[PreviewItem] Can not find device = "); });
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

        // The translator is read back from the root context. The qobject_cast confirms that it is
        // a QTranslator, not just some QObject.
        translator = engine->rootContext()->contextProperty(QStringLiteral("translator")).value<QObject *>();
        ASSERT_TRUE(qobject_cast<QTranslator *>(translator));
        // Destroying the engine first must leave the translator alive, because the publisher, not
        // the engine, ends it.
        engine.reset(); // as at quit: the engine goes first
        EXPECT_TRUE(translator);
    }
    // The objects held for the run go with the publisher; the singletons stay.
    EXPECT_FALSE(translator);
    EXPECT_FALSE(loginVM);
    EXPECT_FALSE(registerVM);
    for (const QPointer<QObject> &object : heldViewModels)
        EXPECT_FALSE(object);
    for (const QPointer<QObject> &object : devicePage)
        EXPECT_FALSE(object);
    // The global signal bus is a singleton and must survive the publisher's end.
    EXPECT_NE(VXGlobalSignalSlot::getInstance(), nullptr);
}

TEST(QmlPublication, CameraAccessDisabledReachesTheBus)
{
    tavro::test::useFreeCallbackPorts();
    // The spy watches the bus's signal across both publication rounds.
    QSignalSpy bus(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigCameraAccessDisabled);
    // Each round builds and destroys its own engine and publisher, so by the emit below both
    // publishers are gone.
    for (int round = 0; round < 2; ++round) {
        QQmlEngine engine;
        QmlPublisher publisher(engine, nullptr);
        publishToQml(publisher);
    }
    // The count of 1 shows the relay from the USB manager to the bus survives the publishers and
    // is made only once, not once per round.
    emit UsbDeviceManager::getInstance()->sigCameraAccessDisabled();
    EXPECT_EQ(bus.count(), 1) << "one relay, however often the bus is published";
}

TEST(QmlPublication, TheSavedLanguageIsInstalledBeforeTheFirstPage)
{
    tavro::test::useFreeCallbackPorts();
    UsbDeviceManager::getInstance();
    // Saved: the first page shows English whatever the system's language.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // The language is saved before the manager is fetched and before anything is published.
    GlobalSettingManage::getInstance()->updateLanguage(LanguageType::English, false);
    // The pointer is kept so the end of the test can check that the same manager outlives the
    // engine.
    LanguageManagerV2 *manager = LanguageManagerV2::getInstance();

    auto engine = std::make_unique<QQmlEngine>();
    QStringList warnings;
    // Engine warnings are collected into the list, not printed, and the list must be empty after
    // the language change below.
    engine->setOutputWarningsToStandardError(false);
    QObject::connect(engine.get(), &QQmlEngine::warnings, [&warnings](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            warnings.append(error.toString());
    });
    QmlPublisher publisher(*engine, nullptr);
    publishToQml(publisher);
    // The language is already English for both the manager and the device registry hooks before
    // any page loads.
    EXPECT_EQ(manager->currentLanguage(), LanguageType::English);
    EXPECT_EQ(deviceRegistryHooks().currentLanguage(), int(LanguageType::English));

    QQmlComponent component(engine.get());
    // "Middle" becomes "Medium" only if the English translation is installed, and "Empty" must
    // give an empty string. The FPS labels are checked to come out in the same language: the first
    // reads "60 FPS", with 2 options in total.
    component.setData(R"(
        import QtQml
        import LanguageManager 1.0
        import ListItemConfig 1.0
        QtObject {
            property string text: qsTranslate(cppGlobalViewModel.tavroStudio_, "Middle")
            property string empty: qsTranslate(cppGlobalViewModel.tavroStudio_, "Empty")
            property string firstFps: cppGlobalViewModel.recordFpsOptions[0].label
            property int fpsCount: cppGlobalViewModel.recordFpsOptions.length
            property int language: LanguageManager.currentLanguage
        }
    )", QUrl(QStringLiteral("qrc:/test/FirstPage.qml")));
    // A null page means the QML failed to compile or resolve. The reason is printed.
    std::unique_ptr<QObject> page(component.create());
    ASSERT_TRUE(page) << component.errorString().toStdString();
    EXPECT_EQ(page->property("text").toString(), QStringLiteral("Medium"));
    EXPECT_EQ(page->property("empty").toString(), QString());
    EXPECT_EQ(page->property("firstFps").toString(), QStringLiteral("60 FPS"));
    EXPECT_EQ(page->property("fpsCount").toInt(), 2);
    EXPECT_EQ(page->property("language").toInt(), int(LanguageType::English));

    // A stored change reaches the manager through the settings.
    GlobalSettingManage::getInstance()->updateLanguage(LanguageType::German, false);
    EXPECT_EQ(manager->currentLanguage(), LanguageType::German);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

    // The close step marks the quit once.
    QPointer<GlobalViewModel> viewModel = publishedGlobalViewModel();
    ASSERT_TRUE(viewModel);
    QSignalSpy quitting(viewModel.data(), &GlobalViewModel::appQuittingChanged);
    // It is called twice on purpose: the spy's count of 1 shows the second call neither re-emits
    // nor changes the state.
    lifecycle::markAppQuitting();
    lifecycle::markAppQuitting();
    EXPECT_TRUE(viewModel->property("appQuitting").toBool());
    EXPECT_EQ(quitting.count(), 1);

    // QML used the singleton; the engine's end leaves it to C++.
    const QPointer<LanguageManagerV2> alive(manager);
    page.reset();
    engine.reset();
    ASSERT_TRUE(alive);
    EXPECT_EQ(manager->currentLanguage(), LanguageType::German);
}
