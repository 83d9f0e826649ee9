/*
 * Implements the detector's float tensor: shape bookkeeping, broadcasting arithmetic, reshape,
 * transpose, concatenation, splitting, sigmoid and softmax, and conversion to and from float
 * blobs. Every constructor derives total from the shape through count_of, so any shape it rejects
 * yields a matrix that reports empty. Arithmetic first settles the result shape with
 * broadcast_shape, then takes a flat loop for identical shapes or a strided rank-3 loop otherwise.
 * Transpose and blobToMatrix hand the work to the global ::Matrix<float> template and wrap its
 * storage without copying, and softmax along axes 0 or 1 puts a last-axis pass between two
 * transposes.
 */
#include "nuvra_cnn/matrix.h"

#include "nuvra_cnn/cnn_error.h"
#include "nuvra_cnn/dump.h"
#include "nuvra_cnn/matrix_3d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace wbdetect {

// Multiplies the dimensions, counting a negative one as 0, so {2, -1, 3} gives 0; an empty shape
// also gives 0, not 1. The product is kept in 64 bits so that passing the int32 limit can be seen
// and answered with 0.
int32_t Matrix::count_of(const std::vector<int> &shape)
{
    if (shape.empty())
        return 0;
    int64_t n = 1;
    for (int d : shape) {
        n *= d > 0 ? d : 0;
        if (n > std::numeric_limits<int32_t>::max())
            return 0; // no such storage exists; the matrix stays empty
    }
    return int32_t(n);
}

Matrix::Matrix(std::vector<int> shape, float *array) : data(array), dims(std::move(shape)), total(count_of(dims)) {}

// With total 0 this still allocates a zero-length array, yet empty() stays true because it also
// tests total.
Matrix::Matrix(std::vector<int> shape) : dims(std::move(shape)), total(count_of(dims))
{
    data.reset(new float[std::size_t(total)]);
}

Matrix::Matrix(std::vector<int> shape, std::shared_ptr<float[]> storage)
    : data(std::move(storage)), dims(std::move(shape)), total(count_of(dims))
{
}

void Matrix::set_data(std::vector<int> shape, float *array)
{
    // dims must be assigned before total, since count_of reads the new dims.
    dims = std::move(shape);
    total = count_of(dims);
    data.reset(array);
}

// Dimensions are matched from the right, and a 1 on either side stretches to the other. Example: a
// {3, 1, 5}, b {4, 1}: 5 against 1 gives 5, 1 against 4 gives 4, then 3 is copied from the longer
// shape, so out is {3, 4, 5} and the result is 0. Equal values alone are not enough for 1: {1, 5}
// against {5} gives 0 because the ranks differ.
int broadcast_shape(const std::vector<int> &a, const std::vector<int> &b, std::vector<int> &out)
{
    const std::size_t ra = a.size();
    const std::size_t rb = b.size();
    const std::size_t r = std::max(ra, rb);
    const std::size_t common = std::min(ra, rb);
    out.resize(r);
    bool identical = ra == rb;
    for (std::size_t j = 0; j < common; ++j) {
        const int x = a[ra - 1 - j];
        const int y = b[rb - 1 - j];
        if (x != y) {
            identical = false;
            if (x != 1 && y != 1)
                return -1;
        }
        out[r - 1 - j] = std::max(x, y);
    }
    const std::vector<int> &longer = ra >= rb ? a : b;
    for (std::size_t j = 0; j < r - common; ++j)
        out[j] = longer[j];
    return identical ? 1 : 0;
}

