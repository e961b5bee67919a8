// The cluster layout over crafted bytes: boot sectors and tables with the
// values that tools never write (cluster sizes of 0 and 2^31, partitions past
// the end, loops, absurd counts), each row with the volumes and faults it must give.

#include "recovery/ClusterLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "ClusterLayoutImages.h"
#include "support/MemoryDevice.h"

namespace orvella {
namespace {

using test::TImage;
using K = TFileSystemKind;

// Returns a reader that holds the image by reference, so the image must outlive every call. A read
// at or past the end gives 0 bytes, and one that overlaps the end is shortened: asking 512 bytes
// at offset size-100 copies and returns 100.
TSourceReader ReaderOver(const TImage& image) {
    return [&image](uint64_t offset, uint8_t* buffer, size_t length) -> size_t {
        if (offset >= image.size()) return 0;
        const size_t n = std::min<size_t>(length, image.size() - offset);
        std::memcpy(buffer, image.data() + offset, n);
        return n;
    };
}

}  // namespace

// Names the fields when a comparison fails.
void PrintTo(const TClusterLayout& v, std::ostream* os) {
    *os << "{offset " << v.VolumeOffset << ", size " << v.VolumeSize << ", data " << v.DataAreaOffset << ", cluster "
        << v.ClusterSize << ", kind " << static_cast<int>(v.Kind) << "}";
}

namespace {

// The image's own length is passed as the source size, so a row that shortens the image with Sized
// makes the volumes its boot sectors claim run past the source.
TClusterLayouts Layouts(const TImage& image) { return FindClusterLayouts(ReaderOver(image), image.size()); }

// The crafted defaults of ClusterLayoutImages.h, placed at a byte offset.
TClusterLayout Fat12At(uint64_t at) { return {at, 400 * 512, at + 37 * 512, 2048, K::Fat12}; }
// Unlike the FAT row, whose data area lies 37 sectors in, an NTFS layout gives the volume's own
// start as its data area offset.
TClusterLayout NtfsAt(uint64_t at) { return {at, 1024 * 512, at, 4096, K::Ntfs}; }

// Takes the image by value and grows or cuts it to size bytes. This is how a row makes the source
// shorter or longer than the volume its boot sector claims.
TImage Sized(TImage image, size_t size) {
    image.resize(size);
    return image;
}

// One row of the table. Make builds the image afresh each time the row runs, Volumes lists the
// layouts expected in the order found, and Faults is the set expected alongside them.
struct TCase {
    std::string Name;
    std::function<TImage()> Make;
    std::vector<TClusterLayout> Volumes;
    TLayoutFaults Faults;
};

// Gives gtest the row's name, not its bytes, in failure messages.
void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

class ClusterLayoutCrafted : public ::testing::TestWithParam<TCase> {};

// Faults are compared through Bits() so that a mismatch prints as two raw masks.
TEST_P(ClusterLayoutCrafted, GivesTheVolumesAndFaults) {
    const TCase& c = GetParam();
    const TClusterLayouts found = Layouts(c.Make());
    EXPECT_EQ(found.Volumes, c.Volumes);
    EXPECT_EQ(found.Faults.Bits(), c.Faults.Bits());
}

// The default size of 400 sectors is the volume size Fat12At expects, so a default BPB gives a
// volume that exactly fills the image.
TImage FatWith(const test::TFatBpb& bpb, size_t size = 400 * 512) {
    TImage image;
    test::PutFat(image, 0, bpb);
    return Sized(image, size);
}

// Starts from the default BPB and lets the lambda change fields, so each row states only how it
// differs from the plain FAT12 volume.
test::TFatBpb Bpb(std::function<void(test::TFatBpb&)> change) {
    test::TFatBpb bpb;
    change(bpb);
    return bpb;
}

// Writes an NTFS boot sector from a sector size, the raw sectors-per-cluster byte and a total
// sector count, then sizes the image to size bytes.
TImage NtfsWith(uint16_t bytesPerSector, uint8_t sectorsPerCluster, uint64_t totalSectors, size_t size) {
    TImage image;
    test::PutNtfs(image, 0, {bytesPerSector, sectorsPerCluster, totalSectors, 2});
    return Sized(image, size);
}

// The default of 512 sectors is the volume size the plain "exfat" row expects.
TImage ExFatWith(const test::TExFatBoot& boot, size_t size = 512 * 512) {
    TImage image;
    test::PutExFat(image, 0, boot);
    return Sized(image, size);
}

// An MBR with a FAT12 volume at LBA 64 and an NTFS one at LBA 512, the
// second entry as given.
TImage MbrFatAnd(uint8_t type, uint32_t first, uint32_t count, size_t size = 1536 * 512) {
    // The first entry's 400 sectors match the default FAT12 volume. The default image of 1536
    // sectors ends just where an NTFS volume at 512 of 1024 sectors does. With a size of 1000
    // sectors, that NTFS volume keeps only 1000-512 = 488 sectors.
    TImage image;
    test::PutMbrEntry(image, 0, 0, 0x06, 64, 400);
    test::PutMbrEntry(image, 0, 1, type, first, count);
    test::PutFat(image, 64 * 512, {});
    test::PutNtfs(image, 512 * 512, {});
    return Sized(image, size);
}

// An extended partition at LBA 64: a FAT12 logical at 72, the next record
// at 564 (relative 500) with an NTFS logical at 572; that record's link is given.
TImage Chain(uint8_t linkType, uint32_t link) {
    // The logical entries are relative to their own record, and the link to the extended
    // partition's start at 64. The FAT at 8 in record 64 lands at 72, the link of 500 gives record
    // 564, and its NTFS at 8 lands at 572. A link of 500 points back to 564 itself, 5000 leads
    // past the 2000-sector container, and 1900 reaches sector 1964, which holds no record. With a
    // linkType of 0 no second entry is written.
    TImage image;
    test::PutMbrEntry(image, 0, 0, 0x05, 64, 2000);
    test::PutMbrEntry(image, 64 * 512, 0, 0x06, 8, 400);
    test::PutMbrEntry(image, 64 * 512, 1, 0x05, 500, 1100);
    test::PutFat(image, 72 * 512, {});
    test::PutMbrEntry(image, 564 * 512, 0, 0x07, 8, 1024);
    if (linkType != 0) test::PutMbrEntry(image, 564 * 512, 1, linkType, link, 8);
    test::PutNtfs(image, 572 * 512, {});
    return Sized(image, 2064 * 512);
}

TImage GptFatNtfs(uint32_t count = 128, uint32_t entrySize = 128,
                  std::vector<test::TGptPartition> extra = {}) {
    TImage image;
    std::vector<test::TGptPartition> parts = {{64, 463}, {512, 1535}};
    parts.insert(parts.end(), extra.begin(), extra.end());
    test::PutGpt(image, 512, parts, count, entrySize);
    test::PutFat(image, 64 * 512, {});
    test::PutNtfs(image, 512 * 512, {});
    return Sized(image, 1536 * 512);
}

// Each row gives a name, an image builder, the volumes expected in order and the faults expected.
// For NTFS, a sectors-per-cluster byte above 0x80 is read as a negative power of two. 0xF8 is -8,
// giving 2^8 sectors of 512 bytes = 131072, and 0xED is -19, giving 2^19 sectors of 4096 bytes =
// 2^31. For exFAT, a sector shift of 12 plus a cluster shift of 19 also gives 2^31. A volume
// length far past the 512-sector source is cut to the source, with its data at 16 sectors of 4096.
const TCase kCases[] = {
    // One volume from the first byte.
    {"fat12", [] { return FatWith({}); }, {Fat12At(0)}, {}},
    {"fat16_by_cluster_count",
     [] { return FatWith(Bpb([](auto& b) { b.SectorsPerCluster = 1, b.TotalSectors16 = 8000, b.FatSectors16 = 32; }), 8000 * 512); },
     {{0, 8000 * 512, (1 + 64 + 32) * 512, 512, K::Fat16}}, {}},
    {"fat32_by_fat_size_field",
     [] { return FatWith(Bpb([](auto& b) { b.RootEntries = 0, b.TotalSectors16 = 0, b.FatSectors16 = 0, b.TotalSectors32 = 600, b.FatSectors32 = 3, b.ReservedSectors = 32; }), 600 * 512); },
     {{0, 600 * 512, (32 + 6) * 512, 2048, K::Fat32}}, {}},
    {"fat_bigger_than_the_source", [] { return FatWith({}, 100 * 512); }, {{0, 100 * 512, 37 * 512, 2048, K::Fat12}},
     {lfVolumeCut}},
    {"fat_data_area_past_the_source", [] { return FatWith({}, 30 * 512); }, {}, {lfVolumeCut, lfBadBootSector}},
    {"fat_cluster_size_0", [] { return FatWith(Bpb([](auto& b) { b.SectorsPerCluster = 0; })); }, {},
     {lfBadBootSector}},
    {"fat_sectors_per_cluster_3", [] { return FatWith(Bpb([](auto& b) { b.SectorsPerCluster = 3; })); }, {},
     {lfBadBootSector}},
    {"fat_sector_size_768", [] { return FatWith(Bpb([](auto& b) { b.BytesPerSector = 768; })); }, {},
     {lfBadBootSector}},
    {"fat_sector_size_8192", [] { return FatWith(Bpb([](auto& b) { b.BytesPerSector = 8192; })); }, {},
     {lfBadBootSector}},
    {"fat_no_fats", [] { return FatWith(Bpb([](auto& b) { b.FatCount = 0; })); }, {}, {lfBadBootSector}},
    {"fat_tables_fill_the_volume", [] { return FatWith(Bpb([](auto& b) { b.FatSectors16 = 200; })); }, {},
     {lfBadBootSector}},
    {"fat32_with_root_entries",
     [] { return FatWith(Bpb([](auto& b) { b.TotalSectors16 = 0, b.FatSectors16 = 0, b.TotalSectors32 = 600, b.FatSectors32 = 3; }), 600 * 512); },
     {}, {lfBadBootSector}},
    {"exfat", [] { return ExFatWith({}); }, {{0, 512 * 512, 64 * 512, 2048, K::ExFat}}, {}},
    {"exfat_cluster_size_2^31", [] { return ExFatWith({512, 64, 1, 12, 19}); }, {}, {lfBadBootSector}},
    {"exfat_sector_shift_8", [] { return ExFatWith({512, 64, 1, 8, 2}); }, {}, {lfBadBootSector}},
    {"exfat_clusters_past_the_volume", [] { return ExFatWith({512, 64, 1000, 9, 2}); }, {}, {lfBadBootSector}},
    {"exfat_huge_volume_length", [] { return ExFatWith({~uint64_t{0} >> 14, 16, 100, 12, 0}); },
     {{0, 512 * 512, 16 * 4096, 4096, K::ExFat}}, {lfVolumeCut}},
    {"ntfs", [] { return NtfsWith(512, 8, 1024, 1024 * 512); }, {NtfsAt(0)}, {}},
    {"ntfs_128k_clusters_as_negative_shift", [] { return NtfsWith(512, 0xF8, 4096, 4096 * 512); },
     {{0, 4096 * 512, 0, 131072, K::Ntfs}}, {}},
    {"ntfs_cluster_size_2^31", [] { return NtfsWith(4096, 0xED, 1 << 24, 4096); }, {}, {lfBadBootSector}},
    {"ntfs_cluster_size_0", [] { return NtfsWith(512, 0, 1024, 4096); }, {}, {lfBadBootSector}},
    {"ntfs_shift_past_any_size", [] { return NtfsWith(512, 0x81, 1024, 4096); }, {}, {lfBadBootSector}},
    {"ntfs_volume_size_overflows", [] { return NtfsWith(4096, 8, ~uint64_t{0} >> 4, 4096); }, {},
     {lfBadBootSector}},
    {"source_of_100_bytes", [] { return Sized(FatWith({}), 100); }, {}, {}},
    {"zeros", [] { return TImage(64 * 1024); }, {}, {}},

    // MBR
    {"mbr_two_primaries", [] { return MbrFatAnd(0x07, 512, 1024); }, {Fat12At(64 * 512), NtfsAt(512 * 512)}, {}},
    {"mbr_partition_past_the_end", [] { return MbrFatAnd(0x07, 100000, 100); }, {Fat12At(64 * 512)},
     {lfPartitionOutside}},
    {"mbr_partition_running_past_the_end", [] { return MbrFatAnd(0x07, 512, 1024, 1000 * 512); },
     {Fat12At(64 * 512), {512 * 512, 488 * 512, 512 * 512, 4096, K::Ntfs}}, {lfPartitionOutside, lfVolumeCut}},
    {"mbr_partition_at_lba_0", [] { return MbrFatAnd(0x07, 0, 1024); }, {Fat12At(64 * 512)},
     {lfBadPartitionTable}},
    {"mbr_partition_without_a_file_system", [] { return MbrFatAnd(0x83, 1200, 100); }, {Fat12At(64 * 512)},
     {lfNoFileSystem}},
    {"mbr_status_byte_not_00_or_80",
     [] {
         // Byte 446 is the first entry's status byte in the MBR's table. Once it holds 0x12, the
         // whole table is refused, so even the intact FAT entry yields no volume.
         TImage image = MbrFatAnd(0x07, 512, 1024);
         image[446] = 0x12;
         return image;
     },
     {}, {lfBadPartitionTable}},
    {"ebr_chain", [] { return Chain(0, 0); }, {Fat12At(72 * 512), NtfsAt(572 * 512)}, {}},
    {"ebr_chain_that_loops", [] { return Chain(0x05, 500); }, {Fat12At(72 * 512), NtfsAt(572 * 512)},
     {lfChainCut}},
    {"ebr_link_of_0_ends_the_chain", [] { return Chain(0x0F, 0); }, {Fat12At(72 * 512), NtfsAt(572 * 512)}, {}},
    {"ebr_chain_leaving_its_container", [] { return Chain(0x05, 5000); }, {Fat12At(72 * 512), NtfsAt(572 * 512)},
     {lfChainCut}},
    {"ebr_chain_to_a_record_without_signature", [] { return Chain(0x05, 1900); },
     {Fat12At(72 * 512), NtfsAt(572 * 512)}, {lfChainCut}},

    // GPT
    {"gpt_two_partitions", [] { return GptFatNtfs(); }, {Fat12At(64 * 512), NtfsAt(512 * 512)}, {}},
    {"gpt_header_checksum_wrong",
     [] {
         // The GPT header sits at byte 512, one 512-byte sector in. Changing a field the parser
         // ignores leaves only the checksum to differ, and both volumes are still found.
         TImage image = GptFatNtfs();
         image[512 + 40] ^= 1;  // the first usable LBA, a field the parser does not use
         return image;
     },
     {Fat12At(64 * 512), NtfsAt(512 * 512)}, {lfChecksum}},
    {"gpt_entries_checksum_wrong",
     [] {
         // The entry array starts at byte 1024, so only the entries' checksum changes while every
         // start and end stays valid.
         TImage image = GptFatNtfs();
         image[1024 + 56] ^= 1;  // the first entry's name
         return image;
     },
     {Fat12At(64 * 512), NtfsAt(512 * 512)}, {lfChecksum}},
    {"gpt_absurd_entry_count", [] { return GptFatNtfs(0xFFFFFFFF); }, {Fat12At(64 * 512), NtfsAt(512 * 512)},
     {lfBadPartitionTable}},
    {"gpt_entry_size_0", [] { return GptFatNtfs(128, 0); }, {}, {lfBadPartitionTable}},
    {"gpt_entry_size_not_a_power_of_two", [] { return GptFatNtfs(128, 200); }, {}, {lfBadPartitionTable}},
    {"gpt_partition_lba_overflows", [] { return GptFatNtfs(128, 128, {{uint64_t{1} << 62, (uint64_t{1} << 62) + 9}}); },
     {Fat12At(64 * 512), NtfsAt(512 * 512)}, {lfBadPartitionTable}},
    {"gpt_partition_ending_before_it_starts", [] { return GptFatNtfs(128, 128, {{900, 800}}); },
     {Fat12At(64 * 512), NtfsAt(512 * 512)}, {lfBadPartitionTable}},
    {"gpt_whole_disk_partition", [] { return GptFatNtfs(128, 128, {{1, ~uint64_t{0}}}); },
     {Fat12At(64 * 512), NtfsAt(512 * 512)}, {lfBadPartitionTable}},
    {"gpt_of_4096_byte_sectors",
     [] {
         // With 4096-byte sectors, LBAs 16..65 span 50 sectors = 204800 bytes, the same as the 400
         // sectors of 512 bytes that Fat12At expects. The image ends right after it.
         TImage image;
         test::PutGpt(image, 4096, {{16, 65}});
         test::PutFat(image, 16 * 4096, {});
         return Sized(image, 66 * 4096);
     },
     {Fat12At(16 * 4096)}, {}},
    {"protective_mbr_without_gpt",
     [] {
         // A single protective entry from LBA 1 with no GPT header behind it is reported as a bad
         // table and yields no volume.
         TImage image;
         test::PutMbrEntry(image, 0, 0, 0xEE, 1, 0xFFFFFFFF);
         return Sized(image, 64 * 1024);
     },
     {}, {lfBadPartitionTable}},
};

// gtest allows only letters, digits and underscores in test names, so characters such as '^' in
// "exfat_cluster_size_2^31" become '_'.
INSTANTIATE_TEST_SUITE_P(Cases, ClusterLayoutCrafted, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(ClusterLayout, AReaderThatThrowsGivesAFaultNotAnException) {
    // An exception thrown by the reader must come back as lfUnreadable and not escape
    // FindClusterLayouts.
    const TSourceReader throwing = [](uint64_t, uint8_t*, size_t) -> size_t { throw std::runtime_error("gone"); };
    TClusterLayouts found;
    ASSERT_NO_THROW(found = FindClusterLayouts(throwing, 1 << 20));
    EXPECT_TRUE(found.Volumes.empty());
    EXPECT_TRUE(found.Faults.Contains(lfUnreadable));
}

TEST(ClusterLayout, AFailingReadKeepsWhatWasReadBeforeIt) {
    const TImage image = MbrFatAnd(0x07, 512, 1024);
    // This reader copies length bytes without clamping. Every read it serves starts below 512*512
    // in an image of 1536 sectors, so each one fits. From the NTFS volume's first byte on, every
    // read gives 0 bytes, so the NTFS entry yields lfUnreadable and lfNoFileSystem while the FAT
    // volume stays.
    const TSourceReader read = [&image](uint64_t offset, uint8_t* buffer, size_t length) -> size_t {
        if (offset >= 512 * 512) return 0;  // the NTFS volume's sectors are unreadable
        std::memcpy(buffer, image.data() + offset, length);
        return length;
    };
    const TClusterLayouts found = FindClusterLayouts(read, image.size());
    EXPECT_EQ(found.Volumes, std::vector<TClusterLayout>{Fat12At(64 * 512)});
    EXPECT_EQ(found.Faults, (TLayoutFaults{lfUnreadable, lfNoFileSystem}));
}

TEST(ClusterLayout, ADeviceCountsTableSectorsInItsOwnSectorSize) {
    TImage image;
    // The device below has 4096-byte sectors, so LBA 8 means byte 32768, not 4096. The FAT volume
    // found must start there.
    test::PutMbrEntry(image, 0, 0, 0x06, 8, 100);  // 4096-byte sectors: the volume at byte 32768
    test::PutFat(image, 8 * 4096, {});
    test::TMemoryDevice device(Sized(image, 108 * 4096), 4096);
    const TClusterLayouts found = FindClusterLayouts(device, device.Size());
    EXPECT_EQ(found.Volumes, std::vector<TClusterLayout>{Fat12At(8 * 4096)});
    EXPECT_TRUE(found.Faults.Empty());

    // Sector 8 holds the FAT boot sector, so losing it loses the only volume.
    device.BadSectors = {8};
    const TClusterLayouts damaged = FindClusterLayouts(device, device.Size());
    EXPECT_TRUE(damaged.Volumes.empty());
    EXPECT_EQ(damaged.Faults, (TLayoutFaults{lfUnreadable, lfNoFileSystem}));
}

TEST(ClusterLayout, NoReaderOrAnEmptySourceGivesNothing) {
    const TImage image = FatWith({});
    // A default-constructed reader gives no volumes. A source of size 0 gives no volumes and also
    // no faults.
    EXPECT_TRUE(FindClusterLayouts(TSourceReader{}, image.size()).Volumes.empty());
    const TClusterLayouts empty = FindClusterLayouts(ReaderOver(image), 0);
    EXPECT_TRUE(empty.Volumes.empty());
    EXPECT_TRUE(empty.Faults.Empty());
}

}  // namespace
}  // namespace orvella
