/*
 * Lays every .jpg of a folder, sorted by path, after 8192 bytes from QuietBytes, each followed by
 * a run from QuietBytes 74 bytes longer than the last (1574 first).
 */
#include "support/ScatteredCard.h"

#include <algorithm>
#include <random>
#include <vector>

#include "support/FileContents.h"

namespace orvella::test {

TBytes ScatteredCard(const std::filesystem::path& pictureFolder, uint64_t seed) {
    std::vector<std::filesystem::path> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(pictureFolder))
        if (entry.path().extension() == ".jpg") pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    std::mt19937_64 rng(seed);
    TBytes card = QuietBytes(8192, rng);
    size_t gapLength = 1500;
    for (const auto& picture : pictures) {
        const TBytes bytes = ReadBytes(picture);
        gapLength += 74;  // runs of other data differ in length
        const TBytes gap = QuietBytes(gapLength, rng);
        card.insert(card.end(), bytes.begin(), bytes.end());
        card.insert(card.end(), gap.begin(), gap.end());
    }
    // Pads with zeros to whole 512-byte sectors: 1000 bytes become 1024, while 1024 stays.
    card.resize((card.size() + 511) / 512 * 512, 0);
    return card;
}

}  // namespace orvella::test
