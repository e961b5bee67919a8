// The carver with the probe of other kinds, over volumes in memory laid out
// with small buffers, so that files straddle buffer borders and end at the
// volume's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>

#include "recovery/JpegCarver.h"
#include "recovery/kinds/OtherKindsProbe.h"
#include "support/BoxFiles.h"
#include "support/CameraRawFiles.h"
#include "support/MemoryDevice.h"
#include "support/ReferenceCarver.h"

using namespace orvella;
using namespace orvella::test;

namespace {

constexpr int32_t kSmallChunk = 270000;

struct TFound {
    TPictureKind kind;
    TBytes bytes;
    bool operator==(const TFound&) const = default;
};

struct TScanResult {
    std::vector<TFound> files;
    int32_t notWhole = 0;
};

TScanResult Scan(const TBytes& volume, uint8_t kinds) {
    TMemoryDevice device(volume);
    device.WholeSectorsOnly = true;  // as a raw drive on Windows: the probe's reads ahead too
    DISK_GEOMETRY geometry;
    device.GetGeometry(geometry);
    TScanWindow window;
    window.SetUp(device, geometry, kSmallChunk);
    TMemoryStream stream;
    std::atomic<bool> abort{false};
    TScanResult result;
    TJpegCarver carver(window, stream, abort, [&](TMemoryStream& s, uint64_t) {
        result.files.push_back({TPictureKind::Jpeg, TBytes(s.Memory(), s.Memory() + s.Size())});
    });
    TOtherKindsProbe probe(device, volume.size(), kinds, [&](const TFoundPicture& found) {
        TMemoryStream& s = found.Data;
        // Where the file lay on the volume: the report rebuilds it from there.
        EXPECT_EQ(found.Runs.size(), 1u);
        if (found.Runs.size() == 1) {
            EXPECT_TRUE(std::equal(s.Memory(), s.Memory() + s.Size(), volume.begin() + found.Runs[0].VolumeOffset));
        }
        result.files.push_back({found.Kind, TBytes(s.Memory(), s.Memory() + s.Size())});
    });
    if (kinds & (pkRaw | pkHeic)) carver.OtherKinds = &probe;
    carver.Run();
    window.StopReading();
    result.notWhole = probe.FilesNotWhole();
    return result;
}

// Appends file at the next sector start (or misaligned by shift bytes).
void Place(TBytes& volume, const TBytes& file, std::mt19937_64& rng, size_t shift = 0) {
    const TBytes gap = QuietBytes(512 - volume.size() % 512 + shift, rng);
    volume.insert(volume.end(), gap.begin(), gap.end());
    volume.insert(volume.end(), file.begin(), file.end());
}

}  // namespace

TEST(OtherKindsScan, FilesAcrossBufferBordersAndAtTheVolumeEndAreTakenWhole) {
    std::mt19937_64 rng(31);
    const TBytes jpeg1 = MakeJpeg(TStartSegment::Exif, 5000, rng), jpeg2 = MakeJpeg(TStartSegment::Jfif, 4000, rng);
    const TCameraRaw nef = MakeCameraRaw(TPictureKind::Nef, rng, {}, 200000);
    const TBytes heic = MakeHeif(Ftyp("heic", "mif1heic"), QuietBytes(200000, rng));
    const TCameraRaw last = MakeCameraRaw(TPictureKind::Cr2, rng);

    TBytes volume = QuietBytes(kSmallChunk - 100000, rng);
    Place(volume, jpeg1, rng);
    Place(volume, nef.Bytes, rng);  // across the first buffer border
    Place(volume, jpeg2, rng);
    Place(volume, heic, rng);       // across the second
    Place(volume, last.Bytes, rng);  // its last byte is the volume's

    const TScanResult all = Scan(volume, pkJpeg | pkRaw | pkHeic);
    const std::vector<TFound> expected = {{TPictureKind::Jpeg, jpeg1},
                                          {TPictureKind::Nef, nef.Bytes},
                                          {TPictureKind::Jpeg, jpeg2},
                                          {TPictureKind::Heic, heic},
                                          {TPictureKind::Cr2, last.Bytes}};
    EXPECT_EQ(all.files, expected);
    EXPECT_EQ(all.notWhole, 0);

    // HEIC not asked for: its bytes are searched as usual (they hold no picture).
    const TScanResult rawOnly = Scan(volume, pkJpeg | pkRaw);
    EXPECT_EQ(rawOnly.files, (std::vector<TFound>{expected[0], expected[1], expected[2], expected[4]}));

    // Without the probe the carver finds what the byte-by-byte JPEG rules find, previews and all.
    const TScanResult jpegOnly = Scan(volume, pkJpeg);
    const auto reference = ReferenceCarve(volume, TJpegCarver::kMaxPictureSize);
    ASSERT_EQ(jpegOnly.files.size(), reference.size());
    for (size_t i = 0; i < reference.size(); ++i) EXPECT_EQ(jpegOnly.files[i].bytes, reference[i].Bytes) << i;
    EXPECT_GT(reference.size(), 2 + nef.Previews.size() - 1) << "the previews are pictures to the JPEG rules";
}

TEST(OtherKindsScan, ARawFileOffItsSectorOrCutShortLeavesItsPreviewsToTheJpegSearch) {
    std::mt19937_64 rng(32);
    const TCameraRaw misplaced = MakeCameraRaw(TPictureKind::Pef, rng);
    const TCameraRaw cut = MakeCameraRaw(TPictureKind::Arw, rng);
    TBytes volume = QuietBytes(3000, rng);
    Place(volume, misplaced.Bytes, rng, 7);
    Place(volume, TBytes(cut.Bytes.begin(), cut.Bytes.end() - 1), rng);

    const TScanResult found = Scan(volume, pkJpeg | pkRaw | pkHeic);
    std::vector<TFound> expected;
    for (const auto& preview : misplaced.Previews) expected.push_back({TPictureKind::Jpeg, preview});
    // The ARW's SR2 block, its last part, is what was cut; its preview is whole.
    expected.push_back({TPictureKind::Jpeg, cut.Previews.at(0)});
    EXPECT_EQ(found.files, expected);
    EXPECT_EQ(found.notWhole, 1) << "only the recognised, cut ARW counts; the misplaced PEF was never looked at";
}
