/*
 * Finds JPEG pictures in a byte volume by walking it one byte at a time. Wherever IsStart matches,
 * Picture copies the marker segments and then the scan bytes into s_ until an end-of-image marker
 * completes the picture. Picture, Segments and EntropyCodedData share the cursor pos_ and each
 * answers an Outcome, from which Run chooses where to look next. A picture is kept only when it
 * completes after a frame marker; a dropped one has its bytes searched again.
 */
#include "ReferenceCarver.h"

#include <algorithm>
#include <cstring>

namespace orvella::test {

namespace {

class TLiteralCarver {
public:
    TLiteralCarver(const std::vector<uint8_t>& d, int64_t maxSize) : d_(d), max_(maxSize) {}

    std::vector<TCarvedPicture> Run() {
        while (true) {
            // The candidate step requests the 29 identifier bytes six bytes on.
            if (!Available(pos_, 35)) break;
            if (!IsStart(pos_)) {
                ++pos_;
                continue;
            }
            const int64_t start = pos_;
            const Outcome outcome = Picture();
            if (outcome == End) break;
            // Complete and Restart leave pos_ where the step stopped: just after the end marker,
            // or on the new start.
            if (outcome == Drop) GiveBack(start);
        }
        return pictures_;
    }

private:
    enum Outcome { Going, Drop, Complete, Restart, End };

    bool Available(int64_t p, int64_t n) const { return p + n <= static_cast<int64_t>(d_.size()); }

    bool IsStart(int64_t p) const {
        static const char xmp[] = "http://ns.adobe.com/xap/1.0/";
        const uint8_t* b = d_.data() + p;
        return b[0] == 0xFF && b[1] == 0xD8 &&
               (std::memcmp(b + 6, "Exif\0\0", 6) == 0 || std::memcmp(b + 6, "JFIF\0", 5) == 0 ||
                std::memcmp(b + 6, xmp, 29) == 0);
    }

    // A dropped picture's bytes are searched again from two bytes after its
    // start, unless it began inside the stretch of an earlier drop.
    void GiveBack(int64_t start) {
        // Example: a picture at 100 dropped at 5000 sets floor_ to 5000 and rescans from 102; one
        // found at 300 and dropped at 4000 is nested, so the search goes on from 4000.
        const bool nested = start < floor_;
        floor_ = std::max(floor_, pos_);
        if (!nested) pos_ = start + 2;
    }

    void Append(int64_t p, int64_t n) { s_.insert(s_.end(), d_.begin() + p, d_.begin() + p + n); }

    Outcome Picture() {
        const int64_t start = pos_;
        s_.clear();
        Append(pos_, 2);
        pos_ += 2;
        frame_ = false;
        Outcome outcome = Segments();
        if (outcome == Going) outcome = EntropyCodedData();
        // Restart, End and Drop all discard s_; even a complete picture is discarded unless a
        // frame marker was seen.
        if (outcome == Complete && frame_) pictures_.push_back({static_cast<uint64_t>(start), s_});
        return outcome;
    }

    // Answers Going when the start of scan was copied.
    Outcome Segments() {
        while (true) {
            if (!Available(pos_, 4)) return End;
            if (d_[pos_] != 0xFF) return Drop;
            const uint8_t h1 = d_[pos_ + 1];
            // Frame markers are C0 to CF without C4, C8 and CC, which are not frame headers.
            if (h1 >= 0xC0 && h1 <= 0xCF && h1 != 0xC4 && h1 != 0xC8 && h1 != 0xCC) frame_ = true;
            if (h1 < 0x02 || (h1 >= 0xD0 && h1 <= 0xD9)) {
                Append(pos_, 2);
                pos_ += 2;
            } else {
                // The length is big-endian and counts itself but not the marker: FF E1 00 10
                // copies 16 + 2 = 18 bytes.
                const int64_t length = d_[pos_ + 2] * 256 + d_[pos_ + 3] + 2;
                if (!Available(pos_, length)) return End;
                Append(pos_, length);
                pos_ += length;
                if (h1 == 0xDA) return Going;
            }
            if (static_cast<int64_t>(s_.size()) > max_) return Drop;
        }
    }

    Outcome EntropyCodedData() {
        while (true) {
            const int64_t q = pos_;
            if (!Available(q, 2)) return End;
            pos_ = q + 2;
            if (d_[q] == 0xFF && d_[q + 1] == 0xD9) {
                Append(q, 2);
                return Complete;
            }
            // Within 35 bytes of the volume's end a start marker cannot be checked, so it is
            // copied as scan data.
            if (d_[q] == 0xFF && d_[q + 1] == 0xD8 && Available(q, 35) && IsStart(q)) {
                pos_ = q;
                return Restart;
            }
            Append(q, 1);
            if (static_cast<int64_t>(s_.size()) > max_) return Drop;
            pos_ = q + 1;
        }
    }

    // Borrowed: the volume must outlive the carver, which ReferenceCarve meets by running a
    // temporary at once.
    const std::vector<uint8_t>& d_;
    int64_t max_;
    int64_t pos_ = 0;
    // The end of the furthest dropped picture; a picture starting before it does not rewind the
    // search again.
    int64_t floor_ = 0;
    bool frame_ = false;
    std::vector<uint8_t> s_;
    std::vector<TCarvedPicture> pictures_;
};

}  // namespace

std::vector<TCarvedPicture> ReferenceCarve(const std::vector<uint8_t>& volume, int64_t maxPictureSize) {
    return TLiteralCarver(volume, maxPictureSize).Run();
}

}  // namespace orvella::test
