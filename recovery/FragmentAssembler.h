#pragma once
// The deep scan's stage: every picture the carver delivers is decode-checked.
// A whole one goes on as it is. One whose data breaks is looked for in pieces:
// its first piece ends at a cluster boundary at or before the break, and the
// rest is sought at the cluster boundaries after it, each candidate tried by
// decoding the picture on through it. One that cannot be continued is cut
// where its decodable data ends, given an end marker and passed on as
// partial. The work a break may cost is bounded (TDeepSettings), so a volume
// full of broken pictures costs as much per picture as a few of them.

#include <map>
#include <vector>

#include "recovery/ClusterLayout.h"
#include "recovery/DeepScan.h"

namespace orvella {

// Byte ranges of the volume already given to a picture passed on.
class TUsedRanges {
public:
    void Add(uint64_t start, uint64_t length);
    // The end of the used range holding offset, or 0 when it is free.
    uint64_t UsedUntil(uint64_t offset) const;
    // The start of the first used byte in [from, to), or to when there is none.
    uint64_t FirstUsedIn(uint64_t from, uint64_t to) const;

private:
    std::map<uint64_t, uint64_t> ranges_;  // start -> end, disjoint and not touching
};

// The cluster boundaries of the volume a picture lies in.
struct TClusterGrid {
    uint64_t Origin = 0;
    uint64_t Size = 4096;
    bool FromFileSystem = false;  // false: a guess, with no file system found there
    uint64_t AtOrBefore(uint64_t x) const { return x < Origin ? x : x - (x - Origin) % Size; }
    uint64_t After(uint64_t x) const { return x < Origin ? Origin : AtOrBefore(x) + Size; }
};

// Whether the bytes at a cluster boundary can be entropy-coded data going on:
// no picture start, no emptied cluster, no marker that such data cannot hold,
// and, where the picture has restart markers, the next one in their order
// (expectedRestart 0-7, or -1 when that is not known).
bool LooksLikeContinuation(const uint8_t* p, size_t n, int expectedRestart);

class TFragmentAssembler : public TDeepStage {
public:
    TFragmentAssembler(IRawDevice& device, uint64_t volumeSize, int64_t maxPictureSize, TPictureSink sink,
                       const TDeepSettings& settings, TClusterLayouts layouts);

    void Carved(TMemoryStream& picture, uint64_t volumeOffset) override;
    void GivenUp(TMemoryStream& picture, uint64_t volumeOffset) override;

    // The grid of the file system holding offset; 4 KiB steps from the
    // volume's start without one (any cluster of 4 to 64 KiB starts on one).
    TClusterGrid GridAt(uint64_t offset) const;

private:
    struct TBuild {
        std::vector<uint8_t> Bytes;
        TByteRuns Runs;
    };
    struct TSpan {
        const uint8_t* Data = nullptr;
        size_t Size = 0;
    };

    void Process(TMemoryStream& picture, uint64_t volumeOffset, bool givenUp);
    bool Assemble(const uint8_t* data, size_t size, uint64_t start, const TDecodeCheck& check, TBuild& build,
                  TDecodeCheck& result);
    bool Continue(TBuild& build, const TClusterGrid& grid, int piecesLeft, TDecodeCheck& result);
    std::vector<size_t> PieceEnds(const uint8_t* piece, size_t size, uint64_t volumeStart, size_t low, size_t brk,
                                  const TClusterGrid& grid, size_t count) const;
    std::vector<uint64_t> Candidates(uint64_t from, const TClusterGrid& grid, int expectedRestart);
    std::vector<uint8_t> ReadContinuation(uint64_t at, uint64_t maxLength);
    TSpan Probe(uint64_t offset, size_t length);
    void PassPartial(const uint8_t* data, size_t size, uint64_t start, const TDecodeCheck& check);
    void Pass(TMemoryStream& bytes, TByteRuns runs, const TDecodeCheck& check, bool partial);

    IRawDevice& device_;
    uint64_t volumeSize_;
    int64_t maxPictureSize_;
    TPictureSink sink_;
    TDeepSettings settings_;
    TClusterLayouts layouts_;
    TUsedRanges used_;
    TMemoryStream built_;            // a picture put together or cut here, on its way out
    std::vector<uint8_t> probe_;     // a block of the volume read for the boundary tests
    std::vector<uint8_t> sectors_;   // whole sectors around an unaligned read
    uint64_t probeBase_ = 0;
    uint32_t trials_ = 0;            // decodes spent on the picture at hand
};

}  // namespace orvella
