// Throughput of the histogram engine: megapixels per second on a 2048 x 2048
// uint8 image with disk footprints (x*x + y*y <= r*r), on one thread and on
// every usable CPU, with a kernel that only stores the population. A naive
// engine that rebuilds each pixel's histogram gives the baseline. Then every
// filter's kernel at radius 7 on one thread, at the highest level the
// processor runs, timed in turns with that trivial kernel: the ratio is the
// kernel's cost.
//
// Then the histogram scans of the kernels, per kernel level side by side, on
// one thread: the mean's bin_sum, and the minimum's scan hand-written and as
// a plain loop, at 256 bins (uint8 image) and 4096 bins (12-bit values in a
// uint16 image), on values spread over all bins (the lowest occupied bin is
// near bin 0) and on values in a band of 32 bins at three quarters of the
// range (smooth data: the scans cross long empty runs).
//
// Every rate is the median (best) of `runs` timed runs; ratios are of the
// medians. `--engine` times the engine only, `--scans` the scans only,
// `--kernels` the kernels at radius 7 only; `--kernels FILE` does so on the
// 2048 x 2048 uint8 image whose raw bytes, row by row, FILE holds (the sample
// image: bench/kernel_costs.py), in place of random values. `--runs N` times
// N runs in place of 7 (bench/bench.py --quick).
#include <Python.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frame/kernel_levels.h"
#include "histbase/engine.h"
#include "level_kernels.h"

namespace {

using vantrel::array_view;

constexpr Py_ssize_t side = 2048;
int runs = 7;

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

/// Megapixels per second: of the median run and of the fastest.
struct rate {
    double median;
    double best;

