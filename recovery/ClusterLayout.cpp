#include "recovery/ClusterLayout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include "base/ByteView.h"
#include "base/SafeOffset.h"
#include "platform/RawDevice.h"

namespace orvella {

namespace {

constexpr uint64_t kMinClusterSize = 512;
constexpr uint64_t kMaxClusterSize = uint64_t{32} << 20;  // exFAT's largest; NTFS and FAT stop below
constexpr size_t kBootSectorBytes = 512;  // every field we read lies in the first 512 bytes, whatever the sector size
// A chain of extended boot records longer than this is taken for a loop that
// escaped the revisit check through ever new offsets.
constexpr size_t kMaxLogicalPartitions = 128;
// The usual GPT array holds 128 entries of 128 bytes (16 KiB); one 64 times
// that is already far beyond any partitioning tool's.
constexpr uint64_t kMaxGptArrayBytes = uint64_t{1} << 20;

bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }
bool IsSectorSize(uint64_t value) { return IsPowerOfTwo(value) && value >= 512 && value <= 4096; }

// count * unit as a byte position, or false when it does not fit.
bool BytePosition(uint64_t count, uint64_t unit, int64_t& position) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(count, unit, &product) || product > uint64_t(std::numeric_limits<int64_t>::max()))
        return false;
    position = static_cast<int64_t>(product);
    return true;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// A stretch of the source that one volume may fill: its partition, already
// cut at the end of the source.
struct TExtent {
    int64_t Start = 0;
    int64_t Length = 0;
};

// A boot sector's figures in bytes from the volume's own start, as read and
// not yet placed in the source.
struct TVolumeFigures {
    TFileSystemKind Kind = TFileSystemKind::Fat12;
    uint64_t ClusterSize = 0;
    uint64_t DataAreaStart = 0;
    uint64_t VolumeBytes = 0;
};

enum class TBootSector { Unknown, Damaged, Read };

// The source through the caller's reader: every read is clipped to the
// source, a failed or short one counts as a fault, and a reader that throws
// delivers nothing.
class TSource {
public:
    TSource(const TSourceReader& read, uint64_t size, TLayoutFaults& faults)
        : read_(read),
          size_(static_cast<int64_t>(std::min<uint64_t>(size, uint64_t(std::numeric_limits<int64_t>::max())))),
          faults_(faults) {}

    int64_t Size() const { return size_; }

    // The n bytes at position, fewer (down to none) where the source ends or a read fails.
    TByteView Read(int64_t position, size_t n, std::vector<uint8_t>& buffer) {
        if (position < 0 || position >= size_) return {};
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size_ - position));
        buffer.assign(want, 0);
        size_t got = 0;
        try {
            got = std::min(read_(static_cast<uint64_t>(position), buffer.data(), want), want);
        } catch (...) {
            got = 0;
        }
        if (got < want) faults_.Include(lfUnreadable);
        return TByteView(buffer.data(), got);
    }

private:
    const TSourceReader& read_;
    int64_t size_;
    TLayoutFaults& faults_;
};

