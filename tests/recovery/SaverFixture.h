#pragma once
// What the picture saver's tests share: a card of pictures of every origin,
// and a saver over a folder of the test's own.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/Stream.h"
#include "recovery/PictureSaver.h"
#include "support/CraftedExif.h"
#include "support/FileContents.h"
#include "support/JpegBuilder.h"
#include "support/TestFolder.h"

namespace orvella::test {

// Pictures of every origin a card holds, in the order they are found.
inline std::vector<TBytes> MixedCard() {
    std::mt19937_64 rng(21);
    // An EXIF segment that ends right after the TIFF byte-order mark: the reader raises.
    const TBytes camera = MakeExifJpeg({"Canon", "", "2014:05:17 10:11:12"}, rng);
    const size_t app1End = 4 + (camera[4] << 8 | camera[5]);
    const TBytes damaged = Concat({{0xFF, 0xD8}, Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0}),
                                   TBytes(camera.begin() + static_cast<long>(app1End), camera.end())});
    return {
        MakeExifJpeg({"Canon", "", "2014:05:17 10:11:12"}, rng),             // 0 camera, May 2014
        MakeExifJpeg({"", "GIMP 2.10", "2014:05:06 08:00:00"}, rng),         // 1 software, 6 May 2014
        MakeJpeg(TStartSegment::Jfif, 2000, rng),                            // 2 no EXIF at all
        MakeExifJpeg({"   ", "", "2013:12:31 23:59:59"}, rng),               // 3 Make of blanks only
        MakeExifJpeg({"NIKON", "Ver.1.00", "0000:00:00 00:00:00"}, rng),     // 4 camera and software, no clock
        damaged,                                                             // 5 damaged metadata
        MakeExifJpeg({"Canon", "", "2014:05:17 18:00:00"}, rng),             // 6 camera, same day as 0
    };
}

// One saver over a folder of the test's own, which may hold files already.
struct SaverFolder : ::testing::Test {
    void SetUp() override {
        target = FreshTestFolder("orvella_saver_folder");
    }
    void TearDown() override { std::filesystem::remove_all(target); }
    static void Put(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        WriteAll(path, text);
    }
    static std::string Get(const std::filesystem::path& path) { return ReadAll(path); }
    void Save(TPictureSaver& saver, const TBytes& picture) {
        stream.LoadFromBytes(picture.data(), picture.size());
        stream.Seek(0, TSeekOrigin::soEnd);
        saver.HandlePicture(stream);
    }
    std::filesystem::path target;
    TMemoryStream stream;
    std::atomic<int32_t> count{0};
};


}  // namespace orvella::test
