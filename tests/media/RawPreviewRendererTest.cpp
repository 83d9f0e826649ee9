/*
 * Tests that a frame reference made by the raw preview renderer shares the buffers of the frame it
 * copies and keeps them alive after that frame is freed. The reference is sent through a queued
 * signal from another thread, as the raw preview does, and the pool reports its buffer back only
 * once the last holder lets go.
 */
#include "app/code/av_support/RawPreviewRenderer.h"

#include "MediaTestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <thread>

using tavro::test::media::LentPool;

namespace {

// Declares a signal with the raw preview's signature so a queued connection carries an AVFramePtr
// between threads.
class PreviewSource : public QObject
{
    Q_OBJECT
signals:
    void sigRawPreviewFrame(uint cameraIndex, AVFramePtr frame);
};

TEST(MediaRawPreview, FrameRefSharesTheBuffersAndOutlivesTheOriginal)
{
    constexpr unsigned kCamera = 4;
    LentPool lent(kCamera, 64, 48);
    ASSERT_TRUE(lent.complete());
    AVFrame *original = lent.take();

    AVFramePtr ref = RawPreviewRenderer::makeFrameRef(original);
    ASSERT_NE(ref, nullptr);
    EXPECT_NE(ref.get(), original);
    EXPECT_EQ(ref->data[0], original->data[0]);
    EXPECT_EQ(ref->width, 64);

    // With the original freed, only the reference keeps the pooled buffer out of the pool.
    av_frame_free(&original);
    EXPECT_FALSE(lent.lendsAgain()) << "the reference still holds the buffer";

    // Through a queued signal to another thread, as the raw preview sends it.
    PreviewSource source;
    AVFramePtr arrived;
    QObject receiver;
    QObject::connect(
        &source, &PreviewSource::sigRawPreviewFrame, &receiver,
        [&](uint, AVFramePtr frame) { arrived = std::move(frame); }, Qt::QueuedConnection);
    std::thread([&] { emit source.sigRawPreviewFrame(kCamera, ref); }).join();
    // Dropping the local reference leaves the queued copy as the last holder.
    ref.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived != nullptr; }, 20000));
    EXPECT_EQ(arrived->width, 64);

    arrived.reset();
    EXPECT_TRUE(lent.lendsAgain()) << "the last holder gave the buffer back";

    // A null frame gives a null reference.
    EXPECT_EQ(RawPreviewRenderer::makeFrameRef(nullptr), nullptr);
}

} // namespace

#include "RawPreviewRendererTest.moc"
