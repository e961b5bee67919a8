#include "recovery/FragmentAssembler.h"

#include <algorithm>
#include <cstring>

#include "platform/RawDevice.h"
#include "recovery/JpegCarver.h"
#include "recovery/SectorRead.h"

namespace orvella {

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kRst0 = 0xD0, kRst7 = 0xD7, kSOI = 0xD8, kEOI = 0xD9, kSOS = 0xDA;
constexpr size_t kProbeLength = 4096;         // bytes of a boundary looked at before any decoding
constexpr size_t kProbeBlock = 1u << 20;      // boundaries are looked at through reads of this size
constexpr size_t kContinuationBlock = 1u << 20;
constexpr size_t kEmptiedClusterTest = 64;    // this many zeros at a boundary: a cluster wiped or never written
// The decode check's break may also come a little before the damage: the
// decoder hands back its read position only between blocks, so a piece's
// end is looked for up to this far after the break as well.
constexpr size_t kBreakEarly = 512;
constexpr uint64_t kSector = 512;

bool IsRestart(uint8_t m) { return m >= kRst0 && m <= kRst7; }

// Where the entropy-coded data of the first scan starts, or 0 when the
// segments do not lead there.
size_t FirstScanData(const uint8_t* p, size_t n) {
    size_t at = 2;
    while (at + 4 <= n && p[at] == kMarker) {
        const uint8_t m = p[at + 1];
        if (m == kMarker) {  // fill byte before a marker
            ++at;
            continue;
        }
        const size_t next = at + 2 + (size_t{p[at + 2]} << 8 | p[at + 3]);
        if (m == kSOS) return next <= n ? next : 0;
        at = next;
    }
    return 0;
}

// The position of the last restart marker in [from, to) of the data, or to.
// Stuffing keeps FF in entropy-coded data followed by 00, so any FF D0-D7
// found is a marker.
size_t LastRestart(const uint8_t* p, size_t from, size_t to) {
    for (size_t i = to; i > from + 1; --i)
        if (p[i - 2] == kMarker && IsRestart(p[i - 1])) return i - 2;
    return to;
}

// The restart marker that comes next after the data, 0-7, or -1 when it has none.
int NextRestart(const std::vector<uint8_t>& bytes) {
    const size_t at = LastRestart(bytes.data(), 0, bytes.size());
    if (at == bytes.size()) return -1;
    return (bytes[at + 1] - kRst0 + 1) & 7;
}

// The end of the data known to have decoded cleanly before a break: its
// last restart marker, or low without one. A marker just before the break is
// the one the decoder stopped at (out of order), not a good one.
size_t CleanUpTo(const uint8_t* p, size_t low, size_t brk) {
    constexpr size_t kOffending = 16;
    if (brk < low + kOffending) return low;
    const size_t to = brk - kOffending;
    const size_t restart = LastRestart(p, low, to);
    return restart != to ? restart : low;
}

}  // namespace

// --- used ranges ---

void TUsedRanges::Add(uint64_t start, uint64_t length) {
    if (length == 0) return;
    uint64_t end = start + length;
    auto it = ranges_.upper_bound(start);
    if (it != ranges_.begin() && std::prev(it)->second >= start) {
        --it;
        start = it->first;
        end = std::max(end, it->second);
        it = ranges_.erase(it);
    }
    while (it != ranges_.end() && it->first <= end) {
        end = std::max(end, it->second);
        it = ranges_.erase(it);
    }
    ranges_.emplace(start, end);
}

uint64_t TUsedRanges::UsedUntil(uint64_t offset) const {
    auto it = ranges_.upper_bound(offset);
    if (it == ranges_.begin()) return 0;
    --it;
    return it->second > offset ? it->second : 0;
}

uint64_t TUsedRanges::FirstUsedIn(uint64_t from, uint64_t to) const {
    if (UsedUntil(from) != 0) return from;
    auto it = ranges_.upper_bound(from);
    return it != ranges_.end() && it->first < to ? it->first : to;
}

// --- boundary test ---

bool LooksLikeContinuation(const uint8_t* p, size_t n, int expectedRestart) {
    if (n >= 2 && p[0] == kMarker && p[1] == kSOI) return false;
    if (n >= kEmptiedClusterTest && std::all_of(p, p + kEmptiedClusterTest, [](uint8_t b) { return b == 0; }))
        return false;
    bool restartSeen = false;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (p[i] != kMarker) continue;
        const uint8_t m = p[i + 1];
        if (m == 0 || m == kMarker) continue;
        if (IsRestart(m)) {
            if (!restartSeen && expectedRestart >= 0 && m - kRst0 != expectedRestart) return false;
            restartSeen = true;
        } else {
            return m == kEOI;
        }
        ++i;
    }
    return true;
}

