/*
 * Tests for the DataBlob and Matrix templates from the CNN test support header. The blob checks
 * cover several things: how create lays out padded, 16-byte-aligned interleaved pixels; how a
 * failed create empties the blob; how copies share one buffer; how the feature and filter fills
 * turn planar input into interleaved pixels and record per-group maxima; how 3x3 neighbourhoods of
 * an RGB image unfold into 27 channels; and how packGroupFilters gathers many blobs into grouped
 * channel ranges. Errors are read back through StdoutCapture and expectErrors.
 */
#include "CnnTestSupport.h"

#include <cstdint>
#include <cstring>

using namespace cnn_test;

namespace {

// Creates a 3x2 blob of T twice and checks the layout. The expected stride is in bytes: channels *
// sizeof(T) rounded up to 16, so int16_t with 27 channels is 54 bytes, which rounds to 64. The
// data pointer must be 16-aligned and lie 1 to 16 bytes past the start of the owning buffer.
template <typename T>
void expectGeometry(int channels, int expectedStride)
{
    // Tags each failure with the element size and channel count, since one helper runs for many
    // type and channel pairs.
    SCOPED_TRACE(testing::Message() << "element size " << sizeof(T) << ", channels " << channels);
    // Two blocks in a row: a block that malloc already aligns must still
    // place data 16 bytes in.
    for (int round = 0; round < 2; ++round) {
        DataBlob<T> blob;
        ASSERT_TRUE(blob.create(3, 2, channels));
        EXPECT_EQ(blob.pixelStride, expectedStride);
        // buffer is the shared owning block; data is the aligned start of the pixels inside it.
        // Both are compared as integers so their offset can be measured.
        const auto start = reinterpret_cast<uintptr_t>(blob.buffer.get());
        const auto data = reinterpret_cast<uintptr_t>(blob.data);
        EXPECT_EQ(data % 16, 0u);
        EXPECT_GE(data - start, 1u);
        EXPECT_LE(data - start, 16u);
        EXPECT_TRUE(tailsAreZero(blob));
        // Pixels are stored row-major, so pixel (2, 1) in a 3-wide blob is pixel index 1*3+2 = 5.
        // It therefore lies 5 strides after data, measured in bytes.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blob.pixel(2, 1)) - data, 5u * unsigned(expectedStride));
    }
}

TEST(DataBlob, PixelStrideAlignmentAndZeroTailsPerType)
{
    expectGeometry<int8_t>(16, 16);
    // 17 bytes of int8_t spill past one 16-byte unit, so the stride rounds up to 32.
    expectGeometry<int8_t>(17, 32);
    expectGeometry<uint8_t>(3, 16);
    expectGeometry<int16_t>(27, 64);
    expectGeometry<int16_t>(3, 16);
    // 27 four-byte elements make 108 bytes, which rounds up to 112. float and int32_t share this
    // stride because both are four bytes.
    expectGeometry<int32_t>(27, 112);
    expectGeometry<float>(27, 112);
    expectGeometry<float>(3, 16);
}

TEST(DataBlob, FailedCreateLeavesAnEmptyBlob)
{
    DataBlob<int16_t> blob(4, 4, 8);
    blob.scale = {2.0f};
    StdoutCapture capture;
    // 2^20 cubed elements cannot be allocated, and a negative width fails as well. Each failure
    // prints one error line, which is matched in order below.
    EXPECT_FALSE(blob.create(1 << 20, 1 << 20, 1 << 20));
    EXPECT_FALSE(blob.create(-1, 4, 8));
    expectErrors(capture, {{"create", "Failed to alloc memeory for uint8 data blob: 1048576 * 1048576 * 1048576"},
                           {"create", "Failed to alloc memeory for uint8 data blob: -1 * 4 * 8"}});
    // After a failed create the geometry is zero and both pointers are null. The scale list set
    // earlier survives.
    EXPECT_EQ(blob.width, 0);
    EXPECT_EQ(blob.height, 0);
    EXPECT_EQ(blob.channels, 0);
    EXPECT_EQ(blob.pixelStride, 0);
    EXPECT_EQ(blob.data, nullptr);
    EXPECT_EQ(blob.buffer, nullptr);
    EXPECT_EQ(blob.scale, std::vector<float>{2.0f}); // create keeps the lists
    // getValue on an empty blob yields zero rather than reading memory.
    EXPECT_EQ(blob.getValue(0, 0, 0), 0);
}

TEST(DataBlob, CopiesShareElementsAndGetValueGuardsIndices)
{
    DataBlob<int16_t> blob(2, 2, 3);
    blob.pixel(1, 1)[2] = 77;
    // Copying shares the buffer instead of duplicating it. A write through the copy is therefore
    // seen by the original, and the use count becomes 2.
    DataBlob<int16_t> copy = blob;
    copy.pixel(0, 1)[0] = -5;
    EXPECT_EQ(blob.getValue(0, 1, 0), -5);
    EXPECT_EQ(copy.getValue(1, 1, 2), 77);
    EXPECT_EQ(blob.buffer.use_count(), 2);

    // Each triple steps one index just out of the 2x2x3 range, at width, height, channel count or
    // -1. getValue returns 0 for every one of them.
    for (auto [x, y, c] : {std::tuple{2, 0, 0}, {0, 2, 0}, {0, 0, 3}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}})
        EXPECT_EQ(blob.getValue(x, y, c), 0) << x << "," << y << "," << c;
    EXPECT_EQ(DataBlob<float>().getValue(0, 0, 0), 0.0f);

