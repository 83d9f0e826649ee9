// The engine's canvas preview item in a real window on the X display (Qt's
// xcb platform): a camera opened through the manager shows in it. Run by
// MainPageTest in a child process of its own.

#include "AvDeviceTestSupport.h"

#include "app/code/LifecycleSteps.h"
#include "app/code/obs_core/win/CanvasPreviewItemWin.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>

using namespace avdevice_test;

namespace {

// The same test as the canvas read-back, on the window's picture.
bool showsBars(const QImage &image)
{
    tavro::test::ObsEngine::Picture picture;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    picture.width = uint32_t(rgba.width());
    picture.height = uint32_t(rgba.height());
    picture.rgba.resize(std::size_t(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y)
        memcpy(picture.rgba.data() + std::size_t(y) * rgba.width() * 4, rgba.constScanLine(y),
               std::size_t(rgba.width()) * 4);
    return showsColourBars(picture, 0, 0, picture.width, picture.height);
}

} // namespace

TEST_F(AvDeviceEngineTest, CanvasPreviewShowsTheOpenedCamera)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    startEngine();
    ASSERT_FALSE(HasFatalFailure());
    generatedCameras();
    lifecycle::registerPreviewItemTypes();
    QQmlApplicationEngine qml;
    qml.load(QUrl(QStringLiteral("qrc:/avdevice/CanvasWindow.qml")));
    ASSERT_FALSE(qml.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(qml.rootObjects().first());
    ASSERT_TRUE(window);
    window->resize(320, 180);
    window->show();
    auto *canvas = window->findChild<CanvasPreviewItemWin *>(QStringLiteral("canvasPreview"));
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(eventually([&] { return window->isExposed() && int(canvas->width()) == 320; }));
    ASSERT_TRUE(canvas->initObsSide(320, 180));

    manager().AvDeviceInfoAdd(3, QStringLiteral("198_328F_M1"));
    const std::shared_ptr<AvDeviceInfo> record = manager().getAvDeviceInfo(3);
    record->setFps(30.0f);
    record->setResolution(QSize(640, 360));
    QSignalSpy started(&manager(), &AvDeviceManager::startVideoCapturerDone);
    emit VXGlobalSignalSlot::getInstance()->selectedCameraChanged(3, 0);
    ASSERT_TRUE(eventually([&] { return !started.isEmpty(); }));
    EXPECT_TRUE(started.at(0).at(0).toBool());
    EXPECT_TRUE(eventually([&] {
        const QImage image = window->grabWindow();
        return !image.isNull() && showsBars(image);
    }));
    canvas->shutdownObsSide();
}
