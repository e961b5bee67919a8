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
#ifdef ORVELLA_DECODE_CHECK
#include <filesystem>

#include "recovery/DecodeCheck.h"
#include "recovery/Thumbnail.h"
#include "support/EncodedJpeg.h"
#include "support/FileContents.h"
#endif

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
        TJpegCarver carver(window, stream, abort, [&](TMemoryStream&, uint64_t) { ++pictures; });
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

// The decode check of one carved picture: camera pictures of a few hundred
// kilobytes and larger ones encoded here, whole; its speed in MB/s of picture.
#ifdef ORVELLA_DECODE_CHECK
namespace {

TBytes BenchPicture(int which) {
    switch (which) {
    case 0: return ReadBytes(std::filesystem::path(ORVELLA_TEST_DATA) / "card" / "nikon-coolpix-gps.jpg");
    case 1: return ReadBytes(std::filesystem::path(ORVELLA_TEST_DATA) / "card" / "canon-ixus.jpg");
    case 2: return EncodeJpeg({.Width = 3000, .Height = 2000});
    case 3: return EncodeJpeg({.Width = 3000, .Height = 2000, .RestartRows = 1});
    default: return EncodeJpeg({.Width = 3000, .Height = 2000, .Progressive = true});
    }
}

// What BenchPicture makes, by its number.
constexpr const char* kBenchPictureNames[] = {"nikon 160K", "canon 125K", "3000x2000", "3000x2000 restarts",
                                              "3000x2000 progressive"};

void BM_DecodeCheck(benchmark::State& state) {
    const TBytes picture = BenchPicture(static_cast<int>(state.range(0)));
    state.SetLabel(kBenchPictureNames[state.range(0)]);
    for (auto _ : state) {
        const TDecodeCheck check = CheckPictureDecodes(picture.data(), picture.size());
        if (check.Result != TDecodeResult::drComplete) state.SkipWithError(check.Reason.c_str());
        benchmark::DoNotOptimize(check.BreakOffset);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.size()));
}

// The window's thumbnail of each saved picture, made on a thread beside the scan.
void BM_Thumbnail(benchmark::State& state) {
    const TBytes picture = BenchPicture(static_cast<int>(state.range(0)));
    state.SetLabel(kBenchPictureNames[state.range(0)]);
    for (auto _ : state) {
        const TThumbnail thumbnail = DecodeThumbnail(picture.data(), picture.size(), 64);
        if (thumbnail.Empty()) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumbnail.Rgb.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * picture.size()));
}

}  // namespace

BENCHMARK(BM_DecodeCheck)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
