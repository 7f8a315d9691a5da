// Throughput of the histogram engine: megapixels per second on a 2048 x 2048
// uint8 image with disk footprints (x*x + y*y <= r*r), on one thread and on
// every usable CPU, with a kernel that only stores the population. A naive
// engine that rebuilds each pixel's histogram gives the baseline. Then, at
// radius 7 on one thread, the distribution kernels beside that trivial
// kernel (the windowed histogram writing one value per pixel): the cost of
// entropy and Otsu is the number of occupied bins of each histogram.
#include <Python.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "filters/distribution/entropy.h"
#include "filters/distribution/otsu.h"
#include "filters/distribution/windowed_hist.h"
#include "histbase/engine.h"

namespace {

using vantrel::array_view;

constexpr Py_ssize_t side = 2048;
constexpr int runs = 7;

void store_population(uint8_t* out_values, Py_ssize_t, array_view, double population, uint8_t,
                      Py_ssize_t, Py_ssize_t, double, double, Py_ssize_t, Py_ssize_t) noexcept {
    out_values[0] = static_cast<uint8_t>(population);
}

/// A C-contiguous record over `data`; the owner only has to differ from None.
array_view record(void* data, std::vector<Py_ssize_t> extents, Py_ssize_t item_size) {
    array_view view{Py_Ellipsis, static_cast<char*>(data), {}, {}, {}};
    Py_ssize_t stride = item_size;
    for (size_t axis = extents.size(); axis-- > 0;) {
        view.extents[axis] = extents[axis];
        view.strides[axis] = stride;
        stride *= extents[axis];
    }
    return view;
}

std::vector<char> disk(int radius) {
    const int width = 2 * radius + 1;
    std::vector<char> footprint(static_cast<size_t>(width * width));
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
            footprint[static_cast<size_t>((y + radius) * width + x + radius)] =
                x * x + y * y <= radius * radius;
    return footprint;
}

template <class Run>
double median_seconds(const Run& run) {
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        seconds.push_back(elapsed.count());
    }
    std::nth_element(seconds.begin(), seconds.begin() + runs / 2, seconds.end());
    return seconds[runs / 2];
}

/// Rebuilds every pixel's histogram from scratch, testing bounds per position:
/// the baseline, timed on the first `rows` rows.
double naive_megapixels(const std::vector<uint8_t>& image, const std::vector<char>& footprint,
                        int radius, std::vector<uint8_t>& out, Py_ssize_t rows) {
    const int width = 2 * radius + 1;
    int64_t histogram[256];
    const double seconds = median_seconds([&] {
        for (Py_ssize_t y = 0; y < rows; ++y)
            for (Py_ssize_t x = 0; x < side; ++x) {
                std::memset(histogram, 0, sizeof histogram);
                double population = 0;
                for (int fy = 0; fy < width; ++fy)
                    for (int fx = 0; fx < width; ++fx) {
                        const Py_ssize_t ny = y + fy - radius, nx = x + fx - radius;
                        if (!footprint[static_cast<size_t>(fy * width + fx)] || ny < 0 ||
                            nx < 0 || ny >= side || nx >= side)
                            continue;
                        ++histogram[image[static_cast<size_t>(ny * side + nx)]];
                        population += 1;
                    }
                const array_view counts{
                    nullptr, reinterpret_cast<char*>(histogram), {256}, {8}, {}};
                store_population(&out[static_cast<size_t>(y * side + x)], 1, counts, population, 0,
                                 256, 128, 0, 0, 0, 0);
            }
    });
    return static_cast<double>(rows * side) / seconds / 1e6;
}

double engine_megapixels(std::vector<uint8_t>& image, std::vector<char>& footprint, int radius,
                         std::vector<uint8_t>& out, int threads,
                         vantrel::kernel_fn<uint8_t, uint8_t> kernel = &store_population) {
    const Py_ssize_t width = 2 * radius + 1;
    vantrel::histbase::set_thread_limit(threads);
    const double seconds = median_seconds([&] {
        vantrel::histbase::core_2d<uint8_t, uint8_t>(
            kernel, record(image.data(), {side, side}, 1),
            record(footprint.data(), {width, width}, 1), array_view{Py_None, nullptr, {}, {}, {}},
            record(out.data(), {side, side, 1}, 1), 0, 0, 0.0, 0.0, 0, 0, 256);
    });
    vantrel::histbase::set_thread_limit(0);
    if (PyErr_Occurred()) PyErr_Print();
    return static_cast<double>(side * side) / seconds / 1e6;
}

}  // namespace

int main() {
    Py_InitializeEx(0);
    std::mt19937 random(2048);
    std::vector<uint8_t> image(static_cast<size_t>(side * side));
    for (uint8_t& value : image) value = static_cast<uint8_t>(random());
    std::vector<uint8_t> out(image.size());
    const int cpus = vantrel::histbase::usable_cpus();

    std::printf("engine throughput, %zd x %zd uint8, disk footprint, megapixels/s (median of %d)\n",
                side, side, runs);
    std::printf("%6s %12s %12s %12s\n", "radius", "naive", "1 thread", "all threads");
    for (const int radius : {1, 5, 15}) {
        std::vector<char> footprint = disk(radius);
        const double naive = naive_megapixels(image, footprint, radius, out, 64);
        const double single = engine_megapixels(image, footprint, radius, out, 1);
        const double all = engine_megapixels(image, footprint, radius, out, cpus);
        std::printf("%6d %12.1f %12.1f %12.1f\n", radius, naive, single, all);
    }
    std::printf("(all threads = %d)\n", cpus);

    using vantrel::basicrank::kernel_variant;
    constexpr int kernel_radius = 7;
    std::vector<char> footprint = disk(kernel_radius);
    const double trivial = engine_megapixels(image, footprint, kernel_radius, out, 1);
    std::printf("\nkernels at radius %d, 1 thread, megapixels/s (share of the trivial kernel)\n",
                kernel_radius);
    std::printf("%-10s %12.1f\n", "trivial", trivial);
    const std::pair<const char*, vantrel::kernel_fn<uint8_t, uint8_t>> kernels[] = {
        {"entropy", &kernel_variant<vantrel::basicrank::entropy_filter, uint8_t, uint8_t>},
        {"otsu", &kernel_variant<vantrel::basicrank::otsu_filter, uint8_t, uint8_t>},
        {"win_hist", &kernel_variant<vantrel::basicrank::windowed_hist_filter, uint8_t, uint8_t>},
    };
    for (const auto& [name, kernel] : kernels) {
        const double rate = engine_megapixels(image, footprint, kernel_radius, out, 1, kernel);
        std::printf("%-10s %12.1f %11.3f\n", name, rate, rate / trivial);
    }
    Py_FinalizeEx();
    return 0;
}
