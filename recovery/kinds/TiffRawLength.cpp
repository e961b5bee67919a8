/*
 * Measures TIFF-based camera RAW candidates (CR2, NEF, ARW, DNG, ORF, RW2, PEF) by walking their
 * directories and taking the furthest byte any of them names. Walk reads the header and settles
 * the kind from header marks or from the first directory's DNGVersion and Make. It then follows
 * the main chain, SubIFDs, Exif, GPS and interop directories, and the MakerNote directories of the
 * makers it recognises. Every range taken from the file passes through Reach, which checks it
 * against the candidate's bound and widens furthest_. ReadBytes adds a read budget, and
 * ReadDirectory refuses revisits and too many directories. The first fault recorded ends the walk
 * with that fault.
 */
#include "recovery/kinds/TiffRawLength.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/SafeOffset.h"
#include "exif/TiffTypes.h"

namespace orvella {

namespace {

// Real files have a few dozen directories of a few hundred entries, and at
// most some thousand strips or tiles per image; the limits are far above
// that and keep a crafted candidate to a bounded amount of reading.
constexpr int kMaxDirectories = 256;
constexpr uint32_t kMaxEntries = 4096;
// Caps the count of one SHORT or LONG array of offsets or byte counts at 1,048,576 values, checked
// before any of it is read.
constexpr uint32_t kMaxArrayValues = 1u << 20;
// Counts only bytes actually read through ReadBytes; ranges that are merely reached, such as strip
// data, cost nothing.
constexpr uint64_t kReadBudget = 16u << 20;

namespace tag {
constexpr uint16_t kNewSubfileType = 0x00FE, kMake = 0x010F, kStripOffsets = 0x0111, kStripByteCounts = 0x0117,
                   kTileOffsets = 0x0144, kTileByteCounts = 0x0145, kSubIfds = 0x014A, kJpegOffset = 0x0201,
                   kJpegLength = 0x0202, kExifIfd = 0x8769, kGpsIfd = 0x8825, kInteropIfd = 0xA005,
                   kMakerNote = 0x927C, kDngVersion = 0xC612, kDngPrivateData = 0xC634;
// Sony's SR2 private directory (reached through DNGPrivateData in an ARW).
constexpr uint16_t kSr2SubIfdOffset = 0x7200, kSr2SubIfdLength = 0x7201;
// Nikon's preview directory inside its MakerNote.
constexpr uint16_t kNikonPreviewIfd = 0x0011;
// Pentax's preview JPEG in its MakerNote: start, then length.
constexpr uint16_t kPentaxPreviewStart = 0x0004, kPentaxPreviewLength = 0x0003;
// Olympus's sub-directories of its MakerNote, and the preview in CameraSettings.
constexpr uint16_t kOlympusPreviewStart = 0x0101, kOlympusPreviewLength = 0x0102;
}  // namespace tag

// Tags of an Olympus MakerNote that Pointers follows as further Olympus directories.
bool IsOlympusSubIfd(uint16_t id) {
    return id == 0x2010 || id == 0x2020 || id == 0x2030 || id == 0x2031 || id == 0x2040 || id == 0x2050;
}

// A directory's byte order and the position its offsets count from.
struct TFrame {
    // Chooses whether LongAt and ShortAt read big- or little-endian for every value in this frame.
    bool bigEndian = false;
    // Absolute adds this to every offset read in the frame. It is 0 for the main file and the
    // position of the embedded header for a Nikon note.
    uint64_t base = 0;
};

// Whose MakerNote directory is being read: it decides which of its tags
// point further.
enum class TDirectoryRole { Main, Exif, Sr2Private, NikonNote, NikonPreview, PentaxNote, OlympusNote, OtherNote };

struct TEntry {
    uint16_t id = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint8_t field[4] = {};  // the value, or the offset of the value, as stored
    uint64_t size = 0;      // count × element size; 0 for an unknown type
};

// One walker per candidate. Its fields gather the kind, the furthest byte, the directories seen
// and the first fault across the recursive walk, so it serves a single Walk.
class TTiffRawWalker {
public:
    explicit TTiffRawWalker(ICandidateBytes& bytes) : bytes_(bytes) {}

