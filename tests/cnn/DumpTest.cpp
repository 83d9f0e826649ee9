/*
 * Tests the text and file dumps of blob quantisation parameters and convolution parameters, plus
 * Matrix transpose and the blob-to-matrix conversion. The CnnDump fixture moves each test into a
 * fresh temporary folder, because dumps write under a relative data_blob folder that a test must
 * create first. Without that folder, dumps write nothing and still return 0. The matrix tests use
 * a numbered 2 x 3 x 4 matrix whose values spell out their own indices, so every transposed
 * element can be checked against its source position.
 */
#include "CnnTestSupport.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace cnn_test;

namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh temporary working folder, as the dumps write
// relative to the current directory.
class CnnDump : public testing::Test
{
protected:
    void SetUp() override
    {
        // The previous folder is saved so TearDown can return to it. Otherwise later tests would
        // run inside this test's folder.
        m_previous = fs::current_path();
        fs::current_path(m_dir.path().toStdString());
    }
    void TearDown() override { fs::current_path(m_previous); }

    // Dumps write only when this subfolder exists.
    static void makeDumpFolder() { fs::create_directory("data_blob"); }

    static std::string read(const std::string &path)
    {
        // Reads the whole file into one string.
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    tavro::test::TempDir m_dir;
    fs::path m_previous;
};

TEST_F(CnnDump, QuantParamsTextListsEveryEntry)
{
    DataBlob<int16_t> i16;
    i16.maxValue = {300};
    i16.maxValuePerChannel = {300, 2};
    i16.scale = {255.0f};
    i16.bias = {255};
    // Each entry is followed by ", ", and an empty list leaves just the name and colon. Scales
    // print with six decimals.
    EXPECT_EQ(i16.quantParamsToString(), "quant_channel_strategy: \n"
                                         "maxValue: 300, \n"
                                         "maxValuePerChannel: 300, 2, \n"
                                         "scale: 255.000000, \n"
                                         "bias: 255, \n");

    DataBlob<int8_t> i8;
    i8.quant_channel_strategy = {-2};
    i8.maxValue = {-5, 7};
    i8.scale = {0.5f};
    // int8 maxima print as numbers, not as characters.
    EXPECT_EQ(i8.quantParamsToString(), "quant_channel_strategy: -2, \n"
                                        "maxValue: -5, 7, \n"
                                        "maxValuePerChannel: \n"
                                        "scale: 0.500000, \n"
                                        "bias: \n");
    DataBlob<uint8_t> u8;
    u8.maxValue = {200};
    EXPECT_NE(u8.quantParamsToString().find("maxValue: 200, \n"), std::string::npos);

    ConvolutionParam layer;
    layer.stride = 2;
    layer.pad = 1;
    layer.group_num = 4;
    layer.perchannel_quant_flag = true;
    layer.scale = {0.25f, 2.0f};
    // The bool flag prints as 1 or 0.
    EXPECT_EQ(layer.convParamsToString(), "stride: 2\npad: 1\ngroup_num: 4\nperchannel_quant_flag: 1\n"
                                          "scale: 0.250000, 2.000000, \n");
    layer.perchannel_quant_flag = false;
    EXPECT_NE(layer.convParamsToString().find("perchannel_quant_flag: 0\n"), std::string::npos);
}

TEST_F(CnnDump, IntegerBlobDumpsItsOwnAndItsRealValuedLists)
{
    makeDumpFolder();
    DataBlob<int16_t> blob = blobOf<int16_t>(2, 1, 1, {512, -1024});
    blob.scale = {512.0f};
    blob.bias = {512};
    blob.maxValue = {1024};
    // A dump writes three files: the blob's own parameters under the bare name, the dequantised
    // parameters in .rawdata, and an empty .rawtensor.
    EXPECT_EQ(dumpBlob(blob, "layer3"), 0);
    EXPECT_EQ(read("data_blob/layer3"), blob.quantParamsToString());
    // Dequantising 512 and -1024 by scale 512 gives 1 and -2, so the real maximum is 2, with unit
    // scale and bias 1.
    EXPECT_EQ(read("data_blob/layer3.rawdata"), "quant_channel_strategy: \n"
                                                "maxValue: 2.000000, \n"
                                                "maxValuePerChannel: 2.000000, \n"
                                                "scale: 1.000000, \n"
                                                "bias: 1, \n");
    EXPECT_TRUE(fs::exists("data_blob/layer3.rawtensor"));
    EXPECT_EQ(fs::file_size("data_blob/layer3.rawtensor"), 0u);

    // An existing dump of the same name is replaced.
    blob.scale = {1024.0f};
    EXPECT_EQ(dumpBlob(blob, "layer3"), 0);
    EXPECT_NE(read("data_blob/layer3").find("scale: 1024.000000, \n"), std::string::npos);
}

TEST_F(CnnDump, FloatBlobAndLayerDumps)
{
    makeDumpFolder();
    DataBlob<float> blob(1, 1, 2);
    blob.maxValue = {3.5f};
    EXPECT_EQ(dumpBlob(blob, "head"), 0);
    // A float blob writes no bare-named file, and its .rawdata holds its own parameters.
    EXPECT_FALSE(fs::exists("data_blob/head"));
    EXPECT_EQ(read("data_blob/head.rawdata"), blob.quantParamsToString());
    EXPECT_EQ(fs::file_size("data_blob/head.rawtensor"), 0u);

    ConvolutionParam layer;
    layer.stride = 1;
    layer.scale = {4.0f};
    EXPECT_EQ(dumpConvParams(layer, "conv0"), 0);
    // Layer parameters go identically into the bare file and into .rawdata.
    EXPECT_EQ(read("data_blob/conv0"), layer.convParamsToString());
    EXPECT_EQ(read("data_blob/conv0.rawdata"), layer.convParamsToString());
    EXPECT_EQ(fs::file_size("data_blob/conv0.rawtensor"), 0u);
}

TEST_F(CnnDump, WithoutTheFolderNothingIsWritten)
{
    DataBlob<int8_t> blob(1, 1, 1);
    blob.scale = {1.0f};
    ConvolutionParam layer;
    StdoutCapture capture;
    // Without data_blob, every dump still reports 0, prints nothing and leaves the folder empty.
    EXPECT_EQ(dumpBlob(blob, "x"), 0);
    EXPECT_EQ(dumpBlob(DataBlob<float>(1, 1, 1), "y"), 0);
    EXPECT_EQ(dumpConvParams(layer, "z"), 0);
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(fs::is_empty("."));
}

// Element (i0, i1, i2) of a matrix of dims (2, 3, 4) holds 100 i0 + 10 i1 + i2.
Matrix<int32_t> numberedMatrix()
{
    auto *elements = new int32_t[24];
    for (int i = 0; i < 24; ++i)
        elements[i] = 100 * (i / 12) + 10 * (i / 4 % 3) + i % 4;
    return Matrix<int32_t>({2, 3, 4}, elements);
}

TEST(CnnMatrix, TransposePermutesTheAxes)
{
    const Matrix<int32_t> m = numberedMatrix();
    const std::vector<std::vector<int32_t>> orders = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                                      {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const std::vector<int32_t> &o : orders) {
        StdoutCapture capture;
        const Matrix<int32_t> t = m.transpose(o);
        EXPECT_EQ(capture.text(), "");
        // Result axis k takes the length of source axis o[k].
        ASSERT_EQ(t.dims, (std::vector<int32_t>{m.dims[std::size_t(o[0])], m.dims[std::size_t(o[1])],
                                                m.dims[std::size_t(o[2])]}));
        ASSERT_EQ(t.count, 24u);
        for (int j0 = 0; j0 < t.dims[0]; ++j0)
            for (int j1 = 0; j1 < t.dims[1]; ++j1)
                for (int j2 = 0; j2 < t.dims[2]; ++j2) {
                    int source[3];
                    // Result index jk sits on source axis o[k], which rebuilds the source position
                    // for the comparison.
                    source[o[0]] = j0;
                    source[o[1]] = j1;
                    source[o[2]] = j2;
                    ASSERT_EQ(t.at(j0, j1, j2), 100 * source[0] + 10 * source[1] + source[2])
                        << o[0] << o[1] << o[2] << " at " << j0 << j1 << j2;
                }
    }
    // (2, 0, 1): dims (4, 2, 3), result (c, i, j) = source (i, j, c).
    const Matrix<int32_t> t = m.transpose({2, 0, 1});
    EXPECT_EQ(t.dims, (std::vector<int32_t>{4, 2, 3}));
    // For order (2, 0, 1), index (3, 1, 2) maps to source i0 = 1, i1 = 2, i2 = 3, the value 123.
    EXPECT_EQ(t.at(3, 1, 2), 123);
    // The result has storage separate from the source, and its flag is 1.
    EXPECT_NE(t.data.get(), m.data.get());
    EXPECT_EQ(t.flag, 1);
}

TEST(CnnMatrix, TransposeOrderLengthsAndRefusals)
{
    const Matrix<int32_t> m = numberedMatrix();
    {
        StdoutCapture capture;
        // A fourth entry is logged and ignored, and the first three still transpose.
        const Matrix<int32_t> t = m.transpose({2, 0, 1, 7});
        expectErrors(capture, {{"transpose", "transpose_order size(4) cannot more than 3 and less than 2"}});
        EXPECT_EQ(t.dims, (std::vector<int32_t>{4, 2, 3}));
        EXPECT_EQ(t.at(3, 1, 2), 123);
    }
    struct Refusal
    {
        std::vector<int32_t> order;
        std::vector<std::string> messages;
    };
    // Each refusal logs its messages and returns an empty matrix with no dims, count 0 and null
    // data. A four-long order is trimmed first and then fails the permutation check.
    const Refusal refusals[] = {
        {{}, {"transpose_order size(0) cannot more than 3 and less than 2"}},
        {{1}, {"transpose_order size(1) cannot more than 3 and less than 2"}},
        {{1, 0}, {"transpose_order size(2) does not name all three axes"}},
        {{0, 0, 1}, {"transpose_order (0, 0, 1) is not a permutation of 0, 1, 2"}},
        {{0, 1, 3}, {"transpose_order (0, 1, 3) is not a permutation of 0, 1, 2"}},
        {{-1, 1, 2, 0}, {"transpose_order size(4) cannot more than 3 and less than 2",
                         "transpose_order (-1, 1, 2) is not a permutation of 0, 1, 2"}},
    };
    for (const Refusal &r : refusals) {
        StdoutCapture capture;
        const Matrix<int32_t> t = m.transpose(r.order);
        std::vector<std::pair<std::string, std::string>> expected;
        for (const std::string &message : r.messages)
            expected.emplace_back("transpose", message);
        expectErrors(capture, expected);
        EXPECT_TRUE(t.dims.empty());
        EXPECT_EQ(t.count, 0u);
        EXPECT_EQ(t.data, nullptr);
    }
}

TEST(CnnMatrix, BlobToMatrixIsPlanarWithoutTails)
{
    const DataBlob<int8_t> blob = blobOf<int8_t>(2, 1, 3, {1, 2, 3, 4, 5, 6});
    const Matrix<int8_t> m = blobToMatrix(blob);
    // Dims are (channels, height, width) and the values become planar. Channel 0 holds 1 and 4,
    // the first values of pixel 0 and pixel 1.
    EXPECT_EQ(m.dims, (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(std::vector<int8_t>(m.data.get(), m.data.get() + m.count), (std::vector<int8_t>{1, 4, 2, 5, 3, 6}));

    DataBlob<float> f(3, 2, 5);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 5; ++c)
                f.pixel(x, y)[c] = float(100 * c + 10 * y + x);
    const Matrix<float> mf = blobToMatrix(f);
    EXPECT_EQ(mf.dims, (std::vector<int32_t>{5, 2, 3}));
    // Each float holds 100c + 10y + x, so (4, 1, 2) reads 412.
    EXPECT_EQ(mf.at(4, 1, 2), 412.0f);
    EXPECT_EQ(mf.at(2, 0, 1), 201.0f);

    StdoutCapture capture;
    // An empty blob logs an error and yields a zero-count matrix.
    const Matrix<int16_t> none = blobToMatrix(DataBlob<int16_t>());
    expectErrors(capture, {{"blobToMatrix", "The input data is null."}});
    EXPECT_EQ(none.count, 0u);
}

} // namespace