    // clear drops only this blob's share of the buffer, so the copy still reads 77.
    blob.clear(); // geometry and lists go, the block stays shared
    EXPECT_EQ(blob.width, 0);
    EXPECT_EQ(copy.getValue(1, 1, 2), 77);
}

// setFeatureData reads planar source data, one plane per channel, and writes interleaved pixels.
// It also keeps maxValuePerChannel as absolute maxima and maxValue as the maximum per channel
// group.
TEST(DataBlob, SetFeatureDataGroupsScalesAndMaxima)
{
    // Strategy {-4} over 10 channels: groups 0-3 and 4-7; 8 and 9 in none.
    {
        std::vector<int16_t> planar(10);
        for (int c = 0; c < 10; ++c)
            planar[std::size_t(c)] = int16_t(c < 8 ? -(c + 1) : 1000);
        const float scales[] = {2.5f, -2.5f};
        DataBlob<int16_t> blob(1, 1, 10);
        ASSERT_TRUE(blob.setFeatureData(planar.data(), scales, 1, 1, 10, {-4}));
        EXPECT_EQ(blob.maxValue, (std::vector<int16_t>{4, 8}));
        EXPECT_EQ(blob.scale, (std::vector<float>{2.5f, -2.5f}));
        EXPECT_EQ(blob.bias, (std::vector<int32_t>{3, -3}));
        EXPECT_EQ(blob.maxValuePerChannel[9], 1000);
    }
    // Strategy {3, 5} over 8 channels: two groups reading scales[0] and [1].
    {
        const int16_t planar[] = {1, -9, 2, 3, 4, 5, -6, 7};
        const float scales[] = {10.0f, 20.0f, 999.0f};
        DataBlob<int16_t> blob(1, 1, 8);
        // Positive strategy entries are group sizes. Channels 0-2 give a maximum of |-9| = 9 and
        // channels 3-7 give 7; the third scale, 999, goes unused.
        ASSERT_TRUE(blob.setFeatureData(planar, scales, 1, 1, 8, {3, 5}));
        EXPECT_EQ(blob.maxValue, (std::vector<int16_t>{9, 7}));
        EXPECT_EQ(blob.scale, (std::vector<float>{10.0f, 20.0f}));
    }
    // Planar source, interleaved blob; a second fill keeps the larger maxima.
    {
        const int16_t first[] = {1, 2, 3, 4, /* channel 1 */ -50, 6, 7, 8};
        const int16_t second[] = {-10, 0, 0, 0, /* channel 1 */ 5, 5, 5, 5};
        const float scales[] = {1.0f};
        DataBlob<int16_t> blob(2, 2, 2);
        ASSERT_TRUE(blob.setFeatureData(first, scales, 2, 2, 2, {}));
        // Plane 0 is {1,2,3,4}, so pixel (1,0) of channel 0 is 2. Pixel (0,1) of channel 1 is
        // element 2 of plane 1, which is 7.
        EXPECT_EQ(blob.getValue(1, 0, 0), 2);
        EXPECT_EQ(blob.getValue(0, 1, 1), 7);
        ASSERT_TRUE(blob.setFeatureData(second, scales, 2, 2, 2, {}));
        // The second fill raises channel 0 to |-10| = 10, and channel 1 keeps 50 over 5. An empty
        // strategy makes one group over both channels.
        EXPECT_EQ(blob.maxValuePerChannel, (std::vector<int16_t>{10, 50}));
        EXPECT_EQ(blob.maxValue, std::vector<int16_t>{50});
    }
    // The magnitude of the most negative value wraps to itself.
    {
        const int8_t planar[] = {0, -128, 0, 0};
        const float scales[] = {1.0f};
        DataBlob<int8_t> blob(2, 2, 1);
        ASSERT_TRUE(blob.setFeatureData(planar, scales, 2, 2, 1, {}));
        // Negating -128 in int8_t has no positive result, so the stored maximum stays -128.
        EXPECT_EQ(blob.maxValuePerChannel, std::vector<int8_t>{-128});
    }
    // The float form ignores strategy and scales.
    {
        const float planar[] = {-3.5f, 2.0f};
        DataBlob<float> blob(1, 1, 2);
        // The float form accepts a null scales pointer. It sets scale and bias to single entries
        // of 1.
        ASSERT_TRUE(blob.setFeatureData(planar, nullptr, 1, 1, 2, {-1}));
        EXPECT_TRUE(blob.quant_channel_strategy.empty());
        EXPECT_EQ(blob.scale, std::vector<float>{1.0f});
        EXPECT_EQ(blob.bias, std::vector<int32_t>{1});
        EXPECT_EQ(blob.maxValue, std::vector<float>{3.5f});
    }
}

