// The model: its file, the one-time load and the parsed layers.

#include "nuvra_cnn/cnn_error.h"
#include "whiteboard_kpts_detect/whiteboard_kpts_detect_network.h"

#include <zlib.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

// read_at and the pointer casts in parse_model take the multi-byte fields, weights and biases
// straight from the file bytes, so the file's little-endian order must be the host's own.
static_assert(std::endian::native == std::endian::little, "the model's arrays are used in place");

namespace wbdetect {

// The network's layers, in table order: stem, backbone, SPPF, neck, the
// distance projection, then the class, box and keypoint branches of the
// three levels. Groups are 1 and the doubling flag 0 throughout.
const LayerGeometry kLayerGeometry[kModelLayers] = {
    {1, 2, 3, 3, 16},     {1, 2, 3, 16, 32},
    // CSP 32 -> 32, one bottleneck
    {0, 1, 1, 32, 16},    {0, 1, 1, 32, 16},    {0, 1, 1, 48, 32},    {1, 1, 3, 16, 16},    {1, 1, 3, 16, 16},
    {1, 2, 3, 32, 64},
    // CSP 64 -> 64, two bottlenecks: P3
    {0, 1, 1, 64, 32},    {0, 1, 1, 64, 32},    {0, 1, 1, 128, 64},   {1, 1, 3, 32, 32},    {1, 1, 3, 32, 32},
    {1, 1, 3, 32, 32},    {1, 1, 3, 32, 32},
    {1, 2, 3, 64, 128},
    // CSP 128 -> 128, two bottlenecks: P4
    {0, 1, 1, 128, 64},   {0, 1, 1, 128, 64},   {0, 1, 1, 256, 128},  {1, 1, 3, 64, 64},    {1, 1, 3, 64, 64},
    {1, 1, 3, 64, 64},    {1, 1, 3, 64, 64},
    {1, 2, 3, 128, 256},
    // CSP 256 -> 256, one bottleneck
    {0, 1, 1, 256, 128},  {0, 1, 1, 256, 128},  {0, 1, 1, 384, 256},  {1, 1, 3, 128, 128},  {1, 1, 3, 128, 128},
    // SPPF: P5
    {0, 1, 1, 256, 128},  {0, 1, 1, 512, 256},
    // neck: CSP 384 -> 128 (N4), CSP 192 -> 64 (head input 0)
    {0, 1, 1, 384, 64},   {0, 1, 1, 384, 64},   {0, 1, 1, 192, 128},  {1, 1, 3, 64, 64},    {1, 1, 3, 64, 64},
    {0, 1, 1, 192, 32},   {0, 1, 1, 192, 32},   {0, 1, 1, 96, 64},    {1, 1, 3, 32, 32},    {1, 1, 3, 32, 32},
    // down to head input 1
    {1, 2, 3, 64, 64},
    {0, 1, 1, 192, 64},   {0, 1, 1, 192, 64},   {0, 1, 1, 192, 128},  {1, 1, 3, 64, 64},    {1, 1, 3, 64, 64},
    // down to head input 2
    {1, 2, 3, 128, 128},
    {0, 1, 1, 384, 128},  {0, 1, 1, 384, 128},  {0, 1, 1, 384, 256},  {1, 1, 3, 128, 128},  {1, 1, 3, 128, 128},
    // distance projection
    {0, 1, 1, 16, 1},
    // class branches
    {1, 1, 3, 64, 64},    {1, 1, 3, 64, 64},    {0, 1, 1, 64, 1},
    {1, 1, 3, 128, 64},   {1, 1, 3, 64, 64},    {0, 1, 1, 64, 1},
    {1, 1, 3, 256, 64},   {1, 1, 3, 64, 64},    {0, 1, 1, 64, 1},
    // box branches
    {1, 1, 3, 64, 64},    {1, 1, 3, 64, 64},    {0, 1, 1, 64, 64},
    {1, 1, 3, 128, 64},   {1, 1, 3, 64, 64},    {0, 1, 1, 64, 64},
    {1, 1, 3, 256, 64},   {1, 1, 3, 64, 64},    {0, 1, 1, 64, 64},
    // keypoint branches
    {1, 1, 3, 64, 16},    {1, 1, 3, 16, 16},    {0, 1, 1, 16, 12},
    {1, 1, 3, 128, 16},   {1, 1, 3, 16, 16},    {0, 1, 1, 16, 12},
    {1, 1, 3, 256, 16},   {1, 1, 3, 16, 16},    {0, 1, 1, 16, 12},
};

namespace {

// The header is the four magic bytes, then a uint32 version at offset 4 and a uint32 layer count
// at offset 8, which is why kHeaderBytes is 12.
constexpr char kMagic[4] = {'W', 'B', 'K', 'P'};
constexpr uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 12;
// Each layer header is eight 4-byte fields at offsets 0 to 28: pad, stride, kernel, input
// channels, groups, output channels, the float scale and the doubling flag.
constexpr std::size_t kLayerHeaderBytes = 32;
// The file ends with a CRC-32 of every byte before it.
constexpr std::size_t kCheckBytes = 4;
// Far above the real model (about 6 MB): a larger file is not one.
constexpr std::size_t kLargestFile = std::size_t(64) << 20;
// This name is used only when no path was set, resolved next to the executable by
// default_model_path.
constexpr char kDefaultModelName[] = "whiteboard_kpts_yolov8_s16.model";

// Field bounds that every layer of the network satisfies; a layer outside
// them is refused before any size is computed from it.
constexpr int32_t kLargestChannels = 1 << 16;
// This bound also caps pad and stride. With channels at most 65536 and kernels at most 16, a
// weight count is at most 65536 * 65536 * 16 * 16 = 2^40, so the byte sums in parse_model cannot
// wrap a 64-bit size_t.
constexpr int32_t kLargestKernel = 16;

// A parsed layer record; weights and biases point into the loaded file bytes rather than owning
// copies, so they are valid only while those bytes live.
struct FileLayer
{
    int32_t pad, stride, kernel, input_channels, groups, output_channels;
    float scale;
    int32_t doubling;
    const int16_t *weights;
    // The count is output channels * (input channels / groups) * kernel * kernel int16 values.
    std::size_t weight_count;
    const int32_t *biases;
};

// The mutex guards g_initialised, g_model_path and the load. g_ready is atomic so model_ready can
// be read without the mutex.
std::mutex g_model_mutex;
// This is set before the load is tried, so a failed load is never retried: later init calls return
// at once and g_ready stays false.
bool g_initialised = false;
std::atomic<bool> g_ready{false};
std::string g_model_path;
// The file stays loaded for the life of the process: the layer records
// point into it.
std::unique_ptr<unsigned char[]> g_model_bytes;
// One descriptor per layer, in table order, built by load_model and passed to
// init_convolution_param to fill g_layers.
std::vector<ConvInfoStructPkl<int16_t>> g_descriptors;
// Indexed like kLayerGeometry; model_layers hands out this array, and its contents are meaningful
// only once g_ready is set.
ConvolutionParam g_layers[kModelLayers];

// The model is looked for in the directory of the running executable, found through
// /proc/self/exe; if that link cannot be read, the bare name is returned and resolves against the
// working directory.
std::string default_model_path()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return kDefaultModelName;
    return (exe.parent_path() / kDefaultModelName).string();
}

// memcpy avoids unaligned and type-punned reads; the caller must ensure offset + sizeof(T) lies
// inside the buffer.
template <typename T>
T read_at(const unsigned char *bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// groups >= 1 is tested before the modulo, and && stops at the first false term, so the division
// never sees zero.
bool geometry_in_bounds(const FileLayer &l)
{
    return l.pad >= 0 && l.pad <= kLargestKernel && l.stride >= 1 && l.stride <= kLargestKernel && l.kernel >= 1
        && l.kernel <= kLargestKernel && l.groups >= 1 && l.input_channels >= 1
        && l.input_channels <= kLargestChannels && l.output_channels >= 1 && l.output_channels <= kLargestChannels
        && l.input_channels % l.groups == 0;
}

// Groups and the doubling flag are not in the table; they must be 1 and 0 for every layer.
bool geometry_is_the_networks(const FileLayer &l, const LayerGeometry &g)
{
    return l.pad == g.pad && l.stride == g.stride && l.kernel == g.kernel && l.input_channels == g.input_channels
        && l.groups == 1 && l.output_channels == g.output_channels && l.doubling == 0;
}

// The layer must hold round(i * 4096 / 15) for bins 0 to 15 with scale 4096/15, so each weight
// over the scale is about i: bin 1 gives 273, bin 15 gives 4096. The scale is compared exactly, as
// a float. biases[0] is readable because the earlier geometry check gives this layer one output
// channel.
bool is_distance_projection(const FileLayer &l)
{
    if (l.scale != 4096.0f / 15.0f || l.weight_count != 16 || l.biases[0] != 0)
        return false;
    for (int i = 0; i < 16; ++i) {
        if (l.weights[i] != int16_t(std::lround(double(i) * 4096.0 / 15.0)))
            return false;
    }
    return true;
}

// Reads the whole file into bytes; false after one error line.
bool read_file(const std::string &path, std::unique_ptr<unsigned char[]> &bytes, std::size_t &size)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        NUVRA_CNN_ERROR("cannot open the model file %s", path.c_str());
        return false;
    }
    std::error_code error;
    // The size is checked against the 64 MiB cap before any buffer is allocated.
    const std::uintmax_t length = std::filesystem::file_size(path, error);
    if (error || length > kLargestFile) {
        std::fclose(file);
        NUVRA_CNN_ERROR("the model file %s is not a whiteboard model", path.c_str());
        return false;
    }
    size = std::size_t(length);
    bytes.reset(new (std::nothrow) unsigned char[size + 1]);
    // fgetc must hit EOF, so a file that holds more bytes than file_size reported is refused as
    // incomplete.
    const bool complete = bytes != nullptr && std::fread(bytes.get(), 1, size, file) == size
        && std::fgetc(file) == EOF;
    std::fclose(file);
    if (!complete) {
        NUVRA_CNN_ERROR("cannot read the model file %s", path.c_str());
        return false;
    }
    return true;
}

