#pragma once
// The pictures a scan has saved so far, as the window shows them: newest
// first, at most a fixed number kept with their small pictures, the rest
// only counted. Both forms draw what this holds and nothing else.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "recovery/Thumbnail.h"

namespace orvella {

struct TThumbnailItem {
    std::string Path;     // the saved picture, as the desktop's viewer is given it
    TThumbnail Picture;   // empty: the picture could not be decoded, a placeholder shows
};

class TThumbnailStrip {
public:
    // A few hundred small pictures are a few megabytes; a card holds thousands.
    static constexpr size_t kMaxShown = 200;
    // The side of each small picture, in pixels.
    static constexpr int kSide = 64;

    explicit TThumbnailStrip(size_t maxShown = kMaxShown) : maxShown_(maxShown) {}

    void Clear();
    // A picture saved after all the others; answers how many of the oldest
    // were let go to stay within the bound (0 or 1), which the form removes
    // from its end.
    size_t Add(TThumbnailItem item);
    // Saved pictures that got no small picture (the decoder was behind).
    void CountUnshown(uint64_t pictures) { unshown_ += pictures; }

    const std::deque<TThumbnailItem>& Items() const { return items_; }
    // The picture shown at index (0: the newest), or nothing.
    const TThumbnailItem* At(int index) const;
    // Saved pictures the strip does not show.
    uint64_t NotShown() const { return unshown_; }
    // NotShown in words of the active language; empty when every one is shown.
    std::string NotShownText() const;

private:
    size_t maxShown_;
    std::deque<TThumbnailItem> items_;
    uint64_t unshown_ = 0;
};

}  // namespace orvella
