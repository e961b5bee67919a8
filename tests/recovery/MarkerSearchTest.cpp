#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "recovery/MarkerSearch.h"

using namespace orvella;

namespace {

size_t OneByOne(const std::vector<uint8_t>& d, size_t from, size_t last, uint8_t s1, uint8_t s2) {
    for (size_t i = from; i <= last; ++i)
        if (d[i] == 0xFF && (d[i + 1] == s1 || d[i + 1] == s2)) return i;
    return last + 1;
}

using TSearch = size_t (*)(const uint8_t*, size_t, size_t, uint8_t, uint8_t);

std::vector<std::pair<const char*, TSearch>> Searches() {
    std::vector<std::pair<const char*, TSearch>> searches = {{"chosen", FindMarkerPair}, {"by 16", FindMarkerPair16}};
    if (CanFindMarkerPair64()) searches.push_back({"by 64", FindMarkerPair64});
    return searches;
}

}  // namespace

// A pair on every position around the blocks the search takes at a time,
// among the near misses that make it stop in entropy-coded data (FF 00) and
// random data (FF followed by anything): the first one from `from` on, up to
// and with `last`, is found, and one whose first byte is past `last` is not,
// although its second byte is read.
TEST(MarkerSearch, FindsTheFirstPairFromEveryPositionUpToTheLastOne) {
    std::mt19937_64 rng(17);
    for (const auto& [name, search] : Searches()) {
        SCOPED_TRACE(name);
        for (size_t planted = 0; planted < 298; ++planted) {
            std::vector<uint8_t> data(300);
            for (auto& b : data) b = static_cast<uint8_t>(rng() % 4 == 0 ? 0xFF : (rng() % 2 ? 0x00 : rng()));
            for (auto& b : data)
                if (b == 0xD8 || b == 0xD9) b = 0x17;  // pairs only where planted
            data[planted] = 0xFF;
            data[planted + 1] = planted % 2 ? 0xD8 : 0xD9;
            for (size_t from : {size_t{0}, size_t{1}, size_t{15}, size_t{63}, planted, planted + 1}) {
                for (size_t last : {planted - 1, planted, planted + 1, size_t{298}, size_t{64}, size_t{127}}) {
                    if (last > 298) continue;
                    ASSERT_EQ(search(data.data(), from, last, 0xD9, 0xD8), OneByOne(data, from, last, 0xD9, 0xD8))
                        << "pair at " << planted << ", from " << from << " to " << last;
                    ASSERT_EQ(search(data.data(), from, last, 0xD8, 0xD8), OneByOne(data, from, last, 0xD8, 0xD8))
                        << "pair at " << planted << ", from " << from << " to " << last;
                }
            }
        }
    }
}

TEST(MarkerSearch, LongRunsWithoutAPairAndPairsInEveryBlock) {
    for (const auto& [name, search] : Searches()) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> data(1 << 16, 0);
        for (size_t i = 0; i < data.size(); i += 97) data[i] = 0xFF;  // FF 00, as in entropy-coded data
        EXPECT_EQ(search(data.data(), 0, data.size() - 2, 0xD9, 0xD8), data.size() - 1);
        for (size_t i = 5; i + 1 < data.size(); i += 61) data[i] = 0xFF, data[i + 1] = 0xD9;
        size_t found = 0;
        for (size_t x = 0;; ++x) {
            x = search(data.data(), x, data.size() - 2, 0xD9, 0xD8);
            if (x > data.size() - 2) break;
            ASSERT_EQ(x, 5 + found * 61);
            ++found;
        }
        EXPECT_EQ(found, (data.size() - 2 - 5) / 61 + 1);
    }
}