// Checks the file and finds its layers; false after one error line.
bool parse_model(const std::string &path, const unsigned char *bytes, std::size_t size, std::vector<FileLayer> &layers)
{
    // The smallest acceptable file is the 12-byte header plus the 4-byte check.
    if (size < kHeaderBytes + kCheckBytes) {
        NUVRA_CNN_ERROR("the model file %s is %zu bytes, shorter than its layers", path.c_str(), size);
        return false;
    }
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0 || read_at<uint32_t>(bytes, 4) != kVersion
        || read_at<uint32_t>(bytes, 8) != uint32_t(kModelLayers)) {
        NUVRA_CNN_ERROR("the model file %s is not a whiteboard model", path.c_str());
        return false;
    }

    std::size_t at = kHeaderBytes;
    for (int i = 0; i < kModelLayers; ++i) {
        // Every check keeps at <= size, so size - at never wraps.
        if (size - at < kLayerHeaderBytes) {
            NUVRA_CNN_ERROR("the model file %s is %zu bytes, shorter than its layers", path.c_str(), size);
            return false;
        }
        FileLayer l{};
        l.pad = read_at<int32_t>(bytes, at);
        l.stride = read_at<int32_t>(bytes, at + 4);
        l.kernel = read_at<int32_t>(bytes, at + 8);
        l.input_channels = read_at<int32_t>(bytes, at + 12);
        l.groups = read_at<int32_t>(bytes, at + 16);
        l.output_channels = read_at<int32_t>(bytes, at + 20);
        l.scale = read_at<float>(bytes, at + 24);
        l.doubling = read_at<int32_t>(bytes, at + 28);
        at += kLayerHeaderBytes;
        if (!geometry_in_bounds(l)) {
            NUVRA_CNN_ERROR("layer %d of the model file %s does not have the network's geometry", i, path.c_str());
            return false;
        }
        // For example, the first layer {1, 2, 3, 3, 16} has 16 * 3 * 3 * 3 = 432 weights, so 864
        // weight bytes and 64 bias bytes.
        l.weight_count = std::size_t(l.output_channels) * std::size_t(l.input_channels / l.groups)
            * std::size_t(l.kernel) * std::size_t(l.kernel);
        // The weight block is padded to a multiple of 4 bytes (3 weights, 6 bytes, become 8),
        // which keeps every bias array 4-byte aligned from the file start.
        const std::size_t weightBytes = (l.weight_count * 2 + 3) / 4 * 4;
        const std::size_t biasBytes = std::size_t(l.output_channels) * 4;
        if (size - at < weightBytes + biasBytes) {
            NUVRA_CNN_ERROR("the model file %s is %zu bytes, shorter than its layers", path.c_str(), size);
            return false;
        }
        // These pointers alias the buffer, so the buffer must outlive every FileLayer and
        // descriptor built from it.
        l.weights = reinterpret_cast<const int16_t *>(bytes + at);
        l.biases = reinterpret_cast<const int32_t *>(bytes + at + weightBytes);
        at += weightBytes + biasBytes;
        layers.push_back(l);
    }
    // Exactly the 4 check bytes must follow the last layer: fewer is a short file and more is
    // trailing data.
    if (size - at < kCheckBytes) {
        NUVRA_CNN_ERROR("the model file %s is %zu bytes, shorter than its layers", path.c_str(), size);
        return false;
    }
    if (size - at > kCheckBytes) {
        NUVRA_CNN_ERROR("the model file %s has %zu bytes after its layers", path.c_str(), size - at - kCheckBytes);
        return false;
    }
    // The CRC covers the header and every layer, bytes 0 to at. at is at most 64 MiB, so it fits
    // in uInt.
    const uLong check = crc32(crc32(0L, Z_NULL, 0), bytes, uInt(at));
    if (check != read_at<uint32_t>(bytes, at)) {
        NUVRA_CNN_ERROR("the model file %s fails its check", path.c_str());
        return false;
    }
    // The loose bounds checks during the walk only keep the size arithmetic sound; the exact match
    // against the network's table happens after the whole file is verified.
    for (int i = 0; i < kModelLayers; ++i) {
        if (!geometry_is_the_networks(layers[std::size_t(i)], kLayerGeometry[i])) {
            NUVRA_CNN_ERROR("layer %d of the model file %s does not have the network's geometry", i, path.c_str());
            return false;
        }
    }
    if (!is_distance_projection(layers[kDistanceLayer])) {
        NUVRA_CNN_ERROR("layer %d of the model file %s is not the distance projection", kDistanceLayer, path.c_str());
        return false;
    }
    return true;
}

