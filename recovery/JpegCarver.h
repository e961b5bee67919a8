#pragma once
// The JPEG carver: walks the volume through the scan window, recognises a
// picture start by the identifier of its first application segment, and
// copies the picture's segments and entropy-coded data into memory up to its
// end-of-image marker.
//
// The rules are defined byte by byte; the search for the next candidate and
// the copy of entropy-coded data run in bulk inside a scan buffer and fall
// back to single steps near a buffer border and the end of the data, so the
// result is the same as stepping through every byte.

#include <atomic>
#include <cstdint>
#include <functional>

#include "base/Stream.h"
#include "recovery/ScanWindow.h"
#include "recovery/kinds/OtherKindsProbe.h"

namespace orvella {

class TJpegCarver {
public:
    // Cameras of 45-100 megapixels and phones at 200 write pictures of 20-60 MB.
    static constexpr int64_t kMaxPictureSize = 64 * 1048576;

    // Called with each complete picture (the stream holds it, positioned at
    // its end) and the volume offset where it starts; the carver empties the
    // stream afterwards.
    using TPictureHandler = std::function<void(TMemoryStream& picture, uint64_t volumeOffset)>;

    TJpegCarver(TScanWindow& window, TMemoryStream& pictureStream, const std::atomic<bool>& abortRequested,
                TPictureHandler onPicture);

    // Scans until the data is used up or an abort is requested.
    void Run();

    // Called, when set, with each picture the carver gives up on after its
    // frame header: a new picture starts inside its data, or the volume ends
    // first. The stream holds its bytes up to that point. A picture stored in
    // pieces ends that way, and a deep scan goes looking for the rest; without
    // this handler such a picture is simply passed by.
    TPictureHandler OnGivenUp;

    int64_t MaxPictureSize = kMaxPictureSize;

    // Tried at every sector start the search for the next picture passes
    // (none unless other kinds are asked for): a file of another kind that
    // starts there is taken whole, and the search goes on after it.
    TOtherKindsProbe* OtherKinds = nullptr;

    // True when the 35 bytes at p start a picture: FF D8 and, six bytes on,
    // the EXIF, JFIF or XMP identifier of the first application segment.
    static bool IsPictureStart(const uint8_t* p);
    static constexpr int32_t kStartTestLength = 35;

private:
    // Undecided: the picture goes on (after a segment walk: its entropy-coded data follows).
    enum class TOutcome { Complete, Dropped, RestartAtCandidate, Ended, Undecided };

    bool Running() const;
    bool FindNextStart();
    enum class TProbed { Nothing, FileTaken, VolumeEnded };
    TProbed ProbeSectorStarts(const uint8_t* base, size_t from, size_t to);
    TProbed ProbeAt(uint64_t volumeOffset, const uint8_t* bytes);
    TOutcome CarvePicture();
    TOutcome WalkSegments();
    void NoteSegment(uint8_t marker);
    void GiveBackDroppedBytes();
    void DeliverPicture();
    void DeliverGivenUp(TOutcome outcome);
    TOutcome CopyEntropyCodedData();
    bool CopyEntropyInBuffer(TOutcome& outcome);
    TOutcome EntropyStep();
    void Append(const uint8_t* bytes, size_t count) { stream_.WriteBuffer(bytes, count); }
    bool OverLimit() { return stream_.Size() > MaxPictureSize; }

    TScanWindow& w_;
    TMemoryStream& stream_;
    const std::atomic<bool>& abortRequested_;
    TPictureHandler onPicture_;
    uint64_t pictureStart_ = 0;  // volume offset of the picture being carved
    bool frameSeen_ = false;     // it has a frame header, so a viewer can decode it
    // The furthest point a dropped picture reached. A picture dropped inside
    // that stretch does not move the search back again, which keeps nested
    // damaged pictures from rescanning the same bytes over and over.
    uint64_t givenBackTo_ = 0;
};

}  // namespace orvella