namespace {

template <typename Op>
Matrix elementwise(const Matrix &a, const Matrix &b, Op op)
{
    if (a.empty() || b.empty())
        return {};
    std::vector<int> shape;
    const int rc = broadcast_shape(a.dims, b.dims, shape);
    if (rc < 0)
        return {};
    // Identical shapes share one layout, so both operands are read at the same flat index.
    if (rc == 1) {
        Matrix r(std::move(shape));
        const float *x = a.data.get();
        const float *y = b.data.get();
        float *z = r.data.get();
        for (int32_t i = 0; i < r.total; ++i)
            z[i] = op(x[i], y[i]);
        return r;
    }
    // The strided loop below handles at most three dimensions; a longer broadcast shape gives the
    // empty matrix.
    if (shape.size() > 3)
        return {};

    // Both operands and the result padded with leading 1s to rank 3; an
    // operand's stride is 0 along the dimensions it is broadcast over.
    auto padded = [](const std::vector<int> &s) {
        std::vector<int> p(3 - s.size(), 1);
        p.insert(p.end(), s.begin(), s.end());
        return p;
    };
    // Example: an operand {4, 1} broadcast against {4, 5} pads to {1, 4, 1} and gets strides {0,
    // 1, 0}, so the same element is read for all five columns of a row and the next one for the
    // next row.
    auto strides = [](const std::vector<int> &p) {
        std::size_t st[3];
        st[2] = p[2] == 1 ? 0 : 1;
        st[1] = p[1] == 1 ? 0 : std::size_t(p[2]);
        st[0] = p[0] == 1 ? 0 : std::size_t(p[1]) * std::size_t(p[2]);
        return std::array<std::size_t, 3>{st[0], st[1], st[2]};
    };
    const std::vector<int> pa = padded(a.dims);
    const std::vector<int> pb = padded(b.dims);
    const std::vector<int> po = padded(shape);
    const std::array<std::size_t, 3> sa = strides(pa);
    const std::array<std::size_t, 3> sb = strides(pb);

    Matrix r(std::move(shape));
    const float *x = a.data.get();
    const float *y = b.data.get();
    float *z = r.data.get();
    std::size_t ia0 = 0;
    std::size_t ib0 = 0;
    // The result is written in row-major order through z, while each operand index restarts from
    // its outer loop's base on every pass.
    for (int i0 = 0; i0 < po[0]; ++i0, ia0 += sa[0], ib0 += sb[0]) {
        std::size_t ia1 = ia0;
        std::size_t ib1 = ib0;
        for (int i1 = 0; i1 < po[1]; ++i1, ia1 += sa[1], ib1 += sb[1]) {
            std::size_t ia2 = ia1;
            std::size_t ib2 = ib1;
            for (int i2 = 0; i2 < po[2]; ++i2, ia2 += sa[2], ib2 += sb[2])
                *z++ = op(x[ia2], y[ib2]);
        }
    }
    return r;
}

template <typename Op>
Matrix scalar(const Matrix &a, Op op)
{
    // Only storage is checked, so a matrix with storage and total 0 gives a zero-sized result of
    // the same shape rather than the empty matrix.
    if (a.data == nullptr)
        return {};
    Matrix r(a.dims);
    const float *x = a.data.get();
    float *z = r.data.get();
    for (int32_t i = 0; i < r.total; ++i)
        z[i] = op(x[i]);
    return r;
}

bool is_three_dimensional(const Matrix &m)
{
    return m.dims.size() == 3 && m.data != nullptr;
}

} // namespace

Matrix Matrix::operator+(const Matrix &b) const
{
    return elementwise(*this, b, [](float x, float y) { return x + y; });
}

Matrix Matrix::operator-(const Matrix &b) const
{
    return elementwise(*this, b, [](float x, float y) { return x - y; });
}

Matrix Matrix::operator*(const Matrix &b) const
{
    return elementwise(*this, b, [](float x, float y) { return x * y; });
}

Matrix Matrix::operator*(float s) const
{
    return scalar(*this, [s](float x) { return x * s; });
}

Matrix Matrix::operator-(float s) const
{
    return scalar(*this, [s](float x) { return x - s; });
}

Matrix Matrix::operator/(float s) const
{
    return scalar(*this, [s](float x) { return x / s; });
}

Matrix Matrix::reshape(std::vector<int> shape, bool copy) const
{
    // A view of another element count would read past the storage.
    if (count_of(shape) != total)
        return {};
    // A shared view: writes through either matrix show in the other.
    if (!copy)
        return Matrix(std::move(shape), data);
    Matrix r(std::move(shape));
    // A zero count skips the copy, so no pointer is handed to memcpy for an empty matrix.
    if (total > 0)
        std::memcpy(r.data.get(), data.get(), std::size_t(total) * sizeof(float));
    return r;
}