TEST(DataBlob, SetFilterDataKeepsTheLargestMagnitude)
{
    // The filter source is planar too: channel 0 is {3, 250} and channel 1 is {17, 9}. Only the
    // single largest magnitude goes into maxValue.
    const uint8_t bytes[] = {3, 250, 17, 9};
    DataBlob<uint8_t> u(2, 1, 2);
    ASSERT_TRUE(u.setFilterData(bytes, -7, 0.25f, 2, 1, 2));
    EXPECT_EQ(u.maxValue, std::vector<uint8_t>{250});
    EXPECT_EQ(u.getValue(1, 0, 0), 250);
    EXPECT_EQ(u.getValue(0, 0, 1), 17);
    EXPECT_EQ(u.bias, std::vector<int32_t>{-7});
    EXPECT_EQ(u.scale, std::vector<float>{0.25f});

    const int16_t weights[] = {100, -300, 200};
    DataBlob<int16_t> s(1, 1, 3);
    ASSERT_TRUE(s.setFilterData(weights, 5, 1.0f, 1, 1, 3));
    // |-300| beats 200. The filter fill leaves the strategy and per-channel maxima empty.
    EXPECT_EQ(s.maxValue, std::vector<int16_t>{300});
    EXPECT_TRUE(s.quant_channel_strategy.empty());
    EXPECT_TRUE(s.maxValuePerChannel.empty());
}

