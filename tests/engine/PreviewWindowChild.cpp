// The preview items in a real QML window on the X display (Qt's xcb
// platform), over the running engine. Run by PreviewWindowTest in a child
// process of its own, one test per process.

#include "app/code/LifecycleSteps.h"
#include "app/code/obs_core/CanvasCapture.h"
#include "app/code/obs_core/obs_compat.h"
#include "app/code/obs_core/win/CanvasPreviewItemWin.h"
#include "app/code/obs_core/win/PtzFramePreviewItemWin.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"

#include "support/LogCapture.h"
#include "support/ObsEngine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <obs.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

struct CanvasPreviewItemWinTestAccess
{
    static std::shared_ptr<PreviewFrameSlot> slot(CanvasPreviewItemWin &item)
    {
        std::lock_guard lock(item.slotMutex);
        return item.sharedTex_;
    }
    // Stops and restarts the engine's frames to the item.
    static void pauseFrames(CanvasPreviewItemWin &item)
    {
        obs_remove_main_rendered_callback(&CanvasPreviewItemWin::obsMainRenderedCallback, &item);
    }
    static void resumeFrames(CanvasPreviewItemWin &item)
    {
        obs_add_main_rendered_callback(&CanvasPreviewItemWin::obsMainRenderedCallback, &item);
    }
    static bool qtSideReady(CanvasPreviewItemWin &item) { return item.qtSideReady.load(); }
    static unsigned int createDisplayTexture(QOpenGLContext &context, int width, int height)
    {
        return CanvasPreviewItemWin::createDisplayTexture(context, width, height);
    }
    // The slot uploaded into the texture as a paint does, in the current
    // context.
    static bool upload(CanvasPreviewItemWin &item, unsigned int texture, std::shared_ptr<PreviewFrameSlot> slot)
    {
        item.qtDevice = QOpenGLContext::currentContext();
        item.qtDisplayTex_ = texture;
        item.qtSharedTex = std::move(slot);
        const bool uploaded = item.uploadFromSlot(0);
        item.qtSharedTex.reset();
        item.qtDisplayTex_ = 0;
        item.qtDevice = nullptr;
        return uploaded;
    }
    static bool newFrame(CanvasPreviewItemWin &item) { return item.newFrame.load(); }
};

namespace {

using Access = CanvasPreviewItemWinTestAccess;
using tavro::test::LogCapture;
using tavro::test::ObsEngine;

using Rgb = std::array<int, 3>;
constexpr Rgb kRed = {255, 0, 0};
constexpr Rgb kGreen = {0, 255, 0};
constexpr Rgb kBlue = {0, 0, 255};
constexpr Rgb kYellow = {255, 255, 0};
constexpr Rgb kGrey = {128, 128, 128};
constexpr Rgb kMagenta = {255, 0, 255};

// What the items logged, for a failure that their log explains.
void printLog(const LogCapture &log)
{
    for (const LogCapture::Entry &entry : log.entries())
        std::cerr << entry.text.toStdString() << "\n";
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool near(QRgb pixel, Rgb colour, int tolerance = 6)
{
    return std::abs(qRed(pixel) - colour[0]) <= tolerance && std::abs(qGreen(pixel) - colour[1]) <= tolerance
           && std::abs(qBlue(pixel) - colour[2]) <= tolerance;
}

std::string describe(QRgb pixel)
{
    return std::to_string(qRed(pixel)) + "," + std::to_string(qGreen(pixel)) + "," + std::to_string(qBlue(pixel));
}

// The picture the canvas shows: red, green, blue and yellow quadrants
// (left to right, top to bottom) and a mid-grey square in the middle.
QString writeQuadrants(const QTemporaryDir &folder, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(255, 0, 0));
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(0, 255, 0));
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(0, 0, 255));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, QColor(255, 255, 0));
    painter.fillRect(width / 2 - 20, height / 2 - 20, 40, 40, QColor(128, 128, 128));
    painter.end();
    const QString file = folder.filePath(QStringLiteral("quadrants.png"));
    image.save(file);
    return file;
}

// The colours at the quadrant centres (a quarter in from each side) and the
// mid-grey in the middle of an image.
bool showsLayout(const QImage &image, Rgb topLeft, Rgb topRight, Rgb bottomLeft, Rgb bottomRight, std::string *why)
{
    const int w = image.width();
    const int h = image.height();
    const struct
    {
        int x, y;
        Rgb colour;
    } probes[] = {{w / 4, h / 4, topLeft},         {3 * w / 4, h / 4, topRight}, {w / 4, 3 * h / 4, bottomLeft},
                  {3 * w / 4, 3 * h / 4, bottomRight}, {w / 2, h / 2, kGrey}};
    for (const auto &probe : probes) {
        const QRgb pixel = image.pixel(probe.x, probe.y);
        if (!near(pixel, probe.colour)) {
            *why = "at " + std::to_string(probe.x) + "," + std::to_string(probe.y) + " of " + std::to_string(w) + "x"
                   + std::to_string(h) + ": " + describe(pixel);
            return false;
        }
    }
    return true;
}