// FAT12/16/32: the BPB. The kind follows the FAT size field (0 in the old
// place means FAT32) and then the cluster count, as the systems that mount
// these volumes decide it.
std::optional<TVolumeFigures> FatFigures(const TByteView& boot) {
    uint16_t bytesPerSector = 0, reservedSectors = 0, rootEntries = 0, totalSectors16 = 0, fatSectors16 = 0;
    uint8_t sectorsPerCluster = 0, fatCount = 0;
    uint32_t totalSectors32 = 0, fatSectors32 = 0;
    if (!boot.U16LE(11, bytesPerSector) || !boot.U8(13, sectorsPerCluster) || !boot.U16LE(14, reservedSectors) ||
        !boot.U8(16, fatCount) || !boot.U16LE(17, rootEntries) || !boot.U16LE(19, totalSectors16) ||
        !boot.U16LE(22, fatSectors16) || !boot.U32LE(32, totalSectors32) || !boot.U32LE(36, fatSectors32))
        return std::nullopt;
    const bool fat32 = fatSectors16 == 0;
    const uint64_t fatSectors = fat32 ? fatSectors32 : fatSectors16;
    const uint64_t totalSectors = totalSectors16 != 0 ? totalSectors16 : totalSectors32;
    if (!IsSectorSize(bytesPerSector) || !IsPowerOfTwo(sectorsPerCluster) || reservedSectors == 0 || fatCount == 0 ||
        fatSectors == 0 || totalSectors == 0 || (fat32 && rootEntries != 0))
        return std::nullopt;
    // 16-bit and 32-bit fields only: none of these sums can overflow 64 bits.
    const uint64_t rootSectors = (uint64_t{rootEntries} * 32 + bytesPerSector - 1) / bytesPerSector;
    const uint64_t firstDataSector = reservedSectors + fatCount * fatSectors + rootSectors;
    if (firstDataSector >= totalSectors) return std::nullopt;
    const uint64_t clusters = (totalSectors - firstDataSector) / sectorsPerCluster;
    if (clusters == 0) return std::nullopt;
    TVolumeFigures figures;
    figures.Kind = fat32 ? TFileSystemKind::Fat32
                         : clusters < 4085 ? TFileSystemKind::Fat12 : TFileSystemKind::Fat16;
    figures.ClusterSize = uint64_t{bytesPerSector} * sectorsPerCluster;
    figures.DataAreaStart = firstDataSector * bytesPerSector;
    figures.VolumeBytes = totalSectors * bytesPerSector;
    return figures;
}

std::optional<TVolumeFigures> ExFatFigures(const TByteView& boot) {
    uint64_t volumeSectors = 0;
    uint32_t heapSector = 0, clusterCount = 0;
    uint8_t sectorShift = 0, clusterShift = 0;
    if (!boot.U64LE(72, volumeSectors) || !boot.U32LE(88, heapSector) || !boot.U32LE(92, clusterCount) ||
        !boot.U8(108, sectorShift) || !boot.U8(109, clusterShift))
        return std::nullopt;
    // Where FAT keeps its BPB, exFAT must keep zeros: old FAT code must not take it for a volume of its own.
    static const uint8_t kZeros[64 - 11] = {};
    if (!boot.Matches(11, kZeros, sizeof kZeros)) return std::nullopt;
    if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift || heapSector == 0 ||
        clusterCount == 0 || volumeSectors == 0 || volumeSectors > (std::numeric_limits<uint64_t>::max() >> sectorShift))
        return std::nullopt;
    TVolumeFigures figures;
    figures.Kind = TFileSystemKind::ExFat;
    figures.ClusterSize = uint64_t{1} << (sectorShift + clusterShift);
    figures.DataAreaStart = uint64_t{heapSector} << sectorShift;
    figures.VolumeBytes = volumeSectors << sectorShift;
    // At most 2^32 clusters of 2^25 bytes after a 2^44 offset: no overflow.
    if (figures.DataAreaStart + clusterCount * figures.ClusterSize > figures.VolumeBytes) return std::nullopt;
    return figures;
}

// NTFS counts sectors per cluster in one byte; above 0x80 the byte is a
// negative power of two, which is how clusters of 128 sectors and more are given.
std::optional<TVolumeFigures> NtfsFigures(const TByteView& boot) {
    uint16_t bytesPerSector = 0;
    uint8_t sectorsPerCluster = 0;
    uint64_t totalSectors = 0, mftCluster = 0;
    if (!boot.U16LE(11, bytesPerSector) || !boot.U8(13, sectorsPerCluster) || !boot.U64LE(40, totalSectors) ||
        !boot.U64LE(48, mftCluster))
        return std::nullopt;
    if (!IsSectorSize(bytesPerSector) || totalSectors == 0) return std::nullopt;
    uint64_t clusterSize = 0;
    if (sectorsPerCluster <= 0x80) {
        if (!IsPowerOfTwo(sectorsPerCluster)) return std::nullopt;
        clusterSize = uint64_t{bytesPerSector} * sectorsPerCluster;
    } else {
        const unsigned shift = 256u - sectorsPerCluster;
        if (shift > 25) return std::nullopt;
        clusterSize = uint64_t{bytesPerSector} << shift;
    }
    TVolumeFigures figures;
    figures.Kind = TFileSystemKind::Ntfs;
    figures.ClusterSize = clusterSize;
    figures.DataAreaStart = 0;
    uint64_t mftStart = 0;
    if (__builtin_mul_overflow(totalSectors, uint64_t{bytesPerSector}, &figures.VolumeBytes) ||
        __builtin_mul_overflow(mftCluster, clusterSize, &mftStart) || mftStart >= figures.VolumeBytes)
        return std::nullopt;
    return figures;
}

