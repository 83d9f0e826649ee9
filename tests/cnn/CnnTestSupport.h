#pragma once
// Helpers of the CNN operator tests: reading the library's error lines off
// standard output, and building blobs and layers by hand.

#include "nuvra_cnn/nuvra_cnn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace cnn_test {

struct ErrorLine
{
    std::string file;
    std::string function;
    int line = 0;
    std::string message;
};

// Everything the library prints while it lives.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        testing::internal::CaptureStdout();
    }
    ~StdoutCapture()
    {
        if (!m_done)
            testing::internal::GetCapturedStdout();
    }
    std::string text()
    {
        if (!m_done) {
            std::fflush(stdout);
            m_text = testing::internal::GetCapturedStdout();
            m_done = true;
        }
        return m_text;
    }
    // The error lines in the library's format; any other line fails the test.
    std::vector<ErrorLine> errors()
    {
        static const std::regex format(R"(^\[TAVRO_ERROR\]\[([^:\]]+):([^:\]]+):(\d+)\] (.*)$)");
        std::vector<ErrorLine> lines;
        const std::string all = text();
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            EXPECT_NE(end, std::string::npos) << "unterminated output: " << all.substr(start);
            if (end == std::string::npos)
                end = all.size();
            const std::string line = all.substr(start, end - start);
            std::smatch m;
            if (std::regex_match(line, m, format))
                lines.push_back({m[1], m[2], std::stoi(m[3]), m[4]});
            else
                ADD_FAILURE() << "not an error line: " << line;
            start = end + 1;
        }
        return lines;
    }

private:
    bool m_done = false;
    std::string m_text;
};

// Expects exactly the given (function, message) error lines, in order.
inline void expectErrors(StdoutCapture &capture, const std::vector<std::pair<std::string, std::string>> &expected)
{
    const std::vector<ErrorLine> lines = capture.errors();
    ASSERT_EQ(lines.size(), expected.size()) << capture.text();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].function, expected[i].first);
        EXPECT_EQ(lines[i].message, expected[i].second);
        EXPECT_GT(lines[i].line, 0);
        EXPECT_EQ(lines[i].file.find('/'), std::string::npos);
    }
}

inline std::mt19937 &rng()
{
    static std::mt19937 engine(20240517);
    return engine;
}

inline int16_t randomInt16(int lo = -32768, int hi = 32767)
{
    return int16_t(std::uniform_int_distribution<int>(lo, hi)(rng()));
}

// A created blob whose elements are random; tails stay zero.
inline void fillRandom(DataBlob<int16_t> &blob, int lo = -32768, int hi = 32767)
{
    for (int y = 0; y < blob.height; ++y)
        for (int x = 0; x < blob.width; ++x)
            for (int c = 0; c < blob.channels; ++c)
                blob.pixel(x, y)[c] = randomInt16(lo, hi);
}

// A new filter blob of random weights with `units` scale and bias entries.
inline DataBlob<int16_t> *randomFilter(int w, int h, int c, int units)
{
    auto *f = new DataBlob<int16_t>(w, h, c);
    fillRandom(*f);
    for (int j = 0; j < units; ++j) {
        f->scale.push_back(0.5f + float(j));
        f->bias.push_back(std::uniform_int_distribution<int>(-70000, 70000)(rng()));
    }
    return f;
}

// A feature blob quantised per tensor with the given integer scale.
inline DataBlob<int16_t> randomInput(int w, int h, int c, int32_t bias = 4096)
{
    DataBlob<int16_t> in(w, h, c);
    fillRandom(in);
    in.scale = {float(bias)};
    in.bias = {bias};
    return in;
}

// A created blob holding `values` pixel by pixel: row by row, each pixel's
// channels in order.
template <typename T>
DataBlob<T> blobOf(int w, int h, int c, const std::vector<T> &values)
{
    DataBlob<T> blob(w, h, c);
    EXPECT_EQ(values.size(), std::size_t(w) * std::size_t(h) * std::size_t(c));
    std::size_t i = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < c; ++ch)
                blob.pixel(x, y)[ch] = i < values.size() ? values[i++] : T(0);
    return blob;
}

// The blob's channel values pixel by pixel, in the order blobOf takes them.
template <typename T>
std::vector<T> valuesOf(const DataBlob<T> &blob)
{
    std::vector<T> values;
    for (int y = 0; y < blob.height; ++y)
        for (int x = 0; x < blob.width; ++x)
            for (int c = 0; c < blob.channels; ++c)
                values.push_back(blob.pixel(x, y)[c]);
    return values;
}

// Every element of a pixel run after its channels is zero.
template <typename T>
::testing::AssertionResult tailsAreZero(const DataBlob<T> &blob)
{
    for (int y = 0; y < blob.height; ++y)
        for (int x = 0; x < blob.width; ++x)
            for (int e = blob.channels; e < blob.pixelElements(); ++e)
                if (blob.pixel(x, y)[e] != T(0))
                    return ::testing::AssertionFailure() << "tail element " << e << " of pixel (" << x << ", " << y
                                                         << ") is not zero";
    return ::testing::AssertionSuccess();
}

} // namespace cnn_test