    TFoundLength Walk();

private:
    // Only the first fault is kept, and later failures during unwinding return false without
    // replacing it. Returning false lets callers write return Fail(...).
    bool Fail(TCandidateFault fault) {
        if (fault_ == TCandidateFault::None) fault_ = fault;
        return false;
    }
    bool Reach(uint64_t position, uint64_t length);
    bool ReadBytes(uint64_t position, uint64_t length, std::vector<uint8_t>& out);
    bool Absolute(const TFrame& frame, uint64_t offset, uint64_t& position);
    // The value field of an entry read as one LONG: a pointer or an offset.
    static uint32_t FieldLong(const TFrame& frame, const TEntry& entry);
    static bool LongAt(const TFrame& frame, const TByteView& view, size_t offset, uint32_t& value);
    static bool ShortAt(const TFrame& frame, const TByteView& view, size_t offset, uint16_t& value);

    bool ReadDirectory(const TFrame& frame, uint64_t offset, std::vector<TEntry>& entries, uint32_t& next);
    bool ValueBytes(const TFrame& frame, const TEntry& entry, std::vector<uint8_t>& out);
    bool Unsigneds(const TFrame& frame, const TEntry& entry, std::vector<uint64_t>& values);
    bool Text(const TFrame& frame, const TEntry& entry, std::string& text);

    TPictureKind KindFromHeader(const uint8_t* header, uint32_t& firstIfd);
    TPictureKind KindFromFirstDirectory(const TFrame& frame, const std::vector<TEntry>& entries);

    bool Directory(const TFrame& frame, uint64_t offset, TDirectoryRole role);
    bool Chain(const TFrame& frame, uint64_t offset, TDirectoryRole role);
    bool Entries(const TFrame& frame, const std::vector<TEntry>& entries, TDirectoryRole role);
    bool DataRuns(const TFrame& frame, const std::vector<TEntry>& entries, uint16_t offsetsTag, uint16_t lengthsTag);
    bool Pointers(const TFrame& frame, const TEntry& entry, TDirectoryRole role);
    bool MakerNote(const TFrame& frame, const TEntry& entry);
    void NoteFullImage(const std::vector<TEntry>& entries);

