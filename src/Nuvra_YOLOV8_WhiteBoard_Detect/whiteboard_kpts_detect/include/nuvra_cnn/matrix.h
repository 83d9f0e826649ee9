#pragma once
// The whiteboard detector's float tensor: up to three dimensions, row-major
// (last dimension fastest), with storage shared between copies. Every
// operation gives its result fresh storage and leaves its operands alone,
// except reshape without copy, which shares.
//
// Failures print one line on standard output and give the empty matrix (no
// storage, no dims) or a negative result; callers check for empty matrices.

#include "nuvra_cnn/convolution.h"
#include "nuvra_cnn/data_blob.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace wbdetect {

class Matrix
{
public:
    std::shared_ptr<float[]> data;
    std::vector<int> dims;
    uint32_t elem_size = sizeof(float);
    int32_t total = 0;

    Matrix() = default;
    // Takes over an array allocated with new[].
    Matrix(std::vector<int> shape, float *array);
    // Allocates total floats, contents unset.
    explicit Matrix(std::vector<int> shape);
    Matrix(std::vector<int> shape, std::shared_ptr<float[]> storage);

    // Replaces shape and storage; takes over an array allocated with new[].
    void set_data(std::vector<int> shape, float *array);

    bool empty() const { return data == nullptr || total == 0; }

    // Element-wise with broadcasting; incompatible shapes give no storage.
    Matrix operator+(const Matrix &b) const;
    Matrix operator-(const Matrix &b) const;
    Matrix operator*(const Matrix &b) const;
    Matrix operator*(float s) const;
    Matrix operator-(float s) const;
    Matrix operator/(float s) const;

    // Without copy the result shares this storage. A shape of another
    // element count gives the empty matrix.
    Matrix reshape(std::vector<int> shape, bool copy) const;
    // Result axis k is this matrix's axis order[k] (three-dimensional only).
    Matrix transpose(const std::vector<int> &order) const;

    static int32_t count_of(const std::vector<int> &shape);
};

// 1 identical, 0 different but compatible (out holds the broadcast shape),
// -1 incompatible.
int broadcast_shape(const std::vector<int> &a, const std::vector<int> &b, std::vector<int> &out);

Matrix concat(const std::vector<Matrix> &list, int axis);
// Appends one part per length to out; -1 (out unchanged) when the lengths do
// not add up to the axis.
int split(const Matrix &src, std::vector<Matrix> &out, std::vector<int> lengths, int axis);
// parts equal parts of dims[axis] / parts; always 0.
int split(const Matrix &src, std::vector<Matrix> &out, int parts, int axis);

Matrix sigmoid(const Matrix &m);
Matrix softmax(const Matrix &m, int axis);
void softmax_row(const float *in, float *out, int n);

// {C, H, W} from a float blob, without the pixels' alignment tails.
Matrix blobToMatrix(const DataBlob<float> &blob);
// A float blob of width dims[2], height dims[1] and dims[0] channels.
DataBlob<float> matrixToBlob(const Matrix &m);

// Two branch convolutions, n bottlenecks (with the shortcut when asked), the
// channel join and the output convolution; 2n + 3 layers, which it returns.
int csp_block(const DataBlob<int16_t> &in, const ConvolutionParam *layers, DataBlob<float> &out, int n,
              bool shortcut);
int csp_block_to_int16(const DataBlob<int16_t> &in, const ConvolutionParam *layers, DataBlob<int16_t> &out, int n,
                       bool shortcut);

} // namespace wbdetect
