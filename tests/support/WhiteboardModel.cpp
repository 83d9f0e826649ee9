/*
 * Builds a synthetic detector model in code. networkShapes lists the 81 layer shapes;
 * syntheticLayers fills them with weights drawn from one seeded engine, runs a calibration pass
 * through the reference network on boardScene's image and then fixes the distance projection;
 * modelFileBytes writes the layers little-endian behind a header and ends with a CRC-32.
 * writeSyntheticModel chains these into a file.
 */
#include "WhiteboardModel.h"

#include "ReferenceWhiteboard.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace whiteboard_test {

namespace {

struct Shape
{
    // pad is kernel / 2, so a 3 x 3 layer pads 1 and a 1 x 1 layer pads 0; in and out are channel
    // counts.
    int pad, stride, kernel, in, out;
};

void conv(std::vector<Shape> &net, int kernel, int stride, int in, int out)
{
    net.push_back({kernel / 2, stride, kernel, in, out});
}

// Two 1 x 1 halves, the 1 x 1 output over (2 + n) halves, then n pairs of
// 3 x 3 bottleneck layers.
void csp(std::vector<Shape> &net, int in, int out, int n)
{
    // For csp(net, 64, 64, 2): c = 32, giving two 64 to 32 layers, a 128 to 64 output layer and
    // four 32 to 32 layers, seven entries in all.
    const int c = out / 2;
    conv(net, 1, 1, in, c);
    conv(net, 1, 1, in, c);
    conv(net, 1, 1, (2 + n) * c, out);
    for (int i = 0; i < 2 * n; ++i)
        conv(net, 3, 1, c, c);
}

// Layers are identified by position: the list comes to 81 entries, with the distance projection at
// index 53.
std::vector<Shape> networkShapes()
{
    std::vector<Shape> net;
    conv(net, 3, 2, 3, 16);
    conv(net, 3, 2, 16, 32);
    csp(net, 32, 32, 1);
    conv(net, 3, 2, 32, 64);
    csp(net, 64, 64, 2); // P3
    conv(net, 3, 2, 64, 128);
    csp(net, 128, 128, 2); // P4
    conv(net, 3, 2, 128, 256);
    csp(net, 256, 256, 1);
    conv(net, 1, 1, 256, 128); // SPPF: P5
    conv(net, 1, 1, 512, 256);
    csp(net, 256 + 128, 128, 1); // N4
    csp(net, 128 + 64, 64, 1);   // head input 0
    conv(net, 3, 2, 64, 64);
    csp(net, 64 + 128, 128, 1); // head input 1
    conv(net, 3, 2, 128, 128);
    csp(net, 128 + 256, 256, 1); // head input 2
    conv(net, 1, 1, 16, 1);      // distance projection
    const int levels[3] = {64, 128, 256};
    for (int in : levels) { // class
        conv(net, 3, 1, in, 64);
        conv(net, 3, 1, 64, 64);
        conv(net, 1, 1, 64, 1);
    }
    for (int in : levels) { // box
        conv(net, 3, 1, in, 64);
        conv(net, 3, 1, 64, 64);
        conv(net, 1, 1, 64, 64);
    }
    for (int in : levels) { // keypoints
        conv(net, 3, 1, in, 16);
        conv(net, 3, 1, 16, 16);
        conv(net, 1, 1, 16, 12);
    }
    return net;
}

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

std::vector<uint8_t> boardScene(int width, int height)
{
    std::vector<uint8_t> image(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // For 128 x 64 the board spans x 26 to 101 and y from 11 + x / 16 to 52, so its
                // top edge drops one row every 16 columns; it is 235, 230, 225 per channel, and
                // the background runs 60 to 109.
                const bool board =
                    x > width / 5 && x < width * 4 / 5 && y > height / 6 + x / 16 && y < height * 5 / 6;
                image[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] =
                    uint8_t(board ? 235 - c * 5 : 60 + (x * 7 + y * 3 + c * 40) % 50);
            }
    return image;
}

std::vector<ModelLayer> syntheticLayers(uint32_t seed)
{
    std::mt19937 engine(seed);
    std::vector<ModelLayer> layers;
    for (const Shape &s : networkShapes()) {
        ModelLayer l;
        l.pad = s.pad;
        l.stride = s.stride;
        l.kernel = s.kernel;
        l.inputChannels = s.in;
        l.outputChannels = s.out;
        // The 3 x 3 stem from 3 to 16 channels holds 16 x 3 x 9 = 432 weights, drawn within 1 /
        // sqrt(27).
        const std::size_t count = std::size_t(s.out) * std::size_t(s.in) * std::size_t(s.kernel * s.kernel);
        const double spread = 1.0 / std::sqrt(double(s.in * s.kernel * s.kernel));
        std::uniform_real_distribution<double> weight(-spread, spread);
        std::uniform_real_distribution<double> bias(-0.1, 0.1);
        std::vector<double> real(count);
        double largest = 0.0;
        // Each layer draws all its weights before its biases, and layers draw in list order, so
        // changing any shape shifts every later draw.
        for (double &w : real) {
            w = weight(engine);
            largest = std::max(largest, std::fabs(w));
        }
        // Dividing by the largest magnitude stores that weight as exactly 4096 in size; biases
        // share the scale, so 0.05 at scale 8192 stores 410.
        const double scale = 4096.0 / largest;
        l.scale = float(scale);
        for (double w : real)
            l.weights.push_back(int16_t(std::lround(w * scale)));
        for (int o = 0; o < s.out; ++o)
            l.biases.push_back(int32_t(std::lround(bias(engine) * scale)));
        layers.push_back(std::move(l));
    }
    // Every layer brought to unit output on a board scene, so that the
    // network's activations stay of the order of 1 from stem to head.
    constexpr int kCalibrationWidth = 128;
    constexpr int kCalibrationHeight = 64;
    const std::vector<uint8_t> scene = boardScene(kCalibrationWidth, kCalibrationHeight);
    reference::Tensor image(kCalibrationWidth, kCalibrationHeight, 3);
    for (std::size_t i = 0; i < scene.size(); ++i)
        image.v[i] = double(scene[i]) / 255.0;
    // The calibration pass runs P3, P4, P5, the heads and the table in order on the scene scaled
    // to 0 to 1; its outputs are not kept.
    const ReferenceWhiteboard network = ReferenceWhiteboard::calibrating(layers);
    const reference::Tensor p3 = network.p3(image);
    const reference::Tensor p4 = network.p4(p3);
    const reference::Tensor p5 = network.p5(p4);
    network.table(network.heads(p3, p4, p5));

    // Set after calibration, so these values replace whatever it left: weight i over scale 4096 /
    // 15 reads back as i, from 0 to 15 (15 stores 4096), with bias 0.
    ModelLayer &distance = layers[53];
    distance.scale = 4096.0f / 15.0f;
    for (int i = 0; i < 16; ++i)
        distance.weights[std::size_t(i)] = int16_t(std::lround(double(i) * 4096.0 / 15.0));
    distance.biases[0] = 0;
    return layers;
}

std::vector<uint8_t> modelFileBytes(const std::vector<ModelLayer> &layers)
{
    // The tag WBKP, then the word 1 and the layer count, each a little-endian 32-bit word.
    std::vector<uint8_t> out = {'W', 'B', 'K', 'P'};
    put32(out, 1);
    put32(out, uint32_t(layers.size()));
    for (const ModelLayer &l : layers) {
        for (int32_t v : {l.pad, l.stride, l.kernel, l.inputChannels, l.groups, l.outputChannels})
            put32(out, uint32_t(v));
        uint32_t scaleBits = 0;
        // The float's raw bits are written as one 32-bit word.
        std::memcpy(&scaleBits, &l.scale, sizeof scaleBits);
        put32(out, scaleBits);
        put32(out, uint32_t(l.doubling));
        for (int16_t w : l.weights) {
            out.push_back(uint8_t(uint16_t(w)));
            out.push_back(uint8_t(uint16_t(w) >> 8));
        }
        // An odd weight count gets two zero bytes so that the bias words stay on 4-byte
        // boundaries: 3 weights take 6 + 2 bytes.
        if (l.weights.size() % 2 != 0)
            out.insert(out.end(), {0, 0});
        for (int32_t b : l.biases)
            put32(out, uint32_t(b));
    }
    // The CRC-32 covers every byte before it and is appended little-endian.
    put32(out, uint32_t(crc32(crc32(0L, Z_NULL, 0), out.data(), uInt(out.size()))));
    return out;
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write; either failure returns false.
    return std::fclose(file) == 0 && written;
}

bool writeSyntheticModel(const std::string &path, uint32_t seed)
{
    return writeFile(path, modelFileBytes(syntheticLayers(seed)));
}

} // namespace whiteboard_test