// --- the stage ---

TFragmentAssembler::TFragmentAssembler(IRawDevice& device, uint64_t volumeSize, int64_t maxPictureSize,
                                       TPictureSink sink, const TDeepSettings& settings, TClusterLayouts layouts)
    : device_(device),
      volumeSize_(volumeSize),
      maxPictureSize_(maxPictureSize),
      sink_(std::move(sink)),
      settings_(settings),
      layouts_(std::move(layouts)) {}

TClusterGrid TFragmentAssembler::GridAt(uint64_t offset) const {
    for (const TClusterLayout& v : layouts_.Volumes)
        if (offset >= v.DataAreaOffset && offset - v.VolumeOffset < v.VolumeSize && v.ClusterSize != 0)
            return TClusterGrid{v.DataAreaOffset, v.ClusterSize, true};
    return TClusterGrid{};
}

void TFragmentAssembler::Carved(TMemoryStream& picture, uint64_t volumeOffset) {
    Process(picture, volumeOffset, false);
}

void TFragmentAssembler::GivenUp(TMemoryStream& picture, uint64_t volumeOffset) {
    Process(picture, volumeOffset, true);
}

void TFragmentAssembler::Process(TMemoryStream& picture, uint64_t start, bool givenUp) {
    const uint8_t* data = picture.Memory();
    const size_t size = static_cast<size_t>(picture.Size());
    const TDecodeCheck check = CheckPictureDecodes(data, size);
    switch (check.Result) {
        case TDecodeResult::drComplete: {
            // The carver stops at the end marker: bytes after it would be no part of the picture.
            const size_t whole = static_cast<size_t>(std::min<uint64_t>(check.BreakOffset, size));
            picture.SetSize(static_cast<int64_t>(whole));
            Pass(picture, {TByteRun{start, whole}}, check, false);
            return;
        }
        case TDecodeResult::drNotDecodable:
            // Nothing to judge by: a whole one goes on as the plain scan keeps
            // it, one given up on has nothing worth keeping.
            if (!givenUp) Pass(picture, {TByteRun{start, size}}, check, false);
            return;
        case TDecodeResult::drDamaged: break;
    }
    TBuild build;
    TDecodeCheck result;
    trials_ = 0;
    if (Assemble(data, size, start, check, build, result)) {
        built_.LoadFromBytes(build.Bytes.data(), build.Bytes.size());
        Pass(built_, std::move(build.Runs), result, false);
        return;
    }
    PassPartial(data, size, start, check);
}

bool TFragmentAssembler::Assemble(const uint8_t* data, size_t size, uint64_t start, const TDecodeCheck& check,
                                  TBuild& build, TDecodeCheck& result) {
    const size_t scanData = FirstScanData(data, size);
    if (scanData == 0 || settings_.MaxPieces < 2) return false;
    const TClusterGrid grid = GridAt(start);
    const size_t brk = static_cast<size_t>(std::min<uint64_t>(check.BreakOffset, size));
    // Files begin at a cluster boundary (at a sector where the grid is a
    // guess), and their first cluster is never split: a picture elsewhere
    // (inside another file), or damaged before its first cluster ends, did
    // not break where a piece ends and is not worth a search.
    const uint64_t alignment = grid.FromFileSystem ? grid.Size : kSector;
    if (start < grid.Origin || (start - grid.Origin) % alignment != 0) return false;
    if (start + std::min(size, brk + kBreakEarly) < grid.After(start)) return false;
    for (const size_t end : PieceEnds(data, size, start, scanData, brk, grid, 4)) {
        build.Bytes.assign(data, data + end);
        build.Runs = {TByteRun{start, end}};
        if (Continue(build, grid, settings_.MaxPieces - 1, result)) return true;
        if (trials_ >= settings_.MaxTrials) break;
    }
    return false;
}

// Where a piece may end, latest first: the break itself where it is exact
// (the data ran out there, or another picture's bytes begin), then the
// cluster boundaries before it back to the last restart marker the decoder
// passed (the data up to it decoded cleanly), count at most. Without
// restart markers the decoder notices damage late, so the boundaries
// tried reach only so far back.
std::vector<size_t> TFragmentAssembler::PieceEnds(const uint8_t* piece, size_t size, uint64_t volumeStart, size_t low,
                                                  size_t brk, const TClusterGrid& grid, size_t count) const {
    std::vector<size_t> ends;
    const uint64_t used = used_.FirstUsedIn(volumeStart + low, volumeStart + brk);
    const bool exact = brk == size || used < volumeStart + brk;
    brk = static_cast<size_t>(used - volumeStart);
    low = CleanUpTo(piece, low, brk);
    if (exact && brk > low) ends.push_back(brk);
    const size_t latest = exact ? brk : std::min(size, brk + kBreakEarly);
    for (uint64_t b = grid.AtOrBefore(volumeStart + latest); ends.size() < count && b > volumeStart + low; b -= grid.Size) {
        const size_t end = static_cast<size_t>(b - volumeStart);
        if (ends.empty() || ends.back() != end) ends.push_back(end);
        if (b < grid.Size) break;
    }
    return ends;
}

