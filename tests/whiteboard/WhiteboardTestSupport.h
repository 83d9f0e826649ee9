#pragma once
// Helpers of the whiteboard detector's tests: the synthetic model of this
// process, matrices built from values, and the error-line capture of the
// operator library's tests.

#include "cnn/CnnTestSupport.h"
#include "support/ReferenceNetwork.h"
#include "support/ReferenceWhiteboard.h"
#include "support/TempDir.h"
#include "support/WhiteboardModel.h"
#include "whiteboard_kpts_detect/whiteboard_kpts_detect_network.h"

#include <cstdint>
#include <string>
#include <vector>

namespace whiteboard_test {

// The model is loaded once per process; every test runs in a process of
// its own.
inline std::string modelFolderFile(const char *name)
{
    static tavro::test::TempDir folder;
    return folder.filePath(QString::fromUtf8(name)).toStdString();
}

// Writes `bytes` as this process's model file and initialises from it.
inline void initModelFrom(const std::vector<uint8_t> &bytes)
{
    const std::string path = modelFolderFile("whiteboard.model");
    ASSERT_TRUE(writeFile(path, bytes));
    whiteboard_detect_yolov8_set_model_path(path.c_str());
    whiteboard_detect_yolov8_model_init();
}

// The synthetic model of `seed`, loaded; its layers.
inline std::vector<ModelLayer> initSyntheticModel(uint32_t seed)
{
    std::vector<ModelLayer> layers = syntheticLayers(seed);
    initModelFrom(modelFileBytes(layers));
    EXPECT_TRUE(wbdetect::model_ready());
    return layers;
}

inline wbdetect::Matrix matrixOf(const std::vector<int> &dims, const std::vector<float> &values)
{
    wbdetect::Matrix m(dims);
    EXPECT_EQ(std::size_t(m.total), values.size());
    std::copy(values.begin(), values.end(), m.data.get());
    return m;
}

inline std::vector<float> valuesOf(const wbdetect::Matrix &m)
{
    return m.data == nullptr ? std::vector<float>() : std::vector<float>(m.data.get(), m.data.get() + m.total);
}

// A W x H image of 24-bit pixels: f(x, y, channel).
template <typename F>
std::vector<uint8_t> rgbImage(int width, int height, F f)
{
    std::vector<uint8_t> image(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                image[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] =
                    uint8_t(f(x, y, c));
    return image;
}

} // namespace whiteboard_test