bool LooksLikeFat(const TByteView& boot) {
    uint8_t jump = 0, nop = 0, media = 0;
    if (!boot.U8(0, jump) || !boot.U8(2, nop) || !boot.U8(21, media)) return false;
    const bool jumps = (jump == 0xEB && nop == 0x90) || jump == 0xE9;
    return jumps && (media == 0xF0 || media >= 0xF8);
}

// Places a boot sector's figures in the source: the one check of cluster
// size and offsets for every kind of volume.
std::optional<TClusterLayout> Place(const TVolumeFigures& figures, const TExtent& extent, TLayoutFaults& faults) {
    if (!IsPowerOfTwo(figures.ClusterSize) || figures.ClusterSize < kMinClusterSize ||
        figures.ClusterSize > kMaxClusterSize || figures.DataAreaStart >= figures.VolumeBytes)
        return std::nullopt;
    uint64_t volumeBytes = figures.VolumeBytes;
    if (volumeBytes > static_cast<uint64_t>(extent.Length)) {
        faults.Include(lfVolumeCut);
        volumeBytes = static_cast<uint64_t>(extent.Length);
        // Not one cluster left inside what the source holds.
        if (figures.DataAreaStart >= volumeBytes) return std::nullopt;
    }
    int64_t dataArea = 0;
    if (!CheckedAdd(extent.Start, static_cast<int64_t>(figures.DataAreaStart), dataArea)) return std::nullopt;
    TClusterLayout layout;
    layout.VolumeOffset = static_cast<uint64_t>(extent.Start);
    layout.VolumeSize = volumeBytes;
    layout.DataAreaOffset = static_cast<uint64_t>(dataArea);
    layout.ClusterSize = static_cast<uint32_t>(figures.ClusterSize);
    layout.Kind = figures.Kind;
    return layout;
}

struct TMbrEntry {
    uint8_t Status = 0;
    uint8_t Type = 0;
    uint32_t FirstSector = 0;
    uint32_t SectorCount = 0;
};

bool IsExtended(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }
constexpr uint8_t kGptProtective = 0xEE;
constexpr uint8_t kMbrSignature[] = {0x55, 0xAA};

// The four entries of an MBR or extended boot record; false when the sector
// is not one (no 55 AA, or a status byte that is neither 00 nor 80).
bool ReadMbrEntries(const TByteView& sector, std::array<TMbrEntry, 4>& entries) {
    if (!sector.Matches(510, kMbrSignature, 2)) return false;
    for (size_t i = 0; i < 4; ++i) {
        const size_t at = 446 + 16 * i;
        TMbrEntry& e = entries[i];
        if (!sector.U8(at, e.Status) || !sector.U8(at + 4, e.Type) || !sector.U32LE(at + 8, e.FirstSector) ||
            !sector.U32LE(at + 12, e.SectorCount) || (e.Status != 0x00 && e.Status != 0x80))
            return false;
    }
    return true;
}

class TLayoutParser {
public:
    TLayoutParser(TSource& source, uint32_t sectorSize, TClusterLayouts& result)
        : source_(source), sectorSize_(sectorSize), result_(result) {}

    void Run() {
        std::vector<uint8_t> buffer;
        // A volume from the first byte (a card formatted without a table) has
        // its own 55 AA there, and boot code where an MBR has its entries.
        const TBootSector start = ReadVolume(TExtent{0, source_.Size()});
        if (start == TBootSector::Read) return;
        std::array<TMbrEntry, 4> entries;
        const TByteView first = source_.Read(0, kBootSectorBytes, buffer);
        if (!ReadMbrEntries(first, entries)) {
            // Boot code that happens to look like a damaged boot sector is no
            // fault when a table follows it; here nothing does.
            if (start == TBootSector::Damaged) Fault(lfBadBootSector);
            else if (first.Matches(510, kMbrSignature, 2)) Fault(lfBadPartitionTable);
            return;
        }
        // A damaged superfloppy still has 55 AA and, often, zeros where the
        // entries would be: that is no table either.
        if (std::all_of(entries.begin(), entries.end(), [](const TMbrEntry& e) { return e.Type == 0; })) {
            if (start == TBootSector::Damaged) Fault(lfBadBootSector);
            return;
        }
        const bool protective = std::any_of(entries.begin(), entries.end(),
                                            [](const TMbrEntry& e) { return e.Type == kGptProtective; });
        if (protective) {
            if (ReadGpt()) return;
            // A hybrid table, or a GPT that is gone: the MBR's other entries are all there is.
            Fault(lfBadPartitionTable);
        }
        for (const TMbrEntry& e : entries) {
            if (e.Type == 0 || e.Type == kGptProtective) continue;
            if (IsExtended(e.Type))
                ReadExtendedChain(e);
            else
                AddPartition(e.FirstSector, e.SectorCount, sectorSize_);
        }
    }

private:
    void Fault(TLayoutFault fault) { result_.Faults.Include(fault); }

