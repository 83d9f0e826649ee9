#pragma once
// Matrix: a 3-dimensional array with shared element storage, first axis
// slowest: element (i0, i1, i2) lies at (i0 * dims[1] + i1) * dims[2] + i2.

#include "nuvra_cnn/cnn_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

template <typename T>
class Matrix
{
public:
    std::shared_ptr<T[]> data; // the last sharer releases it as an array
    std::vector<int32_t> dims;
    int flag = 0;          // 1 once constructed
    std::size_t count = 0; // product of dims, 0 when dims is empty

    // Takes over `elements`, an array allocation of at least count elements.
    Matrix(const std::vector<int32_t> &dimensions, T *elements)
        : data(elements), dims(dimensions), flag(1), count(element_count(dimensions))
    {
    }
    Matrix(const Matrix &) = default;
    Matrix &operator=(const Matrix &) = default;
    ~Matrix()
    {
        count = 0;
        dims.clear();
        dims.shrink_to_fit();
        data.reset();
    }

    std::size_t offset(int i0, int i1, int i2) const
    {
        return (std::size_t(i0) * std::size_t(dims[1]) + std::size_t(i1)) * std::size_t(dims[2]) + std::size_t(i2);
    }
    T &at(int i0, int i1, int i2) { return data[offset(i0, i1, i2)]; }
    const T &at(int i0, int i1, int i2) const { return data[offset(i0, i1, i2)]; }

    // A new matrix whose axis l is this matrix's axis transpose_order[l].
    // The order must hold a permutation of 0, 1, 2 in its first three
    // entries (further entries are reported and ignored); any other order
    // gives an empty matrix after an error line.
    Matrix transpose(const std::vector<int32_t> &transpose_order) const
    {
        const int n = int(transpose_order.size());
        if (n < 2 || n > 3)
            NUVRA_CNN_ERROR("transpose_order size(%d) cannot more than 3 and less than 2", n);
        if (n == 2)
            NUVRA_CNN_ERROR("transpose_order size(%d) does not name all three axes", n);
        if (n < 3)
            return Matrix({}, nullptr);
        const int32_t o[3] = {transpose_order[0], transpose_order[1], transpose_order[2]};
        bool seen[3] = {false, false, false};
        for (int32_t axis : o) {
            if (axis < 0 || axis > 2 || seen[axis]) {
                NUVRA_CNN_ERROR("transpose_order (%d, %d, %d) is not a permutation of 0, 1, 2", o[0], o[1], o[2]);
                return Matrix({}, nullptr);
            }
            seen[axis] = true;
        }
        if (dims.size() != 3 || (data == nullptr && count != 0)) {
            NUVRA_CNN_ERROR("the matrix has %d axes, not 3", int(dims.size()));
            return Matrix({}, nullptr);
        }

        const std::vector<int32_t> resultDims = {dims[std::size_t(o[0])], dims[std::size_t(o[1])],
                                                 dims[std::size_t(o[2])]};
        T *result = new T[count];
        const std::size_t steps[3] = {std::size_t(dims[1]) * std::size_t(dims[2]), std::size_t(dims[2]), 1};
        const std::size_t s0 = steps[o[0]];
        const std::size_t s1 = steps[o[1]];
        const std::size_t s2 = steps[o[2]];
        const int n0 = resultDims[0];
        const int n1 = resultDims[1];
        const int n2 = resultDims[2];
        const bool special = (o[0] == 2 && o[1] == 1 && o[2] == 0) || (o[0] == 0 && o[1] == 2 && o[2] == 1)
            || (o[0] == 1 && o[1] == 0 && o[2] == 2);
        if (special) {
            T *to = result;
            for (int j0 = 0; j0 < n0; ++j0) {
                for (int j1 = 0; j1 < n1; ++j1) {
                    const T *from = data.get() + std::size_t(j0) * s0 + std::size_t(j1) * s1;
                    for (int j2 = 0; j2 < n2; ++j2)
                        *to++ = from[std::size_t(j2) * s2];
                }
            }
        } else {
            T *to = result;
            const int sizes[3] = {n0, n1, n2};
            const std::size_t sourceSteps[3] = {s0, s1, s2};
            walk(0, data.get(), sizes, sourceSteps, to);
        }
        return Matrix(resultDims, result);
    }

    static std::size_t element_count(const std::vector<int32_t> &dimensions)
    {
        if (dimensions.empty())
            return 0;
        std::size_t n = 1;
        for (int32_t d : dimensions)
            n *= d > 0 ? std::size_t(d) : 0;
        return n;
    }

private:
    // The general permutation: visits the result's axes in order, carrying
    // the source offset, and copies one element on the last axis.
    static void walk(int axis, const T *from, const int *sizes, const std::size_t *steps, T *&to)
    {
        for (int j = 0; j < sizes[axis]; ++j) {
            const T *at = from + std::size_t(j) * steps[axis];
            if (axis == 2)
                *to++ = *at;
            else
                walk(axis + 1, at, sizes, steps, to);
        }
    }
};