// Each rejected call must leave the geometry, the pixel data and the lists as they were before.
TEST(DataBlob, FillErrorsLeaveTheBlobUnchanged)
{
    const int16_t values[] = {1, 2, 3, 4};
    const float scales[] = {1.0f};
    DataBlob<int16_t> blob(2, 2, 1);
    blob.scale = {9.0f};
    blob.pixel(0, 0)[0] = 42;
    StdoutCapture capture;
    // A null scales pointer reports the same null-data message as null image data.
    EXPECT_FALSE(blob.setFeatureData(nullptr, scales, 2, 2, 1, {}));
    EXPECT_FALSE(blob.setFeatureData(values, nullptr, 2, 2, 1, {}));
    // A channel count of 2 against a 1-channel blob is refused; so, below, is 4x1 against 2x2.
    EXPECT_FALSE(blob.setFeatureData(values, scales, 2, 2, 2, {}));
    EXPECT_FALSE(blob.setFilterData(nullptr, 0, 1.0f, 2, 2, 1));
    EXPECT_FALSE(blob.setFilterData(values, 0, 1.0f, 4, 1, 1));
    EXPECT_FALSE(blob.setFeatureDataFrom3x3S1P1to1x1S1P0FromImage(nullptr, 2, 2, 3, 6, 1.0f));
    // A channel count of 4 is rejected before anything else is checked.
    EXPECT_FALSE(blob.setFeatureDataFrom3x3S2P1to1x1S1P0FromImage(values, 1, 1, 4, 4, 1.0f));
    expectErrors(capture, {
                              {"setFeatureData", "The input image data is null."},
                              {"setFeatureData", "The input image data is null."},
                              {"setFeatureData", "The dimension of the data can not match that of the Blob"},
                              {"setFilterData", "The input image data is null."},
                              {"setFilterData", "The dimension of the data can not match that of the Blob"},
                              {"setFeatureDataFrom3x3S1P1to1x1S1P0FromImage", "The input image data is null."},
                              {"setFeatureDataFrom3x3S2P1to1x1S1P0FromImage",
                               "The input image must be a 3-channel RGB image."},
                          });
    EXPECT_EQ(blob.width, 2);
    EXPECT_EQ(blob.channels, 1);
    EXPECT_EQ(blob.getValue(0, 0, 0), 42);
    EXPECT_EQ(blob.scale, std::vector<float>{9.0f});
    EXPECT_TRUE(blob.maxValuePerChannel.empty());
}

// Image pixel (x, y), colour k, of an image whose rows are padded.
int16_t imageValue(int x, int y, int k)
{
    // Values stay unique for x below 10 and are never 0 or -1. Zero padding and row-padding reads
    // therefore cannot pass for real pixels.
    return int16_t(100 * y + 10 * x + k + 1);
}

TEST(DataBlob, UnfoldingFollowsTheChannelMapForBothStrides)
{
    for (const auto &[w, h] : {std::pair{5, 3}, {4, 4}, {1, 1}, {7, 2}}) {
        // Two extra elements per row, filled with -1, show up if the unfold ignores rowStride.
        const int rowStride = 3 * w + 2;
        std::vector<int16_t> image(std::size_t(rowStride * h), int16_t(-1));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    image[std::size_t(y * rowStride + 3 * x + k)] = imageValue(x, y, k);
        for (int stride : {1, 2}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " stride " << stride);
            DataBlob<int16_t> blob;
            const bool ok = stride == 1
                ? blob.setFeatureDataFrom3x3S1P1to1x1S1P0FromImage(image.data(), w, h, 3, rowStride, 2.9f)
                : blob.setFeatureDataFrom3x3S2P1to1x1S1P0FromImage(image.data(), w, h, 3, rowStride, 2.9f);
            ASSERT_TRUE(ok);
            // Stride 2 halves the size rounding up, so width 5 gives 3 and width 1 gives 1.
            ASSERT_EQ(blob.width, stride == 1 ? w : (w + 1) / 2);
            ASSERT_EQ(blob.height, stride == 1 ? h : (h + 1) / 2);
            ASSERT_EQ(blob.channels, 27);
            EXPECT_EQ(blob.scale, std::vector<float>{2.9f});
            EXPECT_EQ(blob.bias, std::vector<int32_t>{2});
            EXPECT_TRUE(tailsAreZero(blob));
            for (int y = 0; y < blob.height; ++y) {
                for (int x = 0; x < blob.width; ++x) {
                    for (int ch = 0; ch < 27; ++ch) {
                        // Channel ch = 9*dy + 3*dx + k with offsets dy, dx in 0..2 shifted by -1.
                        // For example, with stride 2, output (1,0) and ch 14: dx=1, dy=1, k=2,
                        // giving ix=2 and iy=0, so the expected value is imageValue(2,0,2) = 23.
                        // Positions outside the image expect 0.
                        const int ix = x * stride + (ch / 3) % 3 - 1;
                        const int iy = y * stride + ch / 9 - 1;
                        const bool inside = ix >= 0 && ix < w && iy >= 0 && iy < h;
                        ASSERT_EQ(blob.getValue(x, y, ch), inside ? imageValue(ix, iy, ch % 3) : 0)
                            << "pixel " << x << "," << y << " channel " << ch;
                    }
                }
            }
        }
    }
}

