// The model file: a valid file loads once per process; a damaged or foreign
// one is refused with one line, and runs then report no board.
#include "WhiteboardTestSupport.h"

#include <filesystem>
#include <functional>

using cnn_test::StdoutCapture;
using whiteboard_test::initModelFrom;
using whiteboard_test::modelFileBytes;
using whiteboard_test::ModelLayer;
using whiteboard_test::syntheticLayers;

namespace {

// Count 0 from a detection run on a task of the smallest size, with nothing
// printed.
void expectRunsFindNothing()
{
    WhiteboardDetectTask *task = nullptr;
    ASSERT_EQ(whiteboard_detect_yolov8_task_create(&task, 64, 32), 0);
    const std::vector<uint8_t> image = whiteboard_test::boardScene(64, 32);
    WhiteboardDetectResult result{};
    // Seeding the count with 7 shows that detect_image writes 0 instead of leaving the field
    // alone.
    result.count = 7;
    StdoutCapture capture;
    EXPECT_EQ(whiteboard_detect_yolov8_task_detect_image(task, &result, image.data(), 64, 32), 0);
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(capture.text(), "");
    whiteboard_detect_yolov8_task_destory(&task);
}

// After one successful load, later init calls print nothing and rebuild nothing. That holds even
// with a different model at the configured path or with a path that cannot be opened.
TEST(WhiteboardModelFile, AValidFileLoadsOnceAndLaterInitsChangeNothing)
{
    initModelFrom(modelFileBytes(syntheticLayers(1)));
    ASSERT_TRUE(wbdetect::model_ready());
    const ConvolutionParam *layers = wbdetect::model_layers();
    // A filter pointer and one stored weight are kept, so that a rebuild or a reload of the layers
    // would be noticed.
    const DataBlob<int16_t> *firstFilter = layers[0].filters[0];
    const int16_t firstWeight = layers[30].filters[5]->pixel(0, 0)[3];

    // Another model at the configured path, and another path: neither is read.
    whiteboard_test::initModelFrom(modelFileBytes(syntheticLayers(2)));
    // Reading this path would print an open error, so the empty output shows that init did not try
    // it.
    whiteboard_detect_yolov8_set_model_path("/nonexistent/whiteboard.model");
    StdoutCapture capture;
    whiteboard_detect_yolov8_model_init();
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(wbdetect::model_ready());
    EXPECT_EQ(layers[0].filters[0], firstFilter);
    EXPECT_EQ(layers[30].filters[5]->pixel(0, 0)[3], firstWeight);
}

TEST(WhiteboardModelFile, LayersAreParsedForTheInt16Convolution)
{
    // initSyntheticModel returns the layers it wrote, so each parsed value can be checked against
    // its source.
    const std::vector<ModelLayer> model = whiteboard_test::initSyntheticModel(3);
    ASSERT_TRUE(wbdetect::model_ready());
    const ConvolutionParam *layers = wbdetect::model_layers();

    // The stem runs as a 1 x 1 convolution over the 27 unfolded channels,
    // whose order is kernel row, kernel column, colour.
    const ConvolutionParam &stem = layers[0];
    // Stride 1 and pad 0: the 3 x 3 window has already been unfolded into channels, so the stem
    // convolution itself is pointwise.
    EXPECT_EQ(stem.stride, 1);
    EXPECT_EQ(stem.pad, 0);
    ASSERT_EQ(stem.filters.size(), 16u);
    for (const DataBlob<int16_t> *f : stem.filters) {
        EXPECT_EQ(f->width, 1);
        EXPECT_EQ(f->height, 1);
        EXPECT_EQ(f->channels, 27);
    }
    // The source orders a filter's weights by colour, row, column (c * 9 + ky * 3 + kx), while the
    // parsed filter uses ky * 9 + kx * 3 + c. Colour 2, row 1, column 0 thus moves from 21 to 11.
    const DataBlob<int16_t> &f3 = *stem.filters[3];
    for (int c = 0; c < 3; ++c)
        for (int ky = 0; ky < 3; ++ky)
            for (int kx = 0; kx < 3; ++kx)
                EXPECT_EQ(f3.pixel(0, 0)[ky * 9 + kx * 3 + c], model[0].weights[std::size_t(3 * 27 + c * 9 + ky * 3 + kx)]);
    EXPECT_EQ(f3.bias, std::vector<int32_t>{model[0].biases[3]});

    // Every other layer is checked against the fixed table kLayerGeometry: one filter per output
    // channel, each kernel wide with the layer's input channels, one maxValue, and not flagged as
    // all zero.
    for (int i = 1; i < wbdetect::kModelLayers; ++i) {
        const wbdetect::LayerGeometry &g = wbdetect::kLayerGeometry[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(layers[i].stride, g.stride);
        EXPECT_EQ(layers[i].pad, g.pad);
        EXPECT_EQ(layers[i].scale, std::vector<float>{model[std::size_t(i)].scale});
        ASSERT_EQ(int(layers[i].filters.size()), g.output_channels);
        const DataBlob<int16_t> &last = *layers[i].filters.back();
        EXPECT_EQ(last.width, g.kernel);
        EXPECT_EQ(last.channels, g.input_channels);
        EXPECT_EQ(last.maxValue.size(), 1u);
        EXPECT_FALSE(last.all_zero_flag);
    }
    // Each layer's largest stored weight is 4096, as the format promises.
    for (const ModelLayer &l : model) {
        int16_t largest = 0;
        for (int16_t w : l.weights)
            largest = std::max<int16_t>(largest, int16_t(std::abs(w)));
        EXPECT_EQ(largest, 4096);
    }
}

// One way to damage a valid file. damage either edits the bytes directly or edits the layers and
// rebuilds the bytes, and message is the single error line init must print.
struct Refusal
{
    const char *name;
    std::function<void(std::vector<uint8_t> &bytes, std::vector<ModelLayer> &layers)> damage;
    // Message after the prefix; %s stands for the model path.
    const char *message;
};

void PrintTo(const Refusal &refusal, std::ostream *os)
{
    *os << refusal.name;
}

// Writes the edited layers out afresh, so the file still passes its check and only the layer tests
// can catch the change.
std::vector<uint8_t> reserialised(std::vector<ModelLayer> &layers)
{
    return modelFileBytes(layers);
}

// Size catches truncation and one extra byte, the check catches a flipped bit at byte 5000, and
// the first byte catches a foreign file. Layers 7 and 40 break the geometry. A change of one unit
// to one weight of layer 53 is enough to be refused.
const Refusal kRefusals[] = {
    {"Short", [](std::vector<uint8_t> &b, std::vector<ModelLayer> &) { b.resize(1000); },
     "the model file %s is 1000 bytes, shorter than its layers"},
    {"TrailingBytes", [](std::vector<uint8_t> &b, std::vector<ModelLayer> &) { b.push_back(0); },
     "the model file %s has 1 bytes after its layers"},
    {"BadCheck", [](std::vector<uint8_t> &b, std::vector<ModelLayer> &) { b[5000] ^= 0x10; },
     "the model file %s fails its check"},
    {"NotAModel", [](std::vector<uint8_t> &b, std::vector<ModelLayer> &) { b[0] = 'X'; },
     "the model file %s is not a whiteboard model"},
    {"WrongStride",
     [](std::vector<uint8_t> &b, std::vector<ModelLayer> &l) {
         l[7].stride = 1;
         b = reserialised(l);
     },
     "layer 7 of the model file %s does not have the network's geometry"},
    {"Doubling",
     [](std::vector<uint8_t> &b, std::vector<ModelLayer> &l) {
         l[40].doubling = 1;
         b = reserialised(l);
     },
     "layer 40 of the model file %s does not have the network's geometry"},
    {"WrongProjection",
     [](std::vector<uint8_t> &b, std::vector<ModelLayer> &l) {
         l[53].weights[5] += 1;
         b = reserialised(l);
     },
     "layer 53 of the model file %s is not the distance projection"},
};

class WhiteboardModelFileRefusal : public ::testing::TestWithParam<Refusal>
{
};

// Each damaged file must give exactly one error line naming its path. The model must stay unloaded
// with no filters at layer 0, and a later run must find nothing without printing.
TEST_P(WhiteboardModelFileRefusal, IsOneLineAndRunsFindNothing)
{
    std::vector<ModelLayer> layers = syntheticLayers(1);
    std::vector<uint8_t> bytes = modelFileBytes(layers);
    GetParam().damage(bytes, layers);
    const std::string path = whiteboard_test::modelFolderFile("whiteboard.model");
    ASSERT_TRUE(whiteboard_test::writeFile(path, bytes));
    whiteboard_detect_yolov8_set_model_path(path.c_str());

    StdoutCapture capture;
    whiteboard_detect_yolov8_model_init();
    const std::vector<cnn_test::ErrorLine> lines = capture.errors();
    ASSERT_EQ(lines.size(), 1u) << capture.text();
    std::string expected = GetParam().message;
    // Puts the actual path in place of the %s placeholder, so the whole message can be compared.
    expected.replace(expected.find("%s"), 2, path);
    EXPECT_EQ(lines[0].message, expected);
    EXPECT_FALSE(wbdetect::model_ready());
    EXPECT_TRUE(wbdetect::model_layers()[0].filters.empty());
    expectRunsFindNothing();
}

INSTANTIATE_TEST_SUITE_P(Damaged, WhiteboardModelFileRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

TEST(WhiteboardModelFile, WithoutAPathTheFileBesideTheProgramIsRead)
{
    // None lies beside the test program, so this is the missing-file case too.
    whiteboard_detect_yolov8_set_model_path(nullptr);
    const std::string path =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "whiteboard_kpts_yolov8_s16.model").string();
    ASSERT_FALSE(std::filesystem::exists(path));
    StdoutCapture capture;
    whiteboard_detect_yolov8_model_init();
    const std::vector<cnn_test::ErrorLine> lines = capture.errors();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "cannot open the model file " + path);
    EXPECT_FALSE(wbdetect::model_ready());
    expectRunsFindNothing();
}

} // namespace
