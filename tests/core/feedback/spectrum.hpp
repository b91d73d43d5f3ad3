#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace orlo::testing {

// In-place radix-2 FFT; size must be a power of two.
inline void fft(std::vector<std::complex<double>>& data) {
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(length);
        const std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const auto even = data[start + k];
                const auto odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                w *= unit;
            }
        }
    }
}

// Welch's averaged power spectrum (Hann windows, half overlap); bin k is k * rate / size.
inline std::vector<double> powerSpectrum(const std::vector<float>& signal, std::size_t size) {
    std::vector<double> power(size / 2, 0.0);
    std::vector<std::complex<double>> frame(size);
    int frames = 0;
    for (std::size_t start = 0; start + size <= signal.size(); start += size / 2, ++frames) {
        for (std::size_t i = 0; i < size; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (size - 1));
            frame[i] = signal[start + i] * hann;
        }
        fft(frame);
        for (std::size_t k = 0; k < size / 2; ++k) power[k] += std::norm(frame[k]);
    }
    for (auto& p : power) p /= frames;
    return power;
}

// Where the spectrum's peak lies on a logarithmic frequency axis (power per octave, smoothed
// over a twelfth of an octave), looked for between low and high hertz. A noise band's top is
// flat and its finest detail is random, so the peak is located as the centre (on the log
// axis, power-weighted) of the contiguous region within 3 dB of the highest point.
inline double peakFrequencyPerOctave(const std::vector<float>& signal, double sampleRate,
                                     double low, double high) {
    constexpr std::size_t size = 16384;
    const auto power = powerSpectrum(signal, size);
    const double binWidth = sampleRate / size;
    std::vector<double> frequencies, density;
    for (double f = low; f <= high; f *= std::pow(2.0, 1.0 / 96)) {
        // Density per octave is f times density per hertz.
        const double from = f * std::pow(2.0, -1.0 / 24), to = f * std::pow(2.0, 1.0 / 24);
        double sum = 0;
        int bins = 0;
        for (auto k = static_cast<std::size_t>(std::ceil(from / binWidth));
             k * binWidth <= to && k < power.size(); ++k, ++bins)
            sum += power[k] * k * binWidth;
        frequencies.push_back(f);
        density.push_back(bins > 0 ? sum / bins : 0.0);
    }
    std::size_t top = 0;
    for (std::size_t i = 1; i < density.size(); ++i)
        if (density[i] > density[top]) top = i;
    std::size_t first = top, last = top;
    while (first > 0 && density[first - 1] >= density[top] / 2) --first;
    while (last + 1 < density.size() && density[last + 1] >= density[top] / 2) ++last;
    double weight = 0, weightedLog = 0;
    for (std::size_t i = first; i <= last; ++i) {
        weight += density[i];
        weightedLog += density[i] * std::log2(frequencies[i]);
    }
    return std::pow(2.0, weightedLog / weight);
}

}  // namespace orlo::testing