Matrix Matrix::transpose(const std::vector<int> &order) const
{
    // The permutation is the operator library's; it works on a view that
    // shares this storage.
    ::Matrix<float> view({}, nullptr);
    view.data = data;
    view.dims.assign(dims.begin(), dims.end());
    view.count = std::size_t(total);
    const ::Matrix<float> t = view.transpose(order);
    return Matrix(std::vector<int>(t.dims.begin(), t.dims.end()), t.data);
}

// All inputs must be three-dimensional and agree on every axis except axis. Per outer index, the
// product of the dims before axis, each input contributes its contiguous chunk, the product of the
// dims from axis on. Example: axis 1 with {2, 3, 4} and {2, 5, 4}: outer 2, chunks 12 and 20,
// result {2, 8, 4}.
Matrix concat(const std::vector<Matrix> &list, int axis)
{
    if (axis < 0 || axis > 2) {
        NUVRA_CNN_ERROR("axis should less than :%d ", 3);
        return {};
    }
    if (list.empty()) {
        NUVRA_CNN_ERROR("input null ");
        return {};
    }
    for (const Matrix &m : list) {
        if (!is_three_dimensional(m)) {
            NUVRA_CNN_ERROR("input null ");
            return {};
        }
    }
    const std::vector<int> &first = list[0].dims;
    int sum = 0;
    for (const Matrix &m : list) {
        for (int j = 0; j < 3; ++j) {
            if (j != axis && m.dims[std::size_t(j)] != first[std::size_t(j)]) {
                NUVRA_CNN_ERROR("The inputs must have the same size:(%d, %d)", m.dims[std::size_t(j)],
                                first[std::size_t(j)]);
                return {};
            }
        }
        sum += m.dims[std::size_t(axis)];
    }

    std::vector<int> shape = first;
    shape[std::size_t(axis)] = sum;
    std::size_t outer = 1;
    for (int j = 0; j < axis; ++j)
        outer *= std::size_t(first[std::size_t(j)]);
    std::vector<std::size_t> chunks;
    std::vector<const float *> from;
    for (const Matrix &m : list) {
        std::size_t chunk = 1;
        for (int j = axis; j < 3; ++j)
            chunk *= std::size_t(m.dims[std::size_t(j)]);
        chunks.push_back(chunk);
        from.push_back(m.data.get());
    }

    Matrix r(std::move(shape));
    float *to = r.data.get();
    for (std::size_t o = 0; o < outer; ++o) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::memcpy(to, from[i], chunks[i] * sizeof(float));
            to += chunks[i];
            from[i] += chunks[i];
        }
    }
    return r;
}

int split(const Matrix &src, std::vector<Matrix> &out, std::vector<int> lengths, int axis)
{
    const int rank = int(src.dims.size());
    const bool axisOk = axis >= 0 && axis < rank;
    const int axisLength = axisOk ? src.dims[std::size_t(axis)] : 0;
    int sum = 0;
    bool negative = false;
    for (int length : lengths) {
        sum += length;
        negative = negative || length < 0;
    }
    // Lengths must be non-negative and add up exactly to the axis length; nothing is allocated
    // before this check.
    if (!axisOk || negative || sum != axisLength || src.data == nullptr) {
        NUVRA_CNN_ERROR("concat_axis_len:%d, src_mat.dims[axis]:%d", sum, axisLength);
        return -1;
    }

    // The reverse of concat's layout. Example: {2, 6, 4} split on axis 1 into {2, 4}: outer 2,
    // inner 4, chunks of 8 and 16 floats taken alternately, giving {2, 2, 4} and {2, 4, 4}.
    std::size_t outer = 1;
    for (int j = 0; j < axis; ++j)
        outer *= std::size_t(src.dims[std::size_t(j)]);
    std::size_t inner = 1;
    for (int j = axis + 1; j < rank; ++j)
        inner *= std::size_t(src.dims[std::size_t(j)]);

    std::vector<Matrix> parts;
    parts.reserve(lengths.size());
    for (int length : lengths) {
        std::vector<int> shape = src.dims;
        shape[std::size_t(axis)] = length;
        parts.emplace_back(std::move(shape));
    }
    const float *from = src.data.get();
    for (std::size_t o = 0; o < outer; ++o) {
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const std::size_t chunk = inner * std::size_t(lengths[k]);
            std::memcpy(parts[k].data.get() + o * chunk, from, chunk * sizeof(float));
            from += chunk;
        }
    }
    // Parts are appended only after all copies, so a failed call leaves out untouched.
    out.insert(out.end(), parts.begin(), parts.end());
    return 0;
}

