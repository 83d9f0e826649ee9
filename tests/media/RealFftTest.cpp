// The real FFT adapter against a naive double-precision DFT.

#include "app/code/controller/media/AudioMix/beamform/RealFft.h"

#include "BeamformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

// Computes bins 0 to n/2 in double precision; taking k·t modulo n keeps each angle within one
// turn.
std::vector<std::complex<double>> naiveDft(const std::vector<float> &x)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> bins(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum;
        for (std::size_t t = 0; t < n; ++t)
            sum += double(x[t]) * std::polar(1.0, -2.0 * M_PI * double(k * t % n) / double(n));
        bins[k] = sum;
    }
    return bins;
}

class RealFftLengths : public ::testing::TestWithParam<int>
{
};

// The packed layout puts bin 0's real part at 0, bin n/2's real part at n/2, and for bins 1 to
// n/2−1 the real part at k and the imaginary part at n/2+k; for n = 8, slots 1–3 hold real parts
// and 5–7 imaginary parts. The inverse is not divided by n.
TEST_P(RealFftLengths, PacksBinsAsTheEstimationReadsThemAndInvertsUnscaled)
{
    const int n = GetParam();
    const int half = n / 2;
    const std::vector<float> x = tavro::test::beamform::whiteNoise(std::size_t(n), 7u + unsigned(n));
    const auto bins = naiveDft(x);

    RealFft fft(n);
    // Every slot starts at −99, so any slot the forward transform leaves unwritten fails the
    // comparison.
    std::vector<float> packed(static_cast<std::size_t>(n), -99.0f);
    fft.forward(x.data(), packed.data());
    // Rounding error grows with length, so the tolerance scales with n: 0.0008 at 8, about 0.1 at
    // 1024.
    const double tolerance = 1e-4 * n;
    EXPECT_NEAR(packed[0], bins[0].real(), tolerance);
    EXPECT_NEAR(packed[std::size_t(half)], bins[std::size_t(half)].real(), tolerance);
    for (int k = 1; k < half; ++k) {
        ASSERT_NEAR(packed[std::size_t(k)], bins[std::size_t(k)].real(), tolerance) << "bin " << k;
        ASSERT_NEAR(packed[std::size_t(half + k)], bins[std::size_t(k)].imag(), tolerance) << "bin " << k;
    }

    std::vector<float> back(static_cast<std::size_t>(n));
    fft.inverse(packed.data(), back.data());
    for (int t = 0; t < n; ++t)
        ASSERT_NEAR(back[std::size_t(t)], double(n) * x[std::size_t(t)], tolerance) << "sample " << t;
    // In place works as well.
    fft.forward(x.data(), back.data());
    fft.inverse(back.data(), back.data());
    EXPECT_NEAR(back[5], double(n) * x[5], tolerance);
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, RealFftLengths, ::testing::Values(8, 64, 1024));

TEST(RealFft, RefusesLengthsThatAreNotPowersOfTwo)
{
    EXPECT_THROW(RealFft(12), std::invalid_argument);
    // A length of 1 is refused as well as 12.
    EXPECT_THROW(RealFft(1), std::invalid_argument);
}

} // namespace
