#pragma once
// Matrix: a 3-dimensional array with shared element storage, first axis
// slowest: element (i0, i1, i2) lies at (i0 * dims[1] + i1) * dims[2] + i2.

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

    static std::size_t element_count(const std::vector<int32_t> &dimensions)
    {
        if (dimensions.empty())
            return 0;
        std::size_t n = 1;
        for (int32_t d : dimensions)
            n *= d > 0 ? std::size_t(d) : 0;
        return n;
    }
};
