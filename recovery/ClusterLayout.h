#pragma once
// Where the clusters of the file systems on a source lie: the partitions
// (MBR with its chain of extended boot records, or GPT), and in each of them
// a FAT12/16/32, exFAT or NTFS boot sector read for its cluster size and the
// start of its data area. Pictures stored in pieces continue at cluster
// boundaries, so putting them back together needs this grid.
//
// Everything comes from untrusted bytes: a damaged table or boot sector gives
// what could be read plus faults, never an exception and never a read outside
// what the source delivered. The parser makes no system calls of its own; it
// reads through the function it is given.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace orvella {

class IRawDevice;

enum class TFileSystemKind : uint8_t { Fat12, Fat16, Fat32, ExFat, Ntfs };

struct TClusterLayout {
    uint64_t VolumeOffset = 0;    // the boot sector's byte offset in the source
    uint64_t VolumeSize = 0;      // as the boot sector gives it, cut at the end of its partition and the source
    uint64_t DataAreaOffset = 0;  // byte offset in the source of cluster 2 (FAT, exFAT) or cluster 0 (NTFS)
    uint32_t ClusterSize = 0;     // bytes, a power of two from 512 to 32 MiB
    TFileSystemKind Kind = TFileSystemKind::Fat12;
    bool operator==(const TClusterLayout&) const = default;
};

enum TLayoutFault : uint16_t {
    lfUnreadable = 1,          // a read failed or came short where a table or boot sector should be
    lfBadPartitionTable = 2,   // a table's own fields are out of bounds (entry size, count, a start after its end)
    lfPartitionOutside = 4,    // a partition reaches past the end of the source: skipped if it starts there, else cut
    lfVolumeCut = 8,           // a volume runs past its partition or the source: its size was cut
    lfChainCut = 16,           // the extended boot records loop, leave their container or go on too long
    lfChecksum = 32,           // a GPT header or entry array does not match its CRC32 (used all the same)
    lfBadBootSector = 64,      // a FAT, exFAT or NTFS boot sector with impossible values: skipped
    lfNoFileSystem = 128,      // a partition without a boot sector we know
};

class TLayoutFaults {
public:
    TLayoutFaults() = default;
    TLayoutFaults(std::initializer_list<TLayoutFault> faults) {
        for (auto f : faults) Include(f);
    }
    void Include(TLayoutFault fault) { bits_ = static_cast<uint16_t>(bits_ | fault); }
    bool Contains(TLayoutFault fault) const { return (bits_ & fault) != 0; }
    bool Empty() const { return bits_ == 0; }
    uint16_t Bits() const { return bits_; }
    bool operator==(const TLayoutFaults&) const = default;

private:
    uint16_t bits_ = 0;
};

struct TClusterLayouts {
    std::vector<TClusterLayout> Volumes;  // in the order of the tables; empty when no file system was found
    TLayoutFaults Faults;
};

// Reads up to length bytes at offset of the source into buffer; answers the
// count delivered (fewer at the end of the source or on a read error).
using TSourceReader = std::function<size_t(uint64_t offset, uint8_t* buffer, size_t length)>;

// The file systems of a source of sourceSize bytes. sectorSize is the unit of
// the partition tables' LBAs (the device's logical sector size; 512 for an
// image file); a GPT is looked for at 512 and at 4096 bytes as well. A
// source with no table is one volume from its first byte.
//
// A GPT whose header or entry array fails its CRC32 is still read when its
// fields are within bounds (lfChecksum): a picture found in a partition a
// torn table still names is worth more than none, and a wrong guess costs
// only tries at the wrong boundaries.
TClusterLayouts FindClusterLayouts(const TSourceReader& read, uint64_t sourceSize, uint32_t sectorSize = 512);

// The same over a device; a failed read counts as one that delivered nothing.
TClusterLayouts FindClusterLayouts(IRawDevice& device, uint64_t sourceSize);

}  // namespace orvella