TEST(DataBlob, PackGroupFiltersPlacesEachGroupInItsChannelRange)
{
    std::vector<std::unique_ptr<DataBlob<int16_t>>> owned;
    std::vector<DataBlob<int16_t> *> sources;
    // Eight 3x3x16 sources, each with its own values, bias and scale, let every packed slot be
    // traced back to its source.
    for (int s = 0; s < 8; ++s) {
        owned.push_back(std::make_unique<DataBlob<int16_t>>(3, 3, 16));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 16; ++c)
                    owned.back()->pixel(x, y)[c] = int16_t(1000 * s + 100 * y + 10 * x + c);
        owned.back()->bias = {s * 11};
        owned.back()->scale = {float(s) + 0.5f};
        sources.push_back(owned.back().get());
    }
    std::vector<DataBlob<int16_t> *> packed;
    // The request is 2 output blobs of 4 groups each. Source s lands in blob s%2 at group s/2,
    // occupying channels 16*(s/2) to 16*(s/2)+15. For example, source 7 goes to blob 1, group 3.
    ASSERT_TRUE(packGroupFilters(sources, 2, 4, packed));
    ASSERT_EQ(packed.size(), 2u);
    for (int slot = 0; slot < 2; ++slot) {
        const DataBlob<int16_t> &blob = *packed[std::size_t(slot)];
        EXPECT_EQ(blob.width, 3);
        EXPECT_EQ(blob.height, 3);
        EXPECT_EQ(blob.channels, 64);
        for (int g = 0; g < 4; ++g) {
            const int s = slot + 2 * g;
            EXPECT_EQ(blob.bias[std::size_t(g)], s * 11);
            EXPECT_EQ(blob.scale[std::size_t(g)], float(s) + 0.5f);
            for (int c = 0; c < 16; ++c)
                EXPECT_EQ(blob.getValue(2, 1, g * 16 + c), 1000 * s + 100 + 20 + c);
        }
    }
    // packGroupFilters hands back raw pointers that the caller must delete.
    for (DataBlob<int16_t> *blob : packed)
        delete blob;
}

TEST(Matrix, SharesItsElementsAndCountsThem)
{
    // Matrix takes ownership of the new[] array and counts 2*3*4 = 24 elements.
    Matrix<float> m({2, 3, 4}, new float[24]());
    EXPECT_EQ(m.flag, 1);
    EXPECT_EQ(m.count, 24u);
    m.at(1, 2, 3) = 5.0f;
    // at indexes row-major, so (1,2,3) is element (1*3+2)*4+3 = 23.
    EXPECT_EQ(m.data[(1 * 3 + 2) * 4 + 3], 5.0f);
    {
        Matrix<float> copy = m;
        EXPECT_EQ(m.data.use_count(), 2);
        EXPECT_EQ(copy.at(1, 2, 3), 5.0f);
    }
    // When the copy leaves scope, the shared count drops back to 1.
    EXPECT_EQ(m.data.use_count(), 1);
    // An empty shape gives a count of 0.
    EXPECT_EQ(Matrix<int8_t>({}, nullptr).count, 0u);
}

} // namespace
