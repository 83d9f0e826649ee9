#pragma once
// The part of a convolution window that lies inside the input, along one axis.

#include <algorithm>
#include <vector>

namespace nuvra_cnn_detail {

struct WindowSpan
{
    int first = 0; // first input position inside the input
    int count = 0; // taps inside the input
    int tap = 0;   // kernel tap of `first`
};

// Window of output position `o` for a kernel of `size` taps.
inline WindowSpan window_span(int o, int inputSize, int size, int stride, int pad)
{
    const int start = o * stride - pad;
    const int lo = std::max(0, start);
    const int hi = std::min(inputSize - 1, start + size - 1);
    return {lo, std::max(0, hi - lo + 1), lo - start};
}

inline std::vector<WindowSpan> window_spans(int outputSize, int inputSize, int size, int stride, int pad)
{
    std::vector<WindowSpan> spans(std::size_t(std::max(outputSize, 0)));
    for (int o = 0; o < outputSize; ++o)
        spans[std::size_t(o)] = window_span(o, inputSize, size, stride, pad);
    return spans;
}

} // namespace nuvra_cnn_detail