    TBootSector ReadVolume(const TExtent& extent) {
        std::vector<uint8_t> buffer;
        const TByteView boot = source_.Read(extent.Start, kBootSectorBytes, buffer);
        if (!boot.Holds(0, kBootSectorBytes)) return TBootSector::Unknown;
        std::optional<TVolumeFigures> figures;
        if (boot.Matches(3, "EXFAT   ", 8))
            figures = ExFatFigures(boot);
        else if (boot.Matches(3, "NTFS    ", 8))
            figures = NtfsFigures(boot);
        else if (LooksLikeFat(boot))
            figures = FatFigures(boot);
        else
            return TBootSector::Unknown;
        std::optional<TClusterLayout> layout;
        if (figures) layout = Place(*figures, extent, result_.Faults);
        if (!layout) return TBootSector::Damaged;
        result_.Volumes.push_back(*layout);
        return TBootSector::Read;
    }

    // A partition of count units from firstUnit on, as a table gives it.
    void AddPartition(uint64_t firstUnit, uint64_t count, uint64_t unit) {
        int64_t start = 0, length = 0;
        if (firstUnit == 0 || count == 0 || !BytePosition(firstUnit, unit, start) ||
            !BytePosition(count, unit, length)) {
            Fault(lfBadPartitionTable);
            return;
        }
        if (start >= source_.Size()) {
            Fault(lfPartitionOutside);
            return;
        }
        if (!RangeInside(start, length, source_.Size())) {
            Fault(lfPartitionOutside);
            length = source_.Size() - start;
        }
        switch (ReadVolume(TExtent{start, length})) {
            case TBootSector::Read: break;
            case TBootSector::Damaged: Fault(lfBadBootSector); break;
            case TBootSector::Unknown: Fault(lfNoFileSystem); break;
        }
    }

    // Logical partitions: each extended boot record gives one, relative to
    // itself, and the next record, relative to the extended partition.
    void ReadExtendedChain(const TMbrEntry& container) {
        const uint64_t first = container.FirstSector;
        const uint64_t end = first + container.SectorCount;  // 33 bits at most
        std::set<uint64_t> visited;
        std::vector<uint8_t> buffer;
        uint64_t record = first;
        for (;;) {
            if (visited.size() == kMaxLogicalPartitions || !visited.insert(record).second || record < first ||
                record >= end) {
                Fault(lfChainCut);
                return;
            }
            int64_t position = 0;
            std::array<TMbrEntry, 4> entries;
            if (!BytePosition(record, sectorSize_, position) ||
                !ReadMbrEntries(source_.Read(position, kBootSectorBytes, buffer), entries)) {
                Fault(lfChainCut);
                return;
            }
            if (entries[0].Type != 0 && !IsExtended(entries[0].Type))
                AddPartition(record + entries[0].FirstSector, entries[0].SectorCount, sectorSize_);
            if (!IsExtended(entries[1].Type) || entries[1].FirstSector == 0) return;
            record = first + entries[1].FirstSector;
        }
    }

    // The GPT header at LBA 1: in the device's sectors, or else in the other
    // of the two sizes a disk image may have been made with.
    bool ReadGpt() {
        std::vector<uint8_t> buffer;
        for (uint32_t unit : {sectorSize_, 512u, 4096u}) {
            const TByteView header = source_.Read(unit, kBootSectorBytes, buffer);
            if (header.Matches(0, "EFI PART", 8)) return ReadGptEntries(header, unit);
        }
        return false;
    }

