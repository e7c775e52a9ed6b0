#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "datafiles/reader.h"

namespace kalimora {
namespace {

constexpr int kRows = kMaxDataRows;
constexpr int kColumns = kMatrixMaxUpper + 1;

// The largest file the program takes: 32,767 rows of 200 values such as a
// user would write, some 0 and 1, most of them short decimals.
class LargestFile {
public:
    LargestFile() {
        dir_ = std::filesystem::temp_directory_path() / ("kalimora_reader_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        path_ = dir_ / "largest.csv";
        std::FILE* out = std::fopen(path_.c_str(), "wb");
        std::mt19937 random(7);
        std::uniform_int_distribution<int> kind(0, 9);
        std::uniform_int_distribution<int> fraction(0, 9'999'999);
        std::string line;
        for (int r = 0; r < kRows; ++r) {
            line.clear();
            for (int c = 0; c < kColumns; ++c) {
                if (c > 0) line += ',';
                const int k = kind(random);
                if (k < 2) {
                    line += static_cast<char>('0' + k);
                } else {
                    // A measurement scaled to [-1, 1] with seven decimals.
                    char text[16];
                    const double value = (k < 6 ? 1.0 : -1.0) * fraction(random) / 1e7;
                    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 7).ptr;
                    line.append(text, end);
                }
            }
            line += "\r\n";
            std::fwrite(line.data(), 1, line.size(), out);
        }
        std::fclose(out);
        size_ = std::filesystem::file_size(path_);
    }
    ~LargestFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    LargestFile(const LargestFile&) = delete;
    LargestFile& operator=(const LargestFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::uintmax_t Size() const { return size_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path path_;
    std::uintmax_t size_ = 0;
};

const LargestFile& TheLargestFile() {
    static const LargestFile file;
    return file;
}

// A field of /proc/self/status in kB, or -1.
long StatusKilobytes(std::string_view field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            std::size_t p = field.size() + 1;
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
            long value = -1;
            std::from_chars(line.data() + p, line.data() + line.size(), value);
            return value;
        }
    }
    return -1;
}

// Lets the peak resident size start again from the current one, so that the
// peak seen after the loop is the reader's own.
bool ResetPeakResidentSize() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f == nullptr) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

void PublishSizes(benchmark::State& state, long rssBefore, bool peakWasReset) {
    constexpr double kMiB = 1024.0 * 1024.0;
    const double matrixBytes = static_cast<double>(kRows) * kColumns * sizeof(double);
    state.counters["file_MiB"] = static_cast<double>(TheLargestFile().Size()) / kMiB;
    state.counters["matrix_MiB"] = matrixBytes / kMiB;
    const long peak = StatusKilobytes("VmHWM");
    if (peakWasReset && peak >= 0 && rssBefore >= 0) {
        state.counters["peak_rss_growth_MiB"] = static_cast<double>(peak - rssBefore) / 1024.0;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(TheLargestFile().Size()));
}

// Opening, reading and parsing the largest file.
void BM_LoadLargestFile(benchmark::State& state) {
    const LargestFile& file = TheLargestFile();
    const bool reset = ResetPeakResidentSize();
    const long rssBefore = StatusKilobytes("VmRSS");
    for (auto _ : state) {
        LoadResult result = LoadDataFile(file.Path());
        if (!result.ok()) {
            state.SkipWithError("the generated file did not load");
            break;
        }
        benchmark::DoNotOptimize(result.matrix.Values.data());
    }
    PublishSizes(state, rssBefore, reset);
}
BENCHMARK(BM_LoadLargestFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parsing alone, from bytes already in memory.
void BM_ParseLargestFile(benchmark::State& state) {
    std::ifstream in(TheLargestFile().Path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        LoadResult result = ParseDataText(bytes);
        if (!result.ok()) {
            state.SkipWithError("the generated file did not parse");
            break;
        }
        benchmark::DoNotOptimize(result.matrix.Values.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseLargestFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kalimora
