/*
 * Writes text dumps of a blob's quantisation parameters and of a convolution layer's parameters
 * into files under ./data_blob/, and repacks a blob's pixels into a channel-first matrix. The two
 * ToString members build newline-separated "label: values" lines through list_text. dumpBlob and
 * dumpConvParams write that text to a base file and a ".rawdata" file named after the caller's
 * name, and also create an empty ".rawtensor" file. A file that cannot be opened is skipped
 * without an error, and both dump functions return 0.
 */
#include "nuvra_cnn/dump.h"

#include "nuvra_cnn/cnn_error.h"
#include "nuvra_cnn/data_convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

// The caller's name is appended directly, so "conv1" gives "./data_blob/conv1"; fopen does not
// create the folder, so when it is missing every open fails and nothing is written.
const char kDumpFolder[] = "./data_blob/";

// Each element followed by ", ": integers in decimal (8-bit ones as
// numbers), floats as "%f".
template <typename V>
std::string list_text(const std::vector<V> &list)
{
    std::string text;
    char buffer[64];
    // An empty list gives an empty string, and a non-empty one keeps the trailing separator, so
    // {1, 2} becomes "1, 2, "; snprintf cuts any longer entry to the 64-byte buffer.
    for (const V &v : list) {
        if constexpr (std::is_floating_point_v<V>)
            std::snprintf(buffer, sizeof buffer, "%f, ", static_cast<double>(v));
        else
            std::snprintf(buffer, sizeof buffer, "%lld, ", static_cast<long long>(v));
        text += buffer;
    }
    return text;
}

// Replaces the file with `text`; a file that cannot be opened is skipped.
void write_text(const std::string &path, const std::string &text)
{
    // Mode "w" truncates an existing file, so each dump replaces the earlier one of the same name.
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

} // namespace

template <CnnElement T>
std::string DataBlob<T>::quantParamsToString() const
{
    std::string text;
    // Every label line is written even when its vector is empty, so all five labels always appear.
    text += "quant_channel_strategy: " + list_text(quant_channel_strategy) + "\n";
    text += "maxValue: " + list_text(maxValue) + "\n";
    text += "maxValuePerChannel: " + list_text(maxValuePerChannel) + "\n";
    text += "scale: " + list_text(scale) + "\n";
    text += "bias: " + list_text(bias) + "\n";
    return text;
}

// These lines instantiate the function for each element type the library uses; any other type
// needs its own line here to link.
template std::string DataBlob<int8_t>::quantParamsToString() const;
template std::string DataBlob<uint8_t>::quantParamsToString() const;
template std::string DataBlob<int16_t>::quantParamsToString() const;
template std::string DataBlob<int32_t>::quantParamsToString() const;
template std::string DataBlob<float>::quantParamsToString() const;

std::string ConvolutionParam::convParamsToString() const
{
    std::string text;
    text += "stride: " + std::to_string(stride) + "\n";
    text += "pad: " + std::to_string(pad) + "\n";
    text += "group_num: " + std::to_string(group_num) + "\n";
    // The flag is written as 1 or 0 rather than true or false.
    text += "perchannel_quant_flag: " + std::string(perchannel_quant_flag ? "1" : "0") + "\n";
    text += "scale: " + list_text(scale) + "\n";
    return text;
}

template <CnnElement T>
Matrix<T> blobToMatrix(const DataBlob<T> &blob)
{
    // A null block is reported and gives an empty matrix with no elements.
    if (blob.data == nullptr) {
        NUVRA_CNN_ERROR("The input data is null.");
        return Matrix<T>({}, nullptr);
    }
    // Negative sizes count as 0, so the element count is never formed from a negative product;
    // width 2, height 1 and channels 3 give 6 elements.
    const std::size_t C = std::size_t(std::max(blob.channels, 0));
    const std::size_t count = std::size_t(std::max(blob.width, 0)) * std::size_t(std::max(blob.height, 0)) * C;
    T *elements = new T[count];
    T *to = elements;
    // Copying pixel by pixel through blob.pixel drops any stride gap between pixels; the dense
    // buffer runs rows, then columns, then channels.
    for (int y = 0; y < blob.height; ++y) {
        for (int x = 0; x < blob.width; ++x) {
            std::memcpy(static_cast<void *>(to), blob.pixel(x, y), C * sizeof(T));
            to += C;
        }
    }
    // The packed buffer is viewed as height x width x channels, and the permutation {2, 0, 1}
    // brings the channel axis to the front.
    const Matrix<T> interleaved({blob.height, blob.width, blob.channels}, elements);
    return interleaved.transpose({2, 0, 1});
}

template <CnnElement T>
int dumpBlob(const DataBlob<T> &blob, const std::string &name)
{
    const std::string path = kDumpFolder + name;
    // For a float blob, only the ".rawdata" file receives the parameters and no bare-path file is
    // written.
    if constexpr (std::is_same_v<T, float>) {
        write_text(path + ".rawdata", blob.quantParamsToString());
    } else {
        write_text(path, blob.quantParamsToString());
        // The real-valued copy keeps the blob's own strategy.
        DataBlob<float> real;
        // Only real's parameters are written afterwards, not its elements.
        convert_datablob(blob, real, {0});
        write_text(path + ".rawdata", real.quantParamsToString());
    }
    // The ".rawtensor" file is created or emptied, but nothing is written to it.
    write_text(path + ".rawtensor", std::string());
    return 0;
}

int dumpConvParams(const ConvolutionParam &layer, const std::string &name)
{
    const std::string path = kDumpFolder + name;
    const std::string text = layer.convParamsToString();
    // Unlike dumpBlob, the same parameter text goes to both the bare path and ".rawdata"; each
    // open is checked on its own, so one failed open does not stop the others.
    std::FILE *params = std::fopen(path.c_str(), "w");
    if (params != nullptr)
        std::fwrite(text.data(), 1, text.size(), params);
    std::FILE *rawdata = std::fopen((path + ".rawdata").c_str(), "w");
    if (rawdata != nullptr)
        std::fwrite(text.data(), 1, text.size(), rawdata);
    std::FILE *rawtensor = std::fopen((path + ".rawtensor").c_str(), "w");
    if (rawtensor != nullptr)
        std::fclose(rawtensor);
    // Only the files that opened are closed, in reverse order of opening.
    if (rawdata != nullptr)
        std::fclose(rawdata);
    if (params != nullptr)
        std::fclose(params);
    return 0;
}

// These are the same five element types as the quantParamsToString instances.
template Matrix<int8_t> blobToMatrix(const DataBlob<int8_t> &);
template Matrix<uint8_t> blobToMatrix(const DataBlob<uint8_t> &);
template Matrix<int16_t> blobToMatrix(const DataBlob<int16_t> &);
template Matrix<int32_t> blobToMatrix(const DataBlob<int32_t> &);
template Matrix<float> blobToMatrix(const DataBlob<float> &);
template int dumpBlob(const DataBlob<int8_t> &, const std::string &);
template int dumpBlob(const DataBlob<uint8_t> &, const std::string &);
template int dumpBlob(const DataBlob<int16_t> &, const std::string &);
template int dumpBlob(const DataBlob<int32_t> &, const std::string &);
template int dumpBlob(const DataBlob<float> &, const std::string &);
