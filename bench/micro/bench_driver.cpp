// Microbenchmarks of the driver's hot paths: number text both ways, date
// digits both ways, and one step of a natural-order scan (dbfSkip plus
// dbfGetValue) through the loaded library's function table.
#include "driver_host.h"
#include "workload/table_image.h"

#include "table/julian_date.h"
#include "table/number_text.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr std::size_t kSample = 4096;  // values cycled through, a power of two

const bench::Workload& sample() {
    static const bench::Workload workload(kSample);
    return workload;
}

// Every benchmark takes the sample before its loop, so that making it is
// never timed.
void BM_FormatPrice(benchmark::State& state) {
    const bench::Workload& w = sample();
    char out[8];
    std::size_t i = 0;
    for (auto _ : state) {
        vcdx::formatNumber(w[i++ & (kSample - 1)].priceCents / 100.0, 8, 2, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_FormatPrice);

void BM_ParsePrice(benchmark::State& state) {
    std::vector<std::array<char, 8>> texts(kSample);
    for (std::size_t i = 0; i < kSample; ++i) vcdx::formatNumber(sample()[i].priceCents / 100.0, 8, 2, texts[i].data());
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(vcdx::parseNumber(texts[i++ & (kSample - 1)].data(), 8));
}
BENCHMARK(BM_ParsePrice);

void BM_DigitsFromJulian(benchmark::State& state) {
    const bench::Workload& w = sample();
    char out[8];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vcdx::digitsFromJulian(w[i++ & (kSample - 1)].day, out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DigitsFromJulian);

// The benchmark's own era-based conversion, as a yardstick for the one above.
void BM_DigitsFromJulianReference(benchmark::State& state) {
    const bench::Workload& w = sample();
    char out[8];
    std::size_t i = 0;
    for (auto _ : state) {
        bench::formatDateDigits(w[i++ & (kSample - 1)].day, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DigitsFromJulianReference);

void BM_JulianFromDigits(benchmark::State& state) {
    std::vector<std::array<char, 8>> digits(kSample);
    for (std::size_t i = 0; i < kSample; ++i) bench::formatDateDigits(sample()[i].day, digits[i].data());
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(vcdx::julianFromDigits(digits[i++ & (kSample - 1)].data()));
}
BENCHMARK(BM_JulianFromDigits);

// The scan step runs on a table written by the bare formatter, so it needs
// nothing from the driver but the reading side.
void BM_SkipGetValue(benchmark::State& state) {
    static bench::DriverHost host;
    static std::string loadError;
    static const bool loaded = host.load(BENCH_DRIVER_PATH, loadError);
    if (!loaded) {
        state.SkipWithError(loadError.c_str());
        return;
    }
    const std::string path = (std::filesystem::temp_directory_path() / "bench_driver_scan.dbf").string();
    {
        std::vector<uint8_t> bytes(bench::kHeaderLength + kSample * bench::kRecordLength + 1);
        bench::formatHeader(kSample, 2026, 1, 1, bytes.data());
        for (std::size_t i = 0; i < kSample; ++i) {
            bench::formatRecord(sample(), sample()[i], bytes.data() + bench::kHeaderLength + i * bench::kRecordLength);
        }
        bytes.back() = 0x1A;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const bench::DriverCalls& c = host.calls();
    WORKAREA* wa = host.workArea();
    DBOPENINFO info{bench::DriverHost::kArea, path.c_str(), "SCAN", 0, 1};
    if (!c.dbfOpen(wa, &info) || !c.dbfGoTop(wa)) {
        state.SkipWithError(host.takeReport().c_str());
        return;
    }
    int16_t eof = 0;
    for (auto _ : state) {
        VALUE price{};
        price.type = VT_DOUBLE;
        c.dbfGetValue(wa, 4, &price);
        benchmark::DoNotOptimize(price.data.dbl);
        c.dbfSkip(wa, 1);
        c.dbfEof(wa, &eof);
        if (eof) c.dbfGoTop(wa);
    }
    c.dbfClose(wa);
    std::remove(path.c_str());
}
BENCHMARK(BM_SkipGetValue);

}  // namespace

BENCHMARK_MAIN();
