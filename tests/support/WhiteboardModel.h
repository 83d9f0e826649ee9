#pragma once
// Synthetic whiteboard models: the network's 81 layers with seeded weights,
// written in the detector's model file format. No trained model exists; the
// tests and the benchmark generate theirs.

#include <cstdint>
#include <string>
#include <vector>

namespace whiteboard_test {

struct ModelLayer
{
    int32_t pad = 0;
    int32_t stride = 1;
    int32_t kernel = 1;
    int32_t inputChannels = 0;
    int32_t groups = 1;
    int32_t outputChannels = 0;
    float scale = 1.0f;
    int32_t doubling = 0;
    std::vector<int16_t> weights; // out x in x kernel x kernel, planar
    std::vector<int32_t> biases;  // real bias x scale
};

// A W x H RGB scene: a light quadrilateral on a darker, textured background.
std::vector<uint8_t> boardScene(int width, int height);

// The network's layers with seeded weights: every layer's largest stored
// weight magnitude is 4096, biases are in weight units, layer 53 is the
// exact distance projection, and each layer's scale is set so that its
// output before the activation has unit size on boardScene(128, 64).
std::vector<ModelLayer> syntheticLayers(uint32_t seed);

// The model file: header, layers, CRC-32.
std::vector<uint8_t> modelFileBytes(const std::vector<ModelLayer> &layers);

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes);

// syntheticLayers(seed) written to path.
bool writeSyntheticModel(const std::string &path, uint32_t seed);

} // namespace whiteboard_test
