// The carver alone, over volumes held in memory: how fast the scan goes
// through data without pictures and through entropy-coded data, without
// the cost of reading a device or writing files.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>

#include "recovery/JpegCarver.h"
#include "recovery/ScanWindow.h"
#include "support/JpegBuilder.h"
#include "support/MemoryDevice.h"

using namespace orvella;
using namespace orvella::test;

namespace {

constexpr size_t kVolume = 256u << 20;

TBytes RandomVolume() {
    std::mt19937_64 rng(1);
    TBytes v(kVolume);
    for (size_t i = 0; i + 8 <= v.size(); i += 8) {
        const uint64_t x = rng();
        std::memcpy(v.data() + i, &x, 8);
    }
    return v;
}

TBytes PictureVolume() {
    std::mt19937_64 rng(2);
    TBytes v;
    v.reserve(kVolume + (8u << 20));
    while (v.size() < kVolume) {
        const TBytes p = MakeJpeg(TStartSegment::Exif, 3u << 20, rng);
        v.insert(v.end(), p.begin(), p.end());
    }
    return v;
}

void Carve(benchmark::State& state, const TBytes& volume) {
    size_t pictures = 0;
    TMemoryDevice device(volume);
    for (auto _ : state) {
        DISK_GEOMETRY g;
        device.GetGeometry(g);
        TScanWindow window;
        window.SetUp(device, g);
        TMemoryStream stream;
        std::atomic<bool> abort{false};
        TJpegCarver carver(window, stream, abort, [&](TMemoryStream&) { ++pictures; });
        carver.Run();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * volume.size()));
    state.counters["pictures"] = static_cast<double>(pictures) / static_cast<double>(state.iterations());
}

void BM_CarveRandomData(benchmark::State& state) { Carve(state, RandomVolume()); }

void BM_CarveJpegData(benchmark::State& state) { Carve(state, PictureVolume()); }

}  // namespace

// The window reads on a thread of its own: the rates are taken over wall
// time, which the reading is part of, not over this thread's CPU time.
BENCHMARK(BM_CarveRandomData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CarveJpegData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
