// Merge remap task: creation, runs over hand-written tables, border painting.
#include "IspTestSupport.h"
#include "RemapTaskSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using tavro::test::capturedStdout;
using tavro::test::createTask;
using tavro::test::kGrey;
using tavro::test::TaskPtr;

namespace {

// Appends one 8-byte luma entry, a 32-bit index and then four weights, and moves the cursor past
// it.
void putLuma(uint8_t *&e, int32_t index, std::array<uint8_t, 4> w)
{
    std::memcpy(e, &index, 4);
    std::memcpy(e + 4, w.data(), 4);
    e += 8;
}

// Appends one 4-byte chroma index and moves the cursor past it.
void putI32(uint8_t *&e, int32_t v)
{
    std::memcpy(e, &v, 4);
    e += 4;
}

TEST(ispMergeRemapTask, CreationRefusesUnknownTypes)
{
    for (int type : {3, -1}) {
        // A nonzero marker pointer shows that a failed create never writes the output.
        MergeRemapTask *t = reinterpret_cast<MergeRemapTask *>(0x1);
        std::string out = capturedStdout(
            [&] { EXPECT_EQ(merge_remap_task_create(8, 8, type, 0, kGrey, &t), -1); });
        // The message has a space before its newline.
        EXPECT_NE(out.find("] remap_type:" + std::to_string(type) + " not support \n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(t, reinterpret_cast<MergeRemapTask *>(0x1));
    }
    capturedStdout([] { EXPECT_EQ(merge_remap_task_create(8, 8, 0, 0, kGrey, nullptr), -1); });
}

TEST(ispMergeRemapTask, DestroyIsIdempotent)
{
    MergeRemapTask *t = nullptr;
    // Destroy returns 0 for a null task and for a null holder. It also nulls the holder, so a
    // second destroy does nothing.
    EXPECT_EQ(merge_remap_task_destroy(&t), 0);
    EXPECT_EQ(merge_remap_task_destroy(nullptr), 0);
    ASSERT_EQ(merge_remap_task_create(4, 4, 1, -1, kGrey, &t), 0);
    EXPECT_EQ(merge_remap_task_destroy(&t), 0);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(merge_remap_task_destroy(&t), 0);
}

TEST(ispMergeRemapTask, RunBeforeAnyUpdateWritesNothing)
{
    constexpr int w = 8, h = 4;
    std::vector<uint8_t> src(w * h * 3 / 2, 200), dst(w * h * 3 / 2, 7);
    ImagePlanes s{{src.data(), nullptr, nullptr}}, d{{dst.data(), nullptr, nullptr}};
    for (int border : {-1, 0, 1}) {
        auto task = createTask(w, h, 0, border);
        // A fresh task has no table contents yet: the run returns 0 and writes nothing for every
        // border mode.
        EXPECT_EQ(merge_remap_image_task_run(task.get(), &d, &s), 0);
        EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 7)) << border;
    }
    std::string out = capturedStdout([&] { EXPECT_EQ(merge_remap_image_task_run(nullptr, &d, &s), -1); });
    // This message reads "pointer null", in a different word order from the others.
    EXPECT_NE(out.find("] pointer null\n"), std::string::npos);
}

// 4 x 2 frame, region {2, 0, 2, 2}: the table picks source pixels by hand.
class ispSmallI420Task : public ::testing::Test
{
protected:
    static constexpr int w = 4, h = 2;
    void SetUp() override
    {
        task = createTask(w, h, 0, 0);
        // Setting the fields directly, with no update call, lets the hand-written table below be
        // the one the run reads.
        task->region = RemapRegion{2, 0, 2, 2, w, h};
        task->frame = OsdRect{0, 0, w, h, kGrey, 0, 1};
        task->src_width = w;
        task->src_height = h;
        task->draw_width = w;
        task->draw_height = h;
        // The table holds the region's four luma entries in row-major order, then the U entry and
        // the V entry of its single chroma pixel.
        uint8_t *e = static_cast<uint8_t *>(task->table);
        putLuma(e, 0, {64, 0, 0, 0});  // (2, 0) <- source (0, 0)
        putLuma(e, 0, {0, 64, 0, 0});  // (3, 0) <- source (1, 0)
        // Weights {0, 0, 32, 32} average the lower row of the block at index 0: (50 + 60) / 2 =
        // 55.
        putLuma(e, 0, {0, 0, 32, 32}); // (2, 1) <- mean of (0, 1), (1, 1)
        // Equal weights on the block at index 2 average 30, 40, 70 and 80 to 55.
        putLuma(e, 2, {16, 16, 16, 16});
        putI32(e, 1); // U of chroma (1, 0) <- source U 1
        putI32(e, 0); // V <- source V 0
        for (int i = 0; i < w * h; ++i)
            src[i] = uint8_t(10 * (i + 1)); // 10 20 30 40 / 50 60 70 80
        src[8] = 111;                       // U 0
        src[9] = 122;                       // U 1
        src[10] = 133;                      // V 0
        src[11] = 144;                      // V 1
    }
    TaskPtr task;
    std::vector<uint8_t> src = std::vector<uint8_t>(w * h * 3 / 2);
};

TEST_F(ispSmallI420Task, RegionFromTableBorderPaintedAndChromaAfterLuma)
{
    std::vector<uint8_t> dst(w * h * 3 / 2, 7);
    ImagePlanes s{{src.data(), nullptr, nullptr}}, d{{dst.data(), nullptr, nullptr}};
    ASSERT_EQ(merge_remap_image_task_run(task.get(), &d, &s), 0);
    // Columns 0 and 1 get the grey border. Chroma column 0 is border 128, and chroma column 1
    // takes U index 1 (122) and V index 0 (133).
    const std::vector<uint8_t> expected = {
        15, 15, 10, 20,                   // row 0: border, then source (0,0), (1,0)
        15, 15, (50 + 60) / 2, (30 + 40 + 70 + 80) / 4,
        128, 122,                         // U at w * h: border, region
        128, 133,                         // V a quarter plane later
    };
    EXPECT_EQ(dst, expected);
}

TEST_F(ispSmallI420Task, NullSourceStillPaintsTheBorder)
{
    std::vector<uint8_t> dst(w * h * 3 / 2, 7);
    ImagePlanes d{{dst.data(), nullptr, nullptr}};
    // The inner I420 merge prints its error but the run still returns 0. The border is painted and
    // the region stays 7.
    std::string out = capturedStdout([&] { EXPECT_EQ(merge_remap_image_task_run(task.get(), &d, nullptr), 0); });
    EXPECT_NE(out.find("remap_image_interpolation_i420_merge:"), std::string::npos) << out;
    EXPECT_NE(out.find("] input param error\n"), std::string::npos);
    const std::vector<uint8_t> expected = {15, 15, 7, 7, 15, 15, 7, 7, 128, 7, 128, 7};
    EXPECT_EQ(dst, expected);
}

TEST(ispMergeRemapTask, YuyvStepsUsePairEntries)
{
    // One output pair from a 4 x 1 YUYV source: left <- pixel 1, right <- blend of 2 and 3.
    const std::vector<uint8_t> yuyvSrc = {10, 100, 20, 101, 30, 102, 40, 103, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> table(24);
    uint8_t *e = table.data();
    // Luma index 2 is the Y byte of pixel 1, which is 20, and U index 1 is 100. The right pixel
    // blends bytes 4 and 6: (30 + 40) / 2 = 35. V index 7 is 103. The pair is written at region x
    // 2, bytes 4 to 7.
    putLuma(e, 2, {64, 0, 0, 0});
    putI32(e, 1);
    putLuma(e, 4, {32, 32, 0, 0});
    putI32(e, 7);
    std::vector<uint8_t> dst(8, 7);
    RemapRegion region{2, 0, 2, 1, 4, 1};
    ASSERT_EQ(remap_image_interpolation_yuyv_merge(dst.data(), yuyvSrc.data(), table.data(), 4, &region), 0);
    EXPECT_EQ(dst, (std::vector<uint8_t>{7, 7, 7, 7, 20, 100, 35, 103}));

    // I420 to YUYV: chroma indexes into the U and V planes.
    std::vector<uint8_t> i420Src = {10, 20, 30, 40, 50, 60, 70, 80, 111, 122, 133, 144};
    e = table.data();
    // Index 1 gives Y 20. U index 1 reads 122 from the U plane at byte 8. Index 2 with all weight
    // on the bottom-right reads pixel 2 + 4 + 1 = 7, which is 80. V index 1 gives 144.
    putLuma(e, 1, {64, 0, 0, 0});
    putI32(e, 1);
    putLuma(e, 2, {0, 0, 0, 64});
    putI32(e, 1);
    ImagePlanes s{{i420Src.data(), nullptr, nullptr}};
    std::fill(dst.begin(), dst.end(), 7);
    RemapRegion r2{0, 1, 2, 1, 2, 2};
    ASSERT_EQ(remap_image_interpolation_i420_to_yuyv_merge(dst.data(), &s, table.data(), 4, 2, &r2), 0);
    EXPECT_EQ(dst, (std::vector<uint8_t>{7, 7, 7, 7, 20, 122, 80, 144}));
}

TEST(ispMergeRemapTask, YuyvBorderUsesTheYuyvDrawing)
{
    // Type 2 writes YUYV, so the border goes through the YUYV drawing: pixels 0 and 1 are the
    // region and stay 7, and pixels 2 and 3 become grey.
    auto task = createTask(4, 1, 2, 0);
    task->region = RemapRegion{0, 0, 2, 1, 4, 1};
    task->frame = OsdRect{0, 0, 4, 1, kGrey, 0, 1};
    task->draw_width = 4;
    task->draw_height = 1;
    std::vector<uint8_t> dst(8, 7);
    ImagePlanes d{{dst.data(), nullptr, nullptr}};
    capturedStdout([&] { EXPECT_EQ(merge_remap_image_task_run(task.get(), &d, nullptr), 0); });
    EXPECT_EQ(dst, (std::vector<uint8_t>{7, 7, 7, 7, 15, 128, 15, 128}));
}

} // namespace