    // The header's fields are checked here, all of them, before the entries are read.
    bool ReadGptEntries(const TByteView& header, uint32_t unit) {
        uint32_t headerSize = 0, headerCrc = 0, count = 0, entrySize = 0, arrayCrc = 0;
        uint64_t arrayLba = 0;
        if (!header.U32LE(12, headerSize) || !header.U32LE(16, headerCrc) || !header.U64LE(72, arrayLba) ||
            !header.U32LE(80, count) || !header.U32LE(84, entrySize) || !header.U32LE(88, arrayCrc))
            return false;
        int64_t arrayStart = 0;
        if (headerSize < 92 || headerSize > kBootSectorBytes || !IsPowerOfTwo(entrySize) || entrySize < 128 ||
            entrySize > 4096 || arrayLba < 2 || !BytePosition(arrayLba, unit, arrayStart) ||
            arrayStart >= source_.Size() || !header.Holds(0, headerSize))
            return false;
        std::vector<uint8_t> copy(header.Data(), header.Data() + headerSize);
        std::memset(copy.data() + 16, 0, 4);
        if (Crc32(copy.data(), copy.size()) != headerCrc) Fault(lfChecksum);
        const uint64_t readable = kMaxGptArrayBytes / entrySize;
        const bool cut = count > readable;
        if (cut) {
            // The first entries are the ones tools fill; the rest of an absurd count is noise.
            Fault(lfBadPartitionTable);
            count = static_cast<uint32_t>(readable);
        }
        std::vector<uint8_t> arrayBuffer;
        const size_t arrayBytes = size_t{count} * entrySize;
        const TByteView entries = source_.Read(arrayStart, arrayBytes, arrayBuffer);
        if (!cut && entries.Size() == arrayBytes &&
            Crc32(entries.Data(), arrayBytes) != arrayCrc)
            Fault(lfChecksum);
        static const uint8_t kUnused[16] = {};
        for (size_t at = 0; entries.Holds(at, entrySize); at += entrySize) {
            if (entries.Matches(at, kUnused, sizeof kUnused)) continue;
            uint64_t firstLba = 0, lastLba = 0;
            entries.U64LE(at + 32, firstLba);
            entries.U64LE(at + 40, lastLba);
            if (lastLba < firstLba || lastLba == std::numeric_limits<uint64_t>::max()) {
                Fault(lfBadPartitionTable);
                continue;
            }
            AddPartition(firstLba, lastLba - firstLba + 1, unit);
        }
        return true;
    }

    TSource& source_;
    uint32_t sectorSize_;
    TClusterLayouts& result_;
};

}  // namespace

TClusterLayouts FindClusterLayouts(const TSourceReader& read, uint64_t sourceSize, uint32_t sectorSize) {
    TClusterLayouts result;
    if (!read || sourceSize == 0) return result;
    TSource source(read, sourceSize, result.Faults);
    TLayoutParser(source, IsSectorSize(sectorSize) ? sectorSize : 512, result).Run();
    return result;
}

TClusterLayouts FindClusterLayouts(IRawDevice& device, uint64_t sourceSize) {
    const uint32_t sectorSize = IsSectorSize(device.SectorSize()) ? device.SectorSize() : 512;
    // A disk read directly takes whole sectors only: read the sectors around
    // the bytes asked for and hand over the bytes.
    const TSourceReader read = [&device, sectorSize](uint64_t offset, uint8_t* buffer, size_t length) -> size_t {
        const uint64_t first = offset / sectorSize * sectorSize;
        const uint64_t skip = offset - first;
        const uint64_t span = (skip + length + sectorSize - 1) / sectorSize * sectorSize;
        std::vector<uint8_t> sectors(static_cast<size_t>(span));
        int error = 0;
        const int64_t got = device.ReadAt(first, sectors.data(), sectors.size(), error);
        if (got <= static_cast<int64_t>(skip)) return 0;
        const size_t n = std::min(length, static_cast<size_t>(got - static_cast<int64_t>(skip)));
        std::memcpy(buffer, sectors.data() + skip, n);
        return n;
    };
    return FindClusterLayouts(read, sourceSize, sectorSize);
}

}  // namespace orvella