    ICandidateBytes& bytes_;
    TPictureKind kind_ = TPictureKind::None;
    // One past the last byte of any accepted range; this becomes the file's length on success.
    uint64_t furthest_ = 0;
    uint64_t readSoFar_ = 0;
    // Counts every directory read, across chains, sub-directories and maker notes, against
    // kMaxDirectories.
    int directories_ = 0;
    // Holds the absolute positions of directories already read; reaching one a second time is a
    // Loop.
    std::set<uint64_t> visited_;
    // Set once any directory is a full-resolution image (NewSubfileType 0 with strips or tiles).
    // Walk needs it for the kinds recognised only from a plain header.
    bool fullImage_ = false;
    // The Make text from the first directory. MakerNote uses it to recognise Canon notes, which
    // carry no header of their own.
    std::string make_;
    TCandidateFault fault_ = TCandidateFault::None;
};

// Returns the first entry with the id, or null; a duplicate tag later in the table is never seen.
const TEntry* Find(const std::vector<TEntry>& entries, uint16_t id) {
    for (const auto& e : entries)
        if (e.id == id) return &e;
    return nullptr;
}

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Accepts the plain II*\0 and MM\0* headers, the II "RO"/"RS" and MM "OR" marks that
// KindFromHeader takes as ORF, and II "U\0", taken as RW2.
bool TiffRawStartPossible(const uint8_t* p) {
    const bool little = p[0] == 'I' && p[1] == 'I';
    const bool big = p[0] == 'M' && p[1] == 'M';
    if (little) return (p[2] == 0x2A && p[3] == 0) || (p[2] == 'R' && (p[3] == 'O' || p[3] == 'S')) ||
                       (p[2] == 'U' && p[3] == 0);
    if (big) return (p[2] == 0 && p[3] == 0x2A) || (p[2] == 'O' && p[3] == 'R');
    return false;
}

// A fresh walker per call, so no visited directories, budget or fault carry over between
// candidates.
TFoundLength FindTiffRawLength(ICandidateBytes& bytes) { return TTiffRawWalker(bytes).Walk(); }

namespace {

// The one place where a range taken from the file is accepted: inside the
// bound, and then it counts towards the file's length.
bool TTiffRawWalker::Reach(uint64_t position, uint64_t length) {
    // Both values must fit int64 for RangeInside, so a position beyond INT64_MAX is reported as
    // Overflow rather than OutsideBound.
    if (position > INT64_MAX || length > INT64_MAX) return Fail(TCandidateFault::Overflow);
    if (!RangeInside(static_cast<int64_t>(position), static_cast<int64_t>(length),
                     static_cast<int64_t>(std::min<uint64_t>(bytes_.Bound(), INT64_MAX))))
        return Fail(TCandidateFault::OutsideBound);
    // Only a range that passed the bound check widens furthest_, so a refused range leaves the
    // length untouched.
    furthest_ = std::max(furthest_, position + length);
    return true;
}

bool TTiffRawWalker::ReadBytes(uint64_t position, uint64_t length, std::vector<uint8_t>& out) {
    if (!Reach(position, length)) return false;
    // The budget is charged before the read, so a request that would push the total past 16 MiB
    // fails without reading anything.
    readSoFar_ += length;
    if (readSoFar_ > kReadBudget) return Fail(TCandidateFault::TooMany);
    if (!bytes_.Read(position, static_cast<size_t>(length), out)) return Fail(TCandidateFault::OutsideBound);
    return true;
}

// Adds base and offset as int64 with an overflow check. For example, base 0x80A and offset 8 give
// position 0x812.
bool TTiffRawWalker::Absolute(const TFrame& frame, uint64_t offset, uint64_t& position) {
    int64_t sum = 0;
    if (!CheckedAdd(static_cast<int64_t>(frame.base), static_cast<int64_t>(offset), sum))
        return Fail(TCandidateFault::Overflow);
    position = static_cast<uint64_t>(sum);
    return true;
}

// Reads the four field bytes in the frame's byte order. LongAt's result can be ignored because the
// view is exactly four bytes long.
uint32_t TTiffRawWalker::FieldLong(const TFrame& frame, const TEntry& entry) {
    uint32_t v = 0;
    LongAt(frame, TByteView(entry.field, sizeof entry.field), 0, v);
    return v;
}

bool TTiffRawWalker::LongAt(const TFrame& frame, const TByteView& view, size_t offset, uint32_t& value) {
    return frame.bigEndian ? view.U32BE(offset, value) : view.U32LE(offset, value);
}

bool TTiffRawWalker::ShortAt(const TFrame& frame, const TByteView& view, size_t offset, uint16_t& value) {
    return frame.bigEndian ? view.U16BE(offset, value) : view.U16LE(offset, value);
}

// Reads the entry table at base + offset; next is the link to the following
// directory of a chain (0 at its end).
bool TTiffRawWalker::ReadDirectory(const TFrame& frame, uint64_t offset, std::vector<TEntry>& entries,
                                   uint32_t& next) {
    uint64_t position = 0;
    if (!Absolute(frame, offset, position)) return false;
    // The loop check comes before the count, so a revisited directory reports Loop rather than
    // TooMany.
    if (!visited_.insert(position).second) return Fail(TCandidateFault::Loop);
    if (++directories_ > kMaxDirectories) return Fail(TCandidateFault::TooMany);

    std::vector<uint8_t> raw;
    if (!ReadBytes(position, 2, raw)) return false;
    uint16_t count = 0;
    if (!ShortAt(frame, TByteView(raw.data(), raw.size()), 0, count)) return Fail(TCandidateFault::OutsideBound);
    // A table with no entries is Malformed, and one with more than 4096 entries is TooMany.
    if (count == 0 || count > kMaxEntries) return Fail(count == 0 ? TCandidateFault::Malformed : TCandidateFault::TooMany);
    // Each entry is 12 bytes, followed by the 4-byte next link. For example, 20 entries mean 244
    // bytes read after the count.
    const uint64_t tableSize = uint64_t{count} * 12 + 4;
    if (!ReadBytes(position + 2, tableSize, raw)) return false;

    const TByteView table(raw.data(), raw.size());
    entries.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = size_t{i} * 12;
        TEntry e;
        uint16_t id = 0, type = 0;
        uint32_t valueCount = 0;
        const bool read = ShortAt(frame, table, at, id) && ShortAt(frame, table, at + 2, type) &&
                          LongAt(frame, table, at + 4, valueCount);
        if (!read || !table.Holds(at + 8, 4)) return Fail(TCandidateFault::Malformed);
        e.id = id;
        e.type = type;
        e.count = valueCount;
        std::memcpy(e.field, table.Data() + at + 8, 4);
        // A negative element size becomes 0, so such an entry's value is never reached or read.
        e.size = uint64_t{valueCount} * static_cast<uint64_t>(std::max(0, TiffElementSize(type)));
        entries.push_back(e);
    }
    // The next link sits right after the last entry. The || Fail form records Malformed when it
    // can't be read and still returns false.
    return LongAt(frame, table, size_t{count} * 12, next) || Fail(TCandidateFault::Malformed);
}

// The entry's value bytes as stored (in the frame's byte order).
bool TTiffRawWalker::ValueBytes(const TFrame& frame, const TEntry& entry, std::vector<uint8_t>& out) {
    // A value of four bytes or less lies in the field itself. Otherwise the field holds its offset
    // from the frame's base, and the bytes are reached and read.
    if (entry.size <= 4) {
        out.assign(entry.field, entry.field + entry.size);
        return true;
    }
    uint64_t position = 0;
    return Absolute(frame, FieldLong(frame, entry), position) && ReadBytes(position, entry.size, out);
}

// The values of a SHORT, LONG or IFD entry.
bool TTiffRawWalker::Unsigneds(const TFrame& frame, const TEntry& entry, std::vector<uint64_t>& values) {
    const bool isShort = entry.type == tiff::kShort;
    // Only SHORT, LONG and IFD are taken as offsets or counts; any other type is Malformed.
    if (!isShort && entry.type != tiff::kLong && entry.type != tiff::kIfd) return Fail(TCandidateFault::Malformed);
    if (entry.count > kMaxArrayValues) return Fail(TCandidateFault::TooMany);
    std::vector<uint8_t> raw;
    if (!ValueBytes(frame, entry, raw)) return false;
    const TByteView view(raw.data(), raw.size());
    values.clear();
    for (uint32_t i = 0; i < entry.count; ++i) {
        uint16_t s = 0;
        uint32_t l = 0;
        bool ok;
        if (isShort)
            ok = ShortAt(frame, view, size_t{i} * 2, s);
        else
            ok = LongAt(frame, view, size_t{i} * 4, l);
        if (!ok) return Fail(TCandidateFault::Malformed);
        // SHORT values are widened to 64 bits like LONGs, so callers handle both alike.
        values.push_back(isShort ? s : l);
    }
    return true;
}

bool TTiffRawWalker::Text(const TFrame& frame, const TEntry& entry, std::string& text) {
    std::vector<uint8_t> raw;
    // Text accepts only ASCII of at most 256 values. Its own refusals record no fault, but a read
    // inside ValueBytes can record one, which is why Walk clears fault_ after reading Make.
    if (entry.type != tiff::kAscii || entry.count > 256 || !ValueBytes(frame, entry, raw)) return false;
    // The text ends at the first NUL, or at the value's end if there is none.
    text.assign(raw.begin(), std::find(raw.begin(), raw.end(), 0));
    return true;
}

// firstIfd is the 32-bit offset at byte 4 in the header's order. ORF and RW2 are known from the
// header alone, while a plain 42 header leaves the kind to the first directory.
TPictureKind TTiffRawWalker::KindFromHeader(const uint8_t* h, uint32_t& firstIfd) {
    if (!TiffRawStartPossible(h)) return TPictureKind::None;
    const bool big = h[0] == 'M';
    LongAt(TFrame{big, 0}, TByteView(h, kTiffRawStartTestLength), 4, firstIfd);
    if (h[2] == 'R' || h[2] == 'O') return TPictureKind::Orf;
    if (h[2] == 'U') return TPictureKind::Rw2;
    return TPictureKind::None;  // a plain header: the rest decides
}

// DNGVersion is checked before Make, so a DNG is Dng whatever camera wrote it. A Make read here
// stays in make_ for MakerNote.
TPictureKind TTiffRawWalker::KindFromFirstDirectory(const TFrame& frame, const std::vector<TEntry>& entries) {
    if (Find(entries, tag::kDngVersion)) return TPictureKind::Dng;
    if (const TEntry* make = Find(entries, tag::kMake)) Text(frame, *make, make_);
    if (StartsWith(make_, "NIKON")) return TPictureKind::Nef;
    if (StartsWith(make_, "SONY")) return TPictureKind::Arw;
    if (StartsWith(make_, "PENTAX") || StartsWith(make_, "RICOH")) return TPictureKind::Pef;
    return TPictureKind::None;
}

TFoundLength TTiffRawWalker::Walk() {
    std::vector<uint8_t> header;
    // Sixteen bytes cover the TIFF header plus the CR2 mark and raw-directory offset at 8 to 15. A
    // short read gives the default no-signature answer.
    if (!bytes_.Read(0, 16, header)) return {};
    uint32_t firstIfd = 0;
    if (!TiffRawStartPossible(header.data())) return {};
    kind_ = KindFromHeader(header.data(), firstIfd);
    const TFrame main{header[0] == 'M', 0};
    // CR2 is a little-endian TIFF with "CR" and major version 2 at byte 8; that overrides whatever
    // the header mark gave.
    const bool cr2 = header[0] == 'I' && header[2] == 0x2A && header[8] == 'C' && header[9] == 'R' && header[10] == 2;
    if (cr2) kind_ = TPictureKind::Cr2;
    // A first directory at an offset below 8 would overlap the header itself.
    if (firstIfd < 8) return {};
    // The header counts toward the length: 16 bytes for CR2, 8 otherwise.
    furthest_ = cr2 ? 16 : 8;

    std::vector<TEntry> first;
    uint32_t next = 0;
    // A first directory that can't be read reports the kind known so far, possibly None, with the
    // recorded fault.
    if (!ReadDirectory(main, firstIfd, first, next)) return {kind_, 0, fault_};
    if (kind_ == TPictureKind::None) kind_ = KindFromFirstDirectory(main, first);
    // When the kind came from the header (ORF, RW2, CR2), Make is read here so MakerNote can still
    // use it.
    if (make_.empty())
        if (const TEntry* make = Find(first, tag::kMake)) Text(main, *make, make_);
    // Neither the header nor the first directory named a kind, so the start is answered as no
    // signature.
    if (kind_ == TPictureKind::None) return {};
    fault_ = TCandidateFault::None;  // a Make that could not be read is no fault of the file

    // The first directory's own entries are walked, then the rest of the main chain from its next
    // link.
    const bool walked = Entries(main, first, TDirectoryRole::Main) && (next == 0 || Chain(main, next, TDirectoryRole::Main));
    if (walked && cr2) {
        // The raw image's directory, named in the header; in the chain as a rule.
        uint32_t rawIfd = 0;
        // The CR2 header holds the raw directory's offset at byte 12. The main frame's base is 0,
        // so that offset equals the absolute position kept in visited_.
        LongAt(main, TByteView(header.data(), header.size()), 12, rawIfd);
        // Directory's result is not checked here; any fault it records is caught by the fault_
        // test that follows.
        if (rawIfd != 0 && !visited_.count(rawIfd)) Directory(main, rawIfd, TDirectoryRole::Main);
    }
    if (fault_ != TCandidateFault::None) return {kind_, 0, fault_};
    const bool plainHeader = kind_ == TPictureKind::Dng || kind_ == TPictureKind::Nef || kind_ == TPictureKind::Arw ||
                             kind_ == TPictureKind::Pef;
    // For kinds recognised only from a plain TIFF header, a file with no full-resolution directory
    // is answered as kind None. Probe then does not count it as a damaged RAW.
    if (plainHeader && !fullImage_) return {TPictureKind::None, 0, TCandidateFault::NoSignature};
    return {kind_, furthest_, TCandidateFault::None};
}

// Follows next links until one is 0. Each directory counts toward the limits, and a cycle ends as
// Loop through visited_.
bool TTiffRawWalker::Chain(const TFrame& frame, uint64_t offset, TDirectoryRole role) {
    while (offset != 0) {
        std::vector<TEntry> entries;
        uint32_t next = 0;
        if (!ReadDirectory(frame, offset, entries, next) || !Entries(frame, entries, role)) return false;
        offset = next;
    }
    return true;
}

// Reads one directory and ignores its next link.
bool TTiffRawWalker::Directory(const TFrame& frame, uint64_t offset, TDirectoryRole role) {
    std::vector<TEntry> entries;
    uint32_t next = 0;
    return ReadDirectory(frame, offset, entries, next) && Entries(frame, entries, role);
}

void TTiffRawWalker::NoteFullImage(const std::vector<TEntry>& entries) {
    const TEntry* type = Find(entries, tag::kNewSubfileType);
    if (type == nullptr || type->count != 1 || (type->type != tiff::kLong && type->type != tiff::kShort)) return;
    // The value is zero when its stored bytes are: two for a SHORT, four for a LONG, so byte order
    // does not matter.
    const bool zero = type->field[0] == 0 && type->field[1] == 0 && (type->type == tiff::kShort || (type->field[2] == 0 && type->field[3] == 0));
    if (zero && (Find(entries, tag::kStripOffsets) || Find(entries, tag::kTileOffsets))) fullImage_ = true;
}

// Order matters: every out-of-line value is reached first, then the data runs, then the pointers
// into further directories. That way a MakerNote's whole block already counts before MakerNote
// reads into it.
bool TTiffRawWalker::Entries(const TFrame& frame, const std::vector<TEntry>& entries, TDirectoryRole role) {
    NoteFullImage(entries);
    for (const auto& e : entries) {
        if (e.size > 4) {  // the value lies elsewhere: it belongs to the file
            uint64_t position = 0;
            if (!Absolute(frame, FieldLong(frame, e), position) || !Reach(position, e.size)) return false;
        }
    }
    if (!DataRuns(frame, entries, tag::kStripOffsets, tag::kStripByteCounts) ||
        !DataRuns(frame, entries, tag::kTileOffsets, tag::kTileByteCounts) ||
        !DataRuns(frame, entries, tag::kJpegOffset, tag::kJpegLength))
        return false;
    // The SR2 private directory, Pentax note and Olympus note each name one more run, and each is
    // looked for only in its own role.
    if (role == TDirectoryRole::Sr2Private && !DataRuns(frame, entries, tag::kSr2SubIfdOffset, tag::kSr2SubIfdLength))
        return false;
    if (role == TDirectoryRole::PentaxNote &&
        !DataRuns(frame, entries, tag::kPentaxPreviewStart, tag::kPentaxPreviewLength))
        return false;
    if (role == TDirectoryRole::OlympusNote &&
        !DataRuns(frame, entries, tag::kOlympusPreviewStart, tag::kOlympusPreviewLength))
        return false;
    for (const auto& e : entries)
        if (!Pointers(frame, e, role)) return false;
    return true;
}

// Offsets and byte counts given in two entries of one directory: each run
// must lie inside the bound. A directory with only one of the pair names
// no run.
bool TTiffRawWalker::DataRuns(const TFrame& frame, const std::vector<TEntry>& entries, uint16_t offsetsTag,
                              uint16_t lengthsTag) {
    const TEntry* offsets = Find(entries, offsetsTag);
    const TEntry* lengths = Find(entries, lengthsTag);
    if (offsets == nullptr || lengths == nullptr) return true;
    // Offsets and byte counts must pair one to one; differing counts are Malformed.
    if (offsets->count != lengths->count) return Fail(TCandidateFault::Malformed);
    std::vector<uint64_t> starts, sizes;
    if (!Unsigneds(frame, *offsets, starts) || !Unsigneds(frame, *lengths, sizes)) return false;
    for (size_t i = 0; i < starts.size(); ++i) {
        uint64_t position = 0;
        // Each start is relative to the frame's base. For example, strips at 0x1000 and 0x9000 of
        // 0x8000 bytes each take furthest_ to at least 0x11000.
        if (!Absolute(frame, starts[i], position) || !Reach(position, sizes[i])) return false;
    }
    return true;
}

bool TTiffRawWalker::Pointers(const TFrame& frame, const TEntry& e, TDirectoryRole role) {
    // Only LONG and IFD entries can point to a further directory; SHORT values are not followed.
    const bool pointerType = e.type == tiff::kLong || e.type == tiff::kIfd;
    // Sony keeps the SR2 private directory's position in the DNG private data tag, as four bytes.
    if (role == TDirectoryRole::Main && kind_ == TPictureKind::Arw && e.id == tag::kDngPrivateData && e.size == 4)
        return Directory(frame, FieldLong(frame, e), TDirectoryRole::Sr2Private);
    switch (role) {
        case TDirectoryRole::Main:
        case TDirectoryRole::Exif:
            // MakerNote is followed only from an Exif directory; the same tag in a Main directory
            // points nowhere further.
            if (e.id == tag::kMakerNote && role == TDirectoryRole::Exif) return MakerNote(frame, e);
            if (!pointerType) return true;
            // SubIFDs can list several directories, and each is walked as Main so its strips,
            // tiles and pointers all count.
            if (e.id == tag::kSubIfds) {
                std::vector<uint64_t> subs;
                if (!Unsigneds(frame, e, subs)) return false;
                for (uint64_t sub : subs)
                    if (!Directory(frame, sub, TDirectoryRole::Main)) return false;
                return true;
            }
            // Exif, GPS and interop pointers are single values, so an entry with any other count
            // is skipped.
            if (e.count != 1) return true;
            if (e.id == tag::kExifIfd) return Directory(frame, FieldLong(frame, e), TDirectoryRole::Exif);
            if (e.id == tag::kGpsIfd || e.id == tag::kInteropIfd)
                return Directory(frame, FieldLong(frame, e), TDirectoryRole::OtherNote);
            break;
        case TDirectoryRole::NikonNote:
            // Nikon's note points to a preview directory, which is walked for its JPEG run.
            if (e.id == tag::kNikonPreviewIfd && pointerType && e.count == 1)
                return Directory(frame, FieldLong(frame, e), TDirectoryRole::NikonPreview);
            break;
        case TDirectoryRole::OlympusNote:
            // Olympus sub-directories are walked with the same role, so they can lead to further
            // Olympus sub-directories and the preview run.
            if (IsOlympusSubIfd(e.id) && pointerType && e.count == 1)
                return Directory(frame, FieldLong(frame, e), TDirectoryRole::OlympusNote);
            break;
        default:
            break;
    }
    return true;
}

// A MakerNote the walker knows is read as directories, each maker with its
// own header, byte order and base of offsets; any other stays the block of
// bytes its count gives.
bool TTiffRawWalker::MakerNote(const TFrame& frame, const TEntry& e) {
    // Nikon needs 18 bytes: its embedded byte-order mark at 10 and first-directory offset at 14 to
    // 17.
    constexpr size_t kHead = 18;  // the longest maker header the walker reads
    // A shorter note stays the plain block that Entries already reached from its size.
    if (e.size < kHead) return true;
    uint64_t start = 0;
    if (!Absolute(frame, FieldLong(frame, e), start)) return false;
    std::vector<uint8_t> head;
    if (!ReadBytes(start, kHead, head)) return false;
    const TByteView h(head.data(), head.size());
    // Reads an II or MM mark at the offset into big; returns false when the bytes are neither.
    auto orderAt = [&](size_t at, bool& big) {
        if (h.Matches(at, "II", 2)) big = false;
        else if (h.Matches(at, "MM", 2)) big = true;
        else return false;
        return true;
    };
    bool big = frame.bigEndian;
    if (h.Matches(0, "Nikon\0", 6)) {
        // An embedded TIFF header at +10; its offsets count from there.
        uint32_t first = 0;
        // The first directory's offset at 14 is read in the embedded header's order, not the
        // file's.
        if (!orderAt(10, big) || !(big ? h.U32BE(14, first) : h.U32LE(14, first))) return Fail(TCandidateFault::Malformed);
        // Offsets count from the embedded header. For example, a note at 0x800 has base 0x80A, so
        // a first offset of 8 reaches 0x812.
        return Chain(TFrame{big, start + 10}, first, TDirectoryRole::NikonNote);
    }
    if (h.Matches(0, "OLYMPUS\0", 8) || h.Matches(0, "OM SYSTEM\0", 10)) {
        // The order mark sits at 8 after "OLYMPUS\0" and at 12 after the longer header. The
        // directory follows 4 bytes later, at offsets counted from the note's start.
        const size_t mark = h.Matches(0, "OLYMPUS\0", 8) ? 8 : 12;
        if (!orderAt(mark, big)) return Fail(TCandidateFault::Malformed);
        return Directory(TFrame{big, start}, mark + 4, TDirectoryRole::OlympusNote);
    }
    if (h.Matches(0, "AOC\0", 4)) {
        // A missing order mark after "AOC\0" keeps the enclosing order rather than failing.
        if (!orderAt(4, big)) big = frame.bigEndian;
        // Offsets stay relative to the enclosing frame. Subtracting frame.base cancels the base
        // that Directory adds back, so the directory is read at start + 6.
        return Directory(TFrame{big, frame.base}, start + 6 - frame.base, TDirectoryRole::PentaxNote);
    }
    if (h.Matches(0, "SONY DSC \0\0\0", 12) || h.Matches(0, "SONY CAM \0\0\0", 12) ||
        h.Matches(0, "Panasonic\0\0\0", 12))
        return Directory(frame, start + 12 - frame.base, TDirectoryRole::OtherNote);
    // A note with none of these headers is taken as a Canon directory starting at the note's first
    // byte, but only when Make starts with "Canon".
    if (StartsWith(make_, "Canon")) return Directory(frame, start - frame.base, TDirectoryRole::OtherNote);
    // Any other note counts only as the block of bytes Entries already reached.
    return true;
}

}  // namespace

}  // namespace orvella