bool showsQuadrants(const QImage &image, std::string *why)
{
    return showsLayout(image, kRed, kGreen, kBlue, kYellow, why);
}

class PreviewWindowChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TAVRO_SKIP_WITHOUT_ENGINE();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        std::string error;
        ASSERT_TRUE(engine.start(&error)) << error;
        ASSERT_TRUE(engine.loadModules(&error)) << error;
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_string(settings, "file", writeQuadrants(folder, 320, 180).toUtf8().constData());
        picture = obs_source_create("image_source", "quadrants", settings, nullptr);
        ASSERT_TRUE(picture);
        lifecycle::registerPreviewItemTypes();
    }

    void TearDown() override
    {
        qml.reset();
        picture = nullptr;
    }

    // A window of the size holding one item of the type, filling it.
    template <typename Item>
    Item *openWindow(const char *type, int width, int height)
    {
        qml = std::make_unique<QQmlApplicationEngine>();
        const QByteArray source = QByteArray("import QtQuick\nimport QtQuick.Window\nimport OBSModule 1.0\n"
                                             "Window { visible: true; color: \"black\"; width: ")
                                  + QByteArray::number(width) + "; height: " + QByteArray::number(height) + "\n  "
                                  + type + " { objectName: \"preview\"; anchors.fill: parent }\n"
                                  + "  QQuickItem { objectName: \"plain\" }\n}\n";
        qml->loadData(source);
        if (qml->rootObjects().isEmpty())
            return nullptr;
        window = qobject_cast<QQuickWindow *>(qml->rootObjects().first());
        Item *item = window ? window->findChild<Item *>(QStringLiteral("preview")) : nullptr;
        // Set up as the program does: once the window shows and lays out.
        if (!item || !eventually([&] { return window->isExposed() && int(item->width()) == width; }))
            return nullptr;
        return item;
    }

    // The window's picture once it satisfies the condition.
    bool windowShows(const std::function<bool(const QImage &, std::string *)> &condition, std::string *why)
    {
        return eventually([&] {
            const QImage image = window->grabWindow();
            return !image.isNull() && condition(image, why);
        });
    }

    QTemporaryDir folder;
    ObsEngine engine;
    OBSSourceAutoRelease picture;
    std::unique_ptr<QQmlApplicationEngine> qml;
    QQuickWindow *window = nullptr;
};

} // namespace