int split(const Matrix &src, std::vector<Matrix> &out, int parts, int axis)
{
    const bool axisOk = axis >= 0 && axis < int(src.dims.size());
    // A remainder makes the lengths fall short: dims[axis] 7 in 2 parts gives {3, 3}, which sums
    // to 6, so the inner split refuses and out stays unchanged, while this still returns 0.
    const int length = axisOk && parts > 0 ? src.dims[std::size_t(axis)] / parts : 0;
    split(src, out, std::vector<int>(std::size_t(std::max(parts, 0)), length), axis);
    return 0;
}

Matrix sigmoid(const Matrix &m)
{
    return scalar(m, [](float x) { return 1.0f / (std::exp(-x) + 1.0f); });
}

void softmax_row(const float *in, float *out, int n)
{
    if (n < 1)
        return;
    float s = 0.0f;
    for (int i = 0; i < n; ++i) {
        out[i] = std::exp(in[i]);
        s += out[i];
    }
    // Example: {100, 0}: exp(100) exceeds the float range and the sum becomes infinite, so it is
    // recomputed with 100 subtracted, giving about {1, 0}. Inputs within range keep the plain
    // path.
    if (std::isinf(s) || s == 0.0f) {
        // The exponentials overflowed (or all vanished): the same
        // probabilities relative to the row's largest value.
        float largest = in[0];
        for (int i = 1; i < n; ++i)
            largest = std::max(largest, in[i]);
        s = 0.0f;
        for (int i = 0; i < n; ++i) {
            out[i] = std::exp(in[i] - largest);
            s += out[i];
        }
    }
    for (int i = 0; i < n; ++i)
        out[i] = out[i] / s;
}

namespace {

// softmax_row over each run of dims[2] elements.
Matrix softmax_last_axis(const Matrix &m)
{
    // Reads dims[2], so callers must have checked the rank; softmax does.
    Matrix r(m.dims);
    const int n = m.dims[2];
    if (n < 1)
        return r;
    const int rows = m.total / n;
    for (int i = 0; i < rows; ++i)
        softmax_row(m.data.get() + std::size_t(i) * std::size_t(n), r.data.get() + std::size_t(i) * std::size_t(n), n);
    return r;
}

} // namespace

Matrix softmax(const Matrix &m, int axis)
{
    if (!is_three_dimensional(m) || axis < 0 || axis > 2)
        return {};
    if (axis == 2)
        return softmax_last_axis(m);
    // Swapping axis with the last brings it innermost; the same swap applied again restores the
    // order. Example: axis 0 on {3, 4, 5} uses order {2, 1, 0}, works on {5, 4, 3} rows of 3, and
    // turns back to {3, 4, 5}.
    std::vector<int> order = {0, 1, 2};
    std::swap(order[std::size_t(axis)], order[2]);
    const Matrix t = m.transpose(order);
    if (t.empty())
        return {};
    return softmax_last_axis(t).transpose(order);
}

Matrix blobToMatrix(const DataBlob<float> &blob)
{
    const ::Matrix<float> planar = ::blobToMatrix(blob);
    // The result shares the planar matrix's storage.
    return Matrix(std::vector<int>(planar.dims.begin(), planar.dims.end()), planar.data);
}

DataBlob<float> matrixToBlob(const Matrix &m)
{
    DataBlob<float> blob;
    // A matrix that is not three-dimensional gives a default-constructed blob.
    if (!is_three_dimensional(m))
        return blob;
    const int W = m.dims[2];
    const int H = m.dims[1];
    const int C = m.dims[0];
    blob.create(W, H, C);
    blob.setFilterData(m.data.get(), 1, 1.0f, W, H, C);
    return blob;
}

} // namespace wbdetect
