#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "datafiles/reader.h"

namespace kalimora {
namespace {

constexpr int kRows = kMaxDataRows;
constexpr int kColumns = kMatrixMaxUpper + 1;
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

// A file written into a temporary folder of its own on first use and removed
// when the benchmark program ends.
class GeneratedFile {
public:
    // `write` fills the open file.
    GeneratedFile(const std::string& name, const std::function<void(std::FILE*)>& write) {
        dir_ =
            std::filesystem::temp_directory_path() / ("kalimora_reader_bench_" + std::to_string(getpid()) + "_" + name);
        std::filesystem::create_directories(dir_);
        path_ = dir_ / (name + ".csv");
        std::FILE* out = std::fopen(path_.c_str(), "wb");
        write(out);
        std::fclose(out);
        size_ = std::filesystem::file_size(path_);
    }
    ~GeneratedFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    GeneratedFile(const GeneratedFile&) = delete;
    GeneratedFile& operator=(const GeneratedFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::uintmax_t Size() const { return size_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path path_;
    std::uintmax_t size_ = 0;
};

// Writes `total` bytes of `block` repeated (cut short at the end).
void WriteRepeated(std::FILE* out, const std::string& block, std::uint64_t total) {
    for (std::uint64_t written = 0; written < total;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), total - written));
        std::fwrite(block.data(), 1, n, out);
        written += n;
    }
}

// The largest file the program takes: 32,767 rows of 200 values such as a
// user would write, some 0 and 1, most of them short decimals.
const GeneratedFile& TheLargestFile() {
    static const GeneratedFile file("largest", [](std::FILE* out) {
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
    });
    return file;
}

// 1 GiB on one line, all digits: one field far too long to be a number.
const GeneratedFile& TheOneLineFile() {
    static const GeneratedFile file("one_line",
                                    [](std::FILE* out) { WriteRepeated(out, std::string(kMiB, '1'), kGiB); });
    return file;
}

// 1 GiB of empty lines (LF) and nothing else: no rows.
const GeneratedFile& TheEmptyLinesFile() {
    static const GeneratedFile file("empty_lines",
                                    [](std::FILE* out) { WriteRepeated(out, std::string(kMiB, '\n'), kGiB); });
    return file;
}

// 1 GiB of empty lines ending in CR LF: no rows.
const GeneratedFile& TheEmptyCrLfLinesFile() {
    static const GeneratedFile file("empty_crlf_lines", [](std::FILE* out) {
        std::string block;
        for (std::uint64_t k = 0; k < kMiB / 2; ++k) block += "\r\n";
        WriteRepeated(out, block, kGiB);
    });
    return file;
}

// 1 GiB on one line: one number, 1, after leading zeros. It loads.
const GeneratedFile& TheLeadingZerosFile() {
    static const GeneratedFile file("leading_zeros", [](std::FILE* out) {
        WriteRepeated(out, std::string(kMiB, '0'), kGiB - 1);
        std::fputc('1', out);
    });
    return file;
}

// 1 GiB on one line: 200 numbers, then a note of 1 GiB in ignored fields. It
// loads, as one row.
const GeneratedFile& TheLongNoteFile() {
    static const GeneratedFile file("long_note", [](std::FILE* out) {
        std::string numbers;
        for (int c = 0; c < kColumns; ++c) numbers += std::to_string(c) + ",";
        std::fwrite(numbers.data(), 1, numbers.size(), out);
        // Shift_JIS for "memo", and commas: more ignored fields.
        WriteRepeated(out, "\x83\x81\x83\x82,", kGiB - numbers.size());
    });
    return file;
}

// 2 GiB in 32,768 rows of 65,536 bytes: one row too many, found at the end.
const GeneratedFile& TheTooManyRowsFile() {
    static const GeneratedFile file("too_many_rows", [](std::FILE* out) {
        std::string row;
        for (int c = 0; c < 32'767; ++c) row += "0,";
        row += "0\n";
        for (int r = 0; r < kRows + 1; ++r) std::fwrite(row.data(), 1, row.size(), out);
    });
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

void PublishSizes(benchmark::State& state, const GeneratedFile& file, long rssBefore, bool peakWasReset) {
    state.counters["file_MiB"] = static_cast<double>(file.Size()) / kMiB;
    const long peak = StatusKilobytes("VmHWM");
    if (peakWasReset && peak >= 0 && rssBefore >= 0) {
        state.counters["peak_rss_growth_MiB"] = static_cast<double>(peak - rssBefore) / 1024.0;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.Size()));
}

// Opening and reading one of the files, which must end as `expected`.
void LoadFile(benchmark::State& state, const GeneratedFile& file, LoadError expected) {
    const bool reset = ResetPeakResidentSize();
    const long rssBefore = StatusKilobytes("VmRSS");
    for (auto _ : state) {
        LoadResult result = LoadDataFile(file.Path());
        if (result.error != expected) {
            state.SkipWithError("the generated file did not end as expected");
            break;
        }
        benchmark::DoNotOptimize(result.matrix.Values.data());
    }
    PublishSizes(state, file, rssBefore, reset);
}

// The largest file the program takes; the peak growth is the matrix (50 MiB)
// and the reader's buffer.
void BM_LoadLargestFile(benchmark::State& state) {
    LoadFile(state, TheLargestFile(), LoadError::None);
    state.counters["matrix_MiB"] = static_cast<double>(kRows) * kColumns * sizeof(double) / kMiB;
}
BENCHMARK(BM_LoadLargestFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Target for the failing and long-line files below: under 1 s and under 100 MB of
// peak growth each.
void BM_FailOneLineFile(benchmark::State& state) { LoadFile(state, TheOneLineFile(), LoadError::BadField); }
BENCHMARK(BM_FailOneLineFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FailTooManyRowsFile(benchmark::State& state) { LoadFile(state, TheTooManyRowsFile(), LoadError::TooManyRows); }
BENCHMARK(BM_FailTooManyRowsFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadLongNoteFile(benchmark::State& state) { LoadFile(state, TheLongNoteFile(), LoadError::None); }
BENCHMARK(BM_LoadLongNoteFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FailEmptyLinesFile(benchmark::State& state) { LoadFile(state, TheEmptyLinesFile(), LoadError::NoRows); }
BENCHMARK(BM_FailEmptyLinesFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FailEmptyCrLfLinesFile(benchmark::State& state) { LoadFile(state, TheEmptyCrLfLinesFile(), LoadError::NoRows); }
BENCHMARK(BM_FailEmptyCrLfLinesFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// A number written with a gigabyte of leading zeros, read like "1".
void BM_LoadLeadingZerosFile(benchmark::State& state) { LoadFile(state, TheLeadingZerosFile(), LoadError::None); }
BENCHMARK(BM_LoadLeadingZerosFile)->Unit(benchmark::kMillisecond)->UseRealTime();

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