TEST_F(PreviewWindowChild, CanvasShowsTheEngineFollowsResizesAndSamples)
{
    obs_scene_add(engine.scene(), picture);
    LogCapture log;
    LatencyTracker::getInstance().setEnabled(true);
    lastObsFrameEntryPts.store(4242);

    auto *canvas = openWindow<CanvasPreviewItemWin>("CanvasPreviewItem", 480, 270);
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(canvas->initObsSide(320, 180));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] OBS side ready: output= 320 x 180 sharedTex= 480 x 270")), 1);
    std::string why;
    ASSERT_TRUE(windowShows(showsQuadrants, &why)) << why;
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] Qt side ready: 480 x 270")), 1);
    EXPECT_GE(log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] initQtSide: same adapter (LUID match)")), 1);
    for (int stage : {8, 9, 10, 11, 12})
        EXPECT_TRUE(eventually([&] { return LatencyTracker::getInstance().lastKey(stage) == 4242; })) << stage;

    // A resize swaps the slot once the burst is over; the Qt side follows.
    window->resize(640, 360);
    ASSERT_TRUE(eventually([&] { return log.count(QtInfoMsg, QStringLiteral("resize: hot-swap OK, sharedTex= 640 x 360")) == 1; }));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] resize debounce: reinit sharedTex")), 1);
    ASSERT_TRUE(eventually([&] { return log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] Qt side ready: 640 x 360")) == 1; }));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("sharedHandle changed, rebuilding Qt side")), 1);
    ASSERT_TRUE(windowShows([](const QImage &image, std::string *why) {
        return image.width() == 640 && showsQuadrants(image, why);
    }, &why)) << why;

    // The picker reports the mid-grey under the centre, then stops with picking.
    QSignalSpy sampled(canvas, &CanvasPreviewItemBase::colorSampled);
    canvas->setColorPickActive(true);
    canvas->updatePickPosition(0.5, 0.5);
    ASSERT_TRUE(eventually([&] { return sampled.count() >= 2; }));
    const QList<QVariant> sample = sampled.last();
    EXPECT_EQ(sample.at(0).toInt(), -1);
    EXPECT_EQ(sample.at(1).toInt(), 0);
    EXPECT_NEAR(sample.at(2).toInt(), 128, 2);
    canvas->setColorPickActive(false);
    eventually([] { return false; }, std::chrono::milliseconds(100));
    const int afterOff = int(sampled.count());
    eventually([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(sampled.count(), afterOff);
    if (HasFailure())
        printLog(log);
}

TEST_F(PreviewWindowChild, PaintsUploadOnlyAnnouncedFramesAndKeepThePictureOnATimeout)
{
    obs_scene_add(engine.scene(), picture);
    LogCapture log;
    auto *canvas = openWindow<CanvasPreviewItemWin>("CanvasPreviewItem", 320, 180);
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(canvas->initObsSide(320, 180));
    std::string why;
    ASSERT_TRUE(windowShows(showsQuadrants, &why)) << why;

    // With the engine's frames stopped and the last one taken, write a
    // magenta frame into the slot without announcing it.
    Access::pauseFrames(*canvas);
    const auto slot = Access::slot(*canvas);
    ASSERT_TRUE(eventually([&] {
        if (slot->acquireSync(0, 0) != PreviewFrameSlot::kOk)
            return false;
        return true;
    }));
    std::uint8_t *magenta = slot->buffer();
    for (int i = 0; i < slot->width() * slot->height(); ++i) {
        std::uint8_t *p = magenta + i * 4;
        p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
    }
    slot->releaseSync(1);
    for (int i = 0; i < 3; ++i) {
        canvas->update();
        const QImage image = window->grabWindow();
        EXPECT_TRUE(showsQuadrants(image, &why)) << why;
    }
    // Still waiting for Qt: no paint touched the lock.
    EXPECT_EQ(slot->acquireSync(0, 0), PreviewFrameSlot::kWaitTimeout);

    // Announced while the slot is held elsewhere: Qt gives up after 100 ms
    // and keeps the picture it has. On a busy machine the first paints may
    // have given up too, on frames announced before the Qt side was ready.
    ASSERT_EQ(slot->acquireSync(1, 0), PreviewFrameSlot::kOk);
    const QString timeout = QStringLiteral("AcquireSync(1, 100ms) timeout hr=0x 102");
    const int timeoutsBefore = log.count(QtWarningMsg, timeout);
    emit canvas->frameReady();
    if (!eventually([&] {
            return !Access::newFrame(*canvas) && log.count(QtWarningMsg, timeout) == timeoutsBefore + 1;
        })) {
        printLog(log);
        FAIL() << "new frame " << Access::newFrame(*canvas) << ", timeouts logged " << log.count(QtWarningMsg, timeout)
               << ", " << timeoutsBefore << " of them before";
    }
    EXPECT_TRUE(showsQuadrants(window->grabWindow(), &why)) << why;
    slot->releaseSync(1);

    // Announced and free: the magenta frame reaches the screen.
    emit canvas->frameReady();
    ASSERT_TRUE(windowShows([](const QImage &image, std::string *why) {
        const QRgb pixel = image.pixel(image.width() / 2, image.height() / 2);
        *why = describe(pixel);
        return near(pixel, kMagenta);
    }, &why)) << why;
    EXPECT_EQ(slot->acquireSync(0, 0), PreviewFrameSlot::kOk);
    slot->releaseSync(0);
    Access::resumeFrames(*canvas);
}

TEST_F(PreviewWindowChild, PtzShowsItsSourceRotatedAndMirrored)
{
    LogCapture log;
    auto *ptz = openWindow<PtzFramePreviewItemWin>("PtzFramePreviewItem", 90, 160);
    ASSERT_TRUE(ptz);
    ASSERT_TRUE(ptz->initObsSide(320, 180));
    ptz->setSource(picture, 90, false, false);
    std::string why;
    // A quarter turn clockwise: the picture's left column becomes the top row.
    const auto quarterTurn = [](bool mirrored) {
        return [mirrored](const QImage &image, std::string *why) {
            // Mirrored left to right before the turn.
            return mirrored ? showsLayout(image, kYellow, kGreen, kBlue, kRed, why)
                            : showsLayout(image, kBlue, kRed, kYellow, kGreen, why);
        };
    };
    ASSERT_TRUE(windowShows(quarterTurn(false), &why)) << why;
    EXPECT_TRUE(ptz->hasValidSource());

    ptz->setSource(picture, 90, true, false);
    ASSERT_TRUE(windowShows(quarterTurn(true), &why)) << why;
}

TEST_F(PreviewWindowChild, ShutdownIsConfirmedWhileRenderingAndForcedWhenNot)
{
    obs_scene_add(engine.scene(), picture);
    LogCapture log;
    auto *canvas = openWindow<CanvasPreviewItemWin>("CanvasPreviewItem", 320, 180);
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(canvas->initObsSide(320, 180));
    ASSERT_TRUE(eventually([&] { return Access::qtSideReady(*canvas); }));
    canvas->shutdownObsSide();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreviewWin] shutdownObsSide: Qt side cleanup confirmed")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("obsReady=false, cleaning up Qt side")), 1);
    EXPECT_FALSE(Access::qtSideReady(*canvas));

    ASSERT_TRUE(canvas->initObsSide(320, 180));
    ASSERT_TRUE(eventually([&] { return Access::qtSideReady(*canvas); }));
    window->hide();
    eventually([] { return false; }, std::chrono::milliseconds(100));
    canvas->shutdownObsSide();
    EXPECT_EQ(log.count(QtWarningMsg,
                        QStringLiteral("[CanvasPreviewWin] shutdownObsSide: Qt side cleanup TIMEOUT (>150ms), forcing cleanup")),
              1);
    EXPECT_FALSE(Access::qtSideReady(*canvas));
}

// The display texture holds exactly the slot's bytes, as the sized RGBA
// texture it replaced held them: a real-sized picture uploaded into each and
// read back in the slot's BGRA order.
TEST_F(PreviewWindowChild, UploadCarriesEverySlotByteAsTheSizedTextureDid)
{
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    QOpenGLFunctions *gl = context.functions();

    const std::shared_ptr<PreviewFrameSlot> slot = PreviewFrameSlot::create(kWidth, kHeight);
    ASSERT_EQ(slot->acquireSync(0, 0), PreviewFrameSlot::kOk);
    std::uint8_t *picture = slot->buffer();
    // Every channel differs from its neighbours and changes along both axes.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t *p = picture + (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y * 3 + x / 256);
            p[2] = std::uint8_t(x * 5 + y);
            p[3] = std::uint8_t(255 - x % 7);
        }
    }
    const auto readBack = [&](GLuint texture) {
        std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
        GLuint framebuffer = 0;
        gl->glGenFramebuffers(1, &framebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glReadPixels(0, 0, kWidth, kHeight, 0x80E1 /* GL_BGRA */, GL_UNSIGNED_BYTE, pixels.data());
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl->glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    };
    const std::vector<std::uint8_t> expected(slot->pixels(), slot->pixels() + std::size_t(kWidth) * kHeight * 4);

    CanvasPreviewItemWin item;
    const GLuint display = Access::createDisplayTexture(context, kWidth, kHeight);
    ASSERT_NE(display, 0u);
    ASSERT_TRUE(Access::upload(item, display, slot));
    GLuint sized = 0;
    gl->glGenTextures(1, &sized);
    gl->glBindTexture(GL_TEXTURE_2D, sized);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, 0x8058 /* GL_RGBA8 */, kWidth, kHeight, 0, 0x80E1 /* GL_BGRA */,
                     0x8367 /* GL_UNSIGNED_INT_8_8_8_8_REV */, nullptr);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(Access::upload(item, sized, slot));

    const std::vector<std::uint8_t> shown = readBack(display);
    const std::vector<std::uint8_t> before = readBack(sized);
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(before == expected) << "the sized texture's path lost bytes";
    EXPECT_TRUE(shown == before) << "the display texture differs from the sized texture's path";

    // The engine lends the slot its staging surface, whose rows may be
    // longer than the picture's: the upload takes each row from its place.
    const int paddedStride = kWidth * 4 + 64;
    std::vector<std::uint8_t> staged(std::size_t(paddedStride) * kHeight, 0xee);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(staged.data() + std::size_t(y) * paddedStride, expected.data() + std::size_t(y) * kWidth * 4,
                    std::size_t(kWidth) * 4);
    slot->lend(staged.data(), paddedStride);
    ASSERT_TRUE(Access::upload(item, display, slot));
    slot->releaseSync(0);
    EXPECT_TRUE(readBack(display) == expected) << "the lent picture's rows were not taken from their places";
    // The next upload of a slot of its own rows is not read with the lent
    // surface's row length.
    const std::shared_ptr<PreviewFrameSlot> plain = PreviewFrameSlot::create(kWidth, kHeight);
    ASSERT_EQ(plain->acquireSync(0, 0), PreviewFrameSlot::kOk);
    std::memcpy(plain->buffer(), expected.data(), expected.size());
    ASSERT_TRUE(Access::upload(item, display, plain));
    plain->releaseSync(0);
    EXPECT_TRUE(readBack(display) == expected) << "the row length of a lent picture stayed set";
    EXPECT_EQ(gl->glGetError(), GLenum(GL_NO_ERROR));
    gl->glDeleteTextures(1, &sized);
    gl->glDeleteTextures(1, &display);
    context.doneCurrent();
}