// The globals are assigned only after the read, the parse and every descriptor succeed, so a
// failed load leaves them untouched. Moving the unique_ptr keeps the buffer's address, so the
// descriptors' weight and bias pointers stay valid.
bool load_model(const std::string &path)
{
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    if (!read_file(path, bytes, size))
        return false;
    std::vector<FileLayer> layers;
    if (!parse_model(path, bytes.get(), size, layers))
        return false;
    std::vector<ConvInfoStructPkl<int16_t>> descriptors;
    descriptors.reserve(layers.size());
    for (const FileLayer &l : layers)
        descriptors.emplace_back(l.pad, l.stride, l.kernel, l.input_channels, l.groups, l.output_channels, l.scale,
                                 l.doubling != 0, l.weights, l.biases);
    g_model_bytes = std::move(bytes);
    g_descriptors = std::move(descriptors);
    return true;
}

} // namespace

const ConvolutionParam *model_layers()
{
    return g_layers;
}

bool model_ready()
{
    return g_ready.load(std::memory_order_acquire);
}

} // namespace wbdetect

using namespace wbdetect;

// The path counts only for an init that has not yet run; a null path clears it, which selects the
// default location.
void whiteboard_detect_yolov8_set_model_path(const char *path)
{
    std::lock_guard<std::mutex> lock(g_model_mutex);
    g_model_path = path != nullptr ? path : "";
}

// The load is attempted at most once per process, whether it succeeds or fails.
void whiteboard_detect_yolov8_model_init(void)
{
    std::lock_guard<std::mutex> lock(g_model_mutex);
    if (g_initialised)
        return;
    g_initialised = true;
    const std::string path = g_model_path.empty() ? default_model_path() : g_model_path;
    try {
        if (!load_model(path))
            return;
        init_convolution_param(g_layers, g_descriptors.data(), kModelLayers);
    } catch (const std::bad_alloc &) {
        NUVRA_CNN_ERROR("out of memory while loading the model file %s", path.c_str());
        return;
    }
    // The release store pairs with the acquire load in model_ready, so a thread that sees true
    // also sees the filled g_layers.
    g_ready.store(true, std::memory_order_release);
}