    std::string text() const {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%.1f (%.1f)", median, best);
        return buffer;
    }
};

/// The rate over `megapixels` of the run times in `seconds` (sorted here).
rate rate_of(double megapixels, std::vector<double>& seconds) {
    std::sort(seconds.begin(), seconds.end());
    const size_t middle = seconds.size() / 2;
    const double median =
        seconds.size() % 2 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
    return {megapixels / median, megapixels / seconds.front()};
}

template <class Run>
double seconds_of(const Run& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

/// The rate of `run` over `megapixels`, from `runs` timed runs.
template <class Run>
rate timed_rate(double megapixels, const Run& run) {
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) seconds.push_back(seconds_of(run));
    return rate_of(megapixels, seconds);
}

/// The rates of `first` and `second` over `megapixels`, from `runs` timed runs
/// of each taken in turns, so that both see the same state of the machine.
template <class First, class Second>
std::pair<rate, rate> timed_rates_in_turns(double megapixels, const First& first,
                                           const Second& second) {
    std::vector<double> first_seconds;
    std::vector<double> second_seconds;
    for (int i = 0; i < runs; ++i) {
        first_seconds.push_back(seconds_of(first));
        second_seconds.push_back(seconds_of(second));
    }
    return {rate_of(megapixels, first_seconds), rate_of(megapixels, second_seconds)};
}

/// Rebuilds every pixel's histogram from scratch, testing bounds per position:
/// the baseline, timed on the first `rows` rows.
rate naive_rate(const std::vector<uint8_t>& image, const std::vector<char>& footprint, int radius,
                std::vector<uint8_t>& out, Py_ssize_t rows) {
    const int width = 2 * radius + 1;
    int64_t histogram[256];
    return timed_rate(static_cast<double>(rows * side) / 1e6, [&] {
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
}

/// One engine call over the side x side image with a disk of `radius`.
auto engine_run(std::vector<uint8_t>& image, std::vector<char>& footprint, int radius,
                std::vector<uint8_t>& out, vantrel::kernel_fn<uint8_t, uint8_t> kernel) {
    const Py_ssize_t width = 2 * radius + 1;
    return [&image, &footprint, &out, width, kernel] {
        vantrel::histbase::core_2d<uint8_t, uint8_t>(
            kernel, record(image.data(), {side, side}, 1),
            record(footprint.data(), {width, width}, 1), array_view{Py_None, nullptr, {}, {}, {}},
            record(out.data(), {side, side, 1}, 1), 0, 0, 0.0, 0.0, 0, 0, 256);
    };
}

constexpr double side_megapixels = static_cast<double>(side * side) / 1e6;

rate engine_rate(std::vector<uint8_t>& image, std::vector<char>& footprint, int radius,
                 std::vector<uint8_t>& out, int threads) {
    vantrel::histbase::set_thread_limit(threads);
    const rate result =
        timed_rate(side_megapixels, engine_run(image, footprint, radius, out, &store_population));
    vantrel::histbase::set_thread_limit(0);
    if (PyErr_Occurred()) PyErr_Print();
    return result;
}

constexpr Py_ssize_t scan_side = 512;
constexpr int scan_radius = 5;

/// The benchmark kernels of every level this build holds, lowest first.
#if defined(VANTREL_X86_64_LEVELS)
const vantrel::bench::level_bench_kernels* const bench_levels[] = {
    &vantrel::bench::level_baseline::bench_kernels, &vantrel::bench::level_v3::bench_kernels,
    &vantrel::bench::level_v4::bench_kernels};
#else
const vantrel::bench::level_bench_kernels* const bench_levels[] = {
    &vantrel::bench::level_baseline::bench_kernels};
#endif

/// The rate of `kernel` over a scan_side square image of random values
/// below n_bins, or in a band of 32 bins from 3/4 n_bins; one thread.
template <class Image>
rate scan_rate(vantrel::kernel_fn<Image, uint8_t> kernel, Py_ssize_t n_bins, bool band) {
    std::mt19937 random(static_cast<unsigned>(n_bins));
    std::vector<Image> image(static_cast<size_t>(scan_side * scan_side));
    const unsigned first = band ? static_cast<unsigned>(n_bins / 4 * 3) : 0;
    const unsigned spread = band ? 32 : static_cast<unsigned>(n_bins);
    for (Image& value : image) value = static_cast<Image>(first + random() % spread);
    std::vector<uint8_t> out(image.size());
    std::vector<char> footprint = disk(scan_radius);
    const Py_ssize_t width = 2 * scan_radius + 1;
    vantrel::histbase::set_thread_limit(1);
    const rate result = timed_rate(static_cast<double>(scan_side * scan_side) / 1e6, [&] {
        vantrel::histbase::core_2d<Image, uint8_t>(
            kernel, record(image.data(), {scan_side, scan_side}, sizeof(Image)),
            record(footprint.data(), {width, width}, 1), array_view{Py_None, nullptr, {}, {}, {}},
            record(out.data(), {scan_side, scan_side, 1}, 1), 0, 0, 0.0, 0.0, 0, 0, n_bins);
    });
    vantrel::histbase::set_thread_limit(0);
    if (PyErr_Occurred()) PyErr_Print();
    return result;
}

void print_scans_per_level() {
    std::printf("kernel scans per level, %zd x %zd image, disk radius %d, 1 thread, "
                "megapixels/s: median (best) of %d runs\n",
                scan_side, scan_side, scan_radius, runs);
    std::printf("%-18s %6s %6s", "kernel", "n_bins", "values");
    for (const auto* level : bench_levels) std::printf(" %15s", level->level);
    std::printf("\n");
    for (int kernel = 0; kernel < 3; ++kernel) {
        for (const auto& [n_bins, band] : {std::pair<Py_ssize_t, bool>{256, false}, {256, true},
                                           {4096, false}, {4096, true}}) {
            std::printf("%-18s %6zd %6s", bench_levels[0]->kernels[kernel].name, n_bins,
                        band ? "band" : "spread");
            for (size_t level = 0; level < std::size(bench_levels); ++level) {
                if (!vantrel::basicrank::level_runs_here(*vantrel::basicrank::built_levels[level])) {
                    std::printf(" %15s", "-");
                    continue;
                }
                const auto& pair = bench_levels[level]->kernels[kernel];
                const rate scan = n_bins == 256
                                      ? scan_rate<uint8_t>(pair.for_uint8, n_bins, band)
                                      : scan_rate<uint16_t>(pair.for_uint16, n_bins, band);
                std::printf(" %15s", scan.text().c_str());
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
}

/// Every filter's kernel (the 2-D row of each binding) at the highest
/// level that runs here, at radius 7 on one thread, timed in turns with the
/// trivial kernel so that each share compares runs made side by side.
void print_kernel_costs(std::vector<uint8_t>& image, std::vector<uint8_t>& out) {
    using namespace vantrel::basicrank;
#define VANTREL_ROW_NAME(BINDING, NAME, DIMENSION, LINE) NAME,
    constexpr const char* names[] = {VANTREL_FILTER_LIST(VANTREL_ROW_NAME)};
#undef VANTREL_ROW_NAME
    constexpr int radius = 7;
    std::vector<char> footprint = disk(radius);
    const level_table& level = highest_runnable_level();
    std::printf("kernels at radius %d, 1 thread, level %s, megapixels/s: median (best) of %d "
                "runs,\neach kernel's runs taken in turns with as many of the trivial kernel's;\n"
                "share = the trivial kernel's time / the kernel's time, of the median times\n",
                radius, level.name, runs);
    std::printf("%-20s %15s %15s %9s\n", "kernel", "rate", "trivial", "share");
    vantrel::histbase::set_thread_limit(1);
    const auto trivial = engine_run(image, footprint, radius, out, &store_population);
    for (size_t row = 0; row < filter_count; ++row) {
        if (std::strstr(names[row], "_3D") != nullptr) continue;
        const auto kernel = engine_run(image, footprint, radius, out,
                                       kernel_of<uint8_t, uint8_t>(*level.bindings[row]));
        const auto [kernel_rate, trivial_rate] =
            timed_rates_in_turns(side_megapixels, kernel, trivial);
        std::printf("%-20s %15s %15s %9.3f\n", names[row], kernel_rate.text().c_str(),
                    trivial_rate.text().c_str(), kernel_rate.median / trivial_rate.median);
        std::fflush(stdout);
    }
    vantrel::histbase::set_thread_limit(0);
    if (PyErr_Occurred()) PyErr_Print();
}

/// The benchmark image: random values, the same in every run.
std::vector<uint8_t> random_image() {
    std::mt19937 random(2048);
    std::vector<uint8_t> image(static_cast<size_t>(side * side));
    for (uint8_t& value : image) value = static_cast<uint8_t>(random());
    return image;
}

/// The side x side uint8 image held as raw bytes in `path`; empty when the
/// file cannot be read whole.
std::vector<uint8_t> image_from(const char* path) {
    std::vector<uint8_t> image(static_cast<size_t>(side * side));
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size())))
        return {};
    return image;
}

void print_engine_throughput(std::vector<uint8_t>& image, std::vector<uint8_t>& out) {
    const int cpus = vantrel::histbase::usable_cpus();

    std::printf("engine throughput, %zd x %zd uint8, disk footprint, megapixels/s: "
                "median (best) of %d runs\n", side, side, runs);
    std::printf("%6s %15s %15s %15s\n", "radius", "naive", "1 thread", "all threads");
    for (const int radius : {1, 5, 15}) {
        std::vector<char> footprint = disk(radius);
        const rate naive = naive_rate(image, footprint, radius, out, 64);
        const rate single = engine_rate(image, footprint, radius, out, 1);
        const rate all = engine_rate(image, footprint, radius, out, cpus);
        std::printf("%6d %15s %15s %15s\n", radius, naive.text().c_str(), single.text().c_str(),
                    all.text().c_str());
    }
    std::printf("(all threads = %d)\n", cpus);
}

}  // namespace

constexpr const char* usage =
    "usage: engine_throughput [--engine | --kernels [FILE] | --scans] [--runs N]\n";

/// Times the engine, the kernels on random values and the scans; `--engine`,
/// `--kernels [FILE]` or `--scans` one of them only; `--runs N` N runs each.
int main(int argc, char** argv) {
    std::string only;
    const char* image_path = nullptr;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--runs" && index + 1 < argc && std::atoi(argv[index + 1]) > 0) {
            runs = std::atoi(argv[++index]);
        } else if (only.empty() && (argument == "--engine" || argument == "--kernels" ||
                                    argument == "--scans")) {
            only = argument;
            if (argument == "--kernels" && index + 1 < argc && argv[index + 1][0] != '-')
                image_path = argv[++index];
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    std::vector<uint8_t> image = image_path ? image_from(image_path) : random_image();
    if (image.empty()) {
        std::fprintf(stderr, "cannot read %zd x %zd raw bytes from %s\n", side, side, image_path);
        return 1;
    }
    std::vector<uint8_t> out(image.size());
    Py_InitializeEx(0);
    if (only.empty() || only == "--engine") print_engine_throughput(image, out);
    if (only.empty()) std::printf("\n");
    if (only.empty() || only == "--kernels") print_kernel_costs(image, out);
    if (only.empty()) std::printf("\n");
    if (only.empty() || only == "--scans") print_scans_per_level();
    Py_FinalizeEx();
    return 0;
}