// Tries the candidates after the last piece of build: one with which the
// picture decodes to its end completes it. Failing that, the one that went
// on cleanly furthest becomes a piece of its own and the search goes on from
// its break, while pieces are left.
bool TFragmentAssembler::Continue(TBuild& build, const TClusterGrid& grid, int piecesLeft, TDecodeCheck& result) {
    if (piecesLeft <= 0) return false;
    const TByteRun& last = build.Runs.back();
    const size_t have = build.Bytes.size();
    const uint64_t room = static_cast<uint64_t>(std::max<int64_t>(0, maxPictureSize_ - static_cast<int64_t>(have)));
    struct TBest {
        uint64_t At = 0;
        std::vector<uint8_t> Bytes;
        size_t Clean = 0;
    } best;
    for (const uint64_t at : Candidates(last.VolumeOffset + last.Length, grid, NextRestart(build.Bytes))) {
        if (trials_ >= settings_.MaxTrials) break;
        ++trials_;
        std::vector<uint8_t> rest = ReadContinuation(at, room);
        if (rest.empty()) continue;
        // Tried in place: the picture so far with the candidate after it,
        // taken off again when it does not complete the picture.
        build.Bytes.insert(build.Bytes.end(), rest.begin(), rest.end());
        const size_t tried = build.Bytes.size();
        const TDecodeCheck check = CheckPictureDecodes(build.Bytes.data(), tried);
        if (check.Result == TDecodeResult::drComplete) {
            const size_t end = static_cast<size_t>(std::min<uint64_t>(check.BreakOffset, tried));
            build.Bytes.resize(end);
            build.Runs.push_back(TByteRun{at, end - have});
            result = check;
            return true;
        }
        build.Bytes.resize(have);
        if (check.Result != TDecodeResult::drDamaged || check.BreakOffset <= have) continue;
        const size_t clean = static_cast<size_t>(std::min<uint64_t>(check.BreakOffset, tried) - have);
        if (clean > best.Clean) best = TBest{at, std::move(rest), clean};
    }
    if (best.Clean == 0 || piecesLeft <= 1) return false;
    for (const size_t end : PieceEnds(best.Bytes.data(), best.Bytes.size(), best.At, 0, best.Clean, grid, 2)) {
        TBuild next = build;
        next.Bytes.insert(next.Bytes.end(), best.Bytes.begin(), best.Bytes.begin() + static_cast<ptrdiff_t>(end));
        next.Runs.push_back(TByteRun{best.At, end});
        if (Continue(next, grid, piecesLeft - 1, result)) {
            build = std::move(next);
            return true;
        }
        if (trials_ >= settings_.MaxTrials) break;
    }
    return false;
}

// The cluster boundaries after from, within the gap, that are free and whose
// first bytes can go on a picture's data.
std::vector<uint64_t> TFragmentAssembler::Candidates(uint64_t from, const TClusterGrid& grid, int expectedRestart) {
    std::vector<uint64_t> found;
    const uint64_t end = std::min(volumeSize_, from + settings_.MaxGap);
    uint32_t probes = 0;
    for (uint64_t at = grid.After(from); at < end && probes < settings_.MaxProbes &&
                                         found.size() < settings_.MaxCandidates;) {
        if (const uint64_t usedUntil = used_.UsedUntil(at); usedUntil != 0) {
            at = usedUntil > grid.Origin && (usedUntil - grid.Origin) % grid.Size == 0 ? usedUntil
                                                                                      : grid.After(usedUntil);
            continue;
        }
        ++probes;
        const TSpan p = Probe(at, static_cast<size_t>(std::min<uint64_t>(grid.Size, kProbeLength)));
        if (p.Size == 0) break;
        if (LooksLikeContinuation(p.Data, p.Size, expectedRestart)) found.push_back(at);
        at += grid.Size;
    }
    return found;
}

// A candidate's bytes as the carver would take them: up to and with the
// first end marker, or up to a new picture's start, bytes already given to a
// picture, the volume's end or the room left.
std::vector<uint8_t> TFragmentAssembler::ReadContinuation(uint64_t at, uint64_t maxLength) {
    std::vector<uint8_t> bytes;
    uint64_t limit = std::min(volumeSize_, at + maxLength);
    limit = used_.FirstUsedIn(at, limit);
    size_t scanned = 0;
    for (uint64_t pos = at; pos < limit;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kContinuationBlock, limit - pos));
        const size_t old = bytes.size();
        bytes.resize(old + want);
        int error = 0;
        const int64_t got = ReadAnywhere(device_, pos, bytes.data() + old, want, sectors_, error);
        if (got <= 0) {
            bytes.resize(old);
            break;
        }
        bytes.resize(old + static_cast<size_t>(got));
        pos += static_cast<uint64_t>(got);
        for (; scanned + 1 < bytes.size(); ++scanned) {
            if (bytes[scanned] != kMarker) continue;
            if (bytes[scanned + 1] == kEOI) {
                bytes.resize(scanned + 2);
                return bytes;
            }
            if (bytes[scanned + 1] == kSOI && scanned + TJpegCarver::kStartTestLength <= bytes.size() &&
                TJpegCarver::IsPictureStart(bytes.data() + scanned)) {
                bytes.resize(scanned);
                return bytes;
            }
        }
    }
    return bytes;
}

TFragmentAssembler::TSpan TFragmentAssembler::Probe(uint64_t offset, size_t length) {
    if (offset >= volumeSize_) return {};
    if (offset < probeBase_ || offset + length > probeBase_ + probe_.size()) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(std::max(kProbeBlock, length), volumeSize_ - offset));
        probe_.resize(want);
        int error = 0;
        const int64_t got = ReadAnywhere(device_, offset, probe_.data(), want, sectors_, error);
        probe_.resize(got > 0 ? static_cast<size_t>(got) : 0);
        probeBase_ = offset;
    }
    if (offset < probeBase_ || offset >= probeBase_ + probe_.size()) return {};
    const size_t from = static_cast<size_t>(offset - probeBase_);
    return TSpan{probe_.data() + from, std::min(length, probe_.size() - from)};
}

// Cut where the decodable data ends: at the last restart marker before the
// break (the rows before it decoded cleanly), or else at the cluster
// boundary the data most likely broke at (the break is found late, and a
// little early too); exactly at the break where the data simply ran out, and
// never past bytes already given to another picture.
void TFragmentAssembler::PassPartial(const uint8_t* data, size_t size, uint64_t start, const TDecodeCheck& check) {
    const size_t scanData = FirstScanData(data, size);
    if (scanData == 0) return;
    size_t brk = static_cast<size_t>(std::min<uint64_t>(check.BreakOffset, size));
    brk = static_cast<size_t>(used_.FirstUsedIn(start + scanData, start + brk) - start);
    size_t cut = brk;
    const size_t restart = CleanUpTo(data, scanData, brk);
    if (restart != scanData)
        cut = restart;
    else if (brk != size)
        cut = static_cast<size_t>(
            std::max(GridAt(start).AtOrBefore(start + std::min(size, brk + kBreakEarly)), start) - start);
    if (cut <= scanData && brk > scanData + kBreakOffsetLag) cut = brk - kBreakOffsetLag;
    while (cut > scanData && data[cut - 1] == kMarker) --cut;  // no half marker before the end marker
    if (cut <= scanData) return;
    built_.Clear();
    built_.WriteBuffer(data, cut);
    static const uint8_t kEnd[2] = {kMarker, kEOI};
    built_.WriteBuffer(kEnd, sizeof kEnd);
    const TDecodeCheck cutCheck = CheckPictureDecodes(built_.Memory(), static_cast<size_t>(built_.Size()));
    if (cutCheck.Result == TDecodeResult::drNotDecodable) return;
    Pass(built_, {TByteRun{start, cut}}, cutCheck, true);
}

void TFragmentAssembler::Pass(TMemoryStream& bytes, TByteRuns runs, const TDecodeCheck& check, bool partial) {
    for (const TByteRun& run : runs) used_.Add(run.VolumeOffset, run.Length);
    bytes.SetPosition(bytes.Size());
    sink_(TFoundPicture{bytes, std::move(runs), &check, partial});
}

std::unique_ptr<TDeepStage> MakeDeepStage(IRawDevice& device, uint64_t volumeSize, int64_t maxPictureSize,
                                          TPictureSink sink, const TDeepSettings& settings) {
    TClusterLayouts layouts = FindClusterLayouts(device, volumeSize);
    return std::make_unique<TFragmentAssembler>(device, volumeSize, maxPictureSize, std::move(sink), settings,
                                                std::move(layouts));
}

}  // namespace orvella
