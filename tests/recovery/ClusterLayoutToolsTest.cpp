// The cluster layout of images the formatting and partitioning tools make at
// test time, held against what those tools' own readers (fsck.fat,
// dump.exfat, ntfsinfo, sfdisk) say about the same image.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/RawDevice.h"
#include "recovery/ClusterLayout.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"

namespace orvella {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;
using K = TFileSystemKind;

// The tools are run from these fixed paths, so they must be installed exactly there for these
// tests to run.
const char* const kMkfsFat = "/usr/sbin/mkfs.fat";
const char* const kFsckFat = "/usr/sbin/fsck.fat";
const char* const kMkfsExFat = "/usr/sbin/mkfs.exfat";
const char* const kDumpExFat = "/usr/sbin/dump.exfat";
const char* const kMkfsNtfs = "/usr/sbin/mkfs.ntfs";
const char* const kNtfsInfo = "/usr/bin/ntfsinfo";
const char* const kSfdisk = "/usr/sbin/sfdisk";

constexpr uint64_t kMiB = 1 << 20;

// A test's folder, gone at its end: the images are sparse, but large on paper.
struct TScratch {
    // The folder is removed through the error_code overload, so a failed removal cannot throw from
    // the destructor.
    explicit TScratch(const std::string& name) : Folder(test::FreshTestFolder("cluster_layout_" + name)) {}
    ~TScratch() {
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
    const fs::path Folder;
};

// Creates an empty file and extends it with resize_file, so the image reaches its size without any
// data being written.
void MakeSparse(const fs::path& path, uint64_t size) {
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, size);
}

// The first number after pattern in text, or -1.
int64_t Number(const std::string& text, const std::string& pattern) {
    std::smatch match;
    // The pattern is a regex followed by optional spaces and digits, so callers must escape regex
    // characters themselves, as the exFAT call does with its parentheses.
    if (!std::regex_search(text, match, std::regex(pattern + R"(\s*(\d+))"))) return -1;
    return std::stoll(match[1]);
}

// What the tools' own readers say of a volume: cluster size and where the
// data area starts, in bytes from the volume's start.
struct TToolFigures {
    int64_t ClusterSize = -1;
    int64_t DataArea = -1;
};

// Returns -1 in any field whose line the tool's output lacks, which then fails the equality checks
// against real sizes and offsets.
TToolFigures AskTheTools(K kind, const fs::path& volume) {
    TToolFigures figures;
    if (kind == K::ExFat) {
        const std::string out = RunProgram({kDumpExFat, volume.string()}).Stdout;
        figures.ClusterSize = Number(out, R"(Cluster size:)");
        // dump.exfat gives the heap offset in sectors and the sector size as a power of two.
        // Shifting by that power gives bytes: 2048 sectors with 9 bits is 2048 << 9 = 1048576.
        figures.DataArea = Number(out, R"(Cluster Heap Offset \(sector offset\):)") << Number(out, "Sector Size Bits:");
    } else if (kind == K::Ntfs) {
        figures.ClusterSize = Number(RunProgram({kNtfsInfo, "-m", volume.string()}).Stdout, "Cluster Size:");
        figures.DataArea = 0;  // NTFS numbers its clusters from the boot sector on
    } else {
        // -n runs fsck.fat without changing the image. The cluster size comes before its label ("N
        // bytes per cluster"), so it needs its own regex instead of Number.
        const std::string out = RunProgram({kFsckFat, "-v", "-n", volume.string()}).Stdout;
        std::smatch match;
        if (std::regex_search(out, match, std::regex(R"((\d+) bytes per cluster)")))
            figures.ClusterSize = std::stoll(match[1]);
        figures.DataArea = Number(out, "Data area starts at byte");
    }
    return figures;
}

// Formats volume (sized already) as kind with the tool's options.
void Format(K kind, const fs::path& volume, const std::vector<std::string>& options) {
    std::vector<std::string> argv;
    if (kind == K::ExFat)
        argv = {kMkfsExFat};
    else if (kind == K::Ntfs)
        argv = {kMkfsNtfs, "-F", "-q", "-f"};  // -F: a file, not a device; -f: no zeroing
    else
        argv = {kMkfsFat, "-F", kind == K::Fat12 ? "12" : kind == K::Fat16 ? "16" : "32"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(volume.string());
    const test::TProgramResult result = RunProgram(argv);
    // An ASSERT here only returns from Format, so every caller checks HasFatalFailure before going
    // on.
    ASSERT_EQ(result.ExitStatus, 0) << argv[0] << ": " << result.Stderr;
}

TClusterLayouts LayoutsOf(const fs::path& image) {
    int error = 0;
    // If the image cannot be opened, the failure is recorded and empty layouts are returned, so
    // the caller's checks on the volume count fail as well.
    const std::unique_ptr<IRawDevice> device = OpenRawDevice(image.string(), 512, error);
    EXPECT_NE(device, nullptr) << error;
    if (!device) return {};
    uint64_t size = 0;
    EXPECT_TRUE(device->QueryCurrentSize(size, error));
    return FindClusterLayouts(*device, size);
}

struct TVolumeCase {
    std::string Name;
    K Kind;
    uint64_t Size;
    std::vector<std::string> Options;
    // The test first asserts that the tool really made this size, so a tool that ignores an option
    // is not mistaken for a wrong layout.
    uint32_t ClusterSize;  // what the options ask for
};

void PrintTo(const TVolumeCase& c, std::ostream* os) { *os << c.Name; }

class ClusterLayoutOfTools : public ::testing::TestWithParam<TVolumeCase> {};

TEST_P(ClusterLayoutOfTools, MatchesWhatTheToolsMade) {
    const TVolumeCase& c = GetParam();
    const TScratch scratch(c.Name);
    const fs::path volume = scratch.Folder / "volume.img";
    MakeSparse(volume, c.Size);
    Format(c.Kind, volume, c.Options);
    if (HasFatalFailure()) return;
    const TToolFigures tools = AskTheTools(c.Kind, volume);
    // Checked before the layout search runs, so a failure here concerns the tool, not the code
    // under test.
    ASSERT_EQ(tools.ClusterSize, c.ClusterSize) << "the tool did not make the cluster size asked for";

    const TClusterLayouts found = LayoutsOf(volume);
    EXPECT_TRUE(found.Faults.Empty()) << found.Faults.Bits();
    ASSERT_EQ(found.Volumes.size(), 1u);
    const TClusterLayout& v = found.Volumes[0];
    EXPECT_EQ(v.Kind, c.Kind);
    EXPECT_EQ(v.VolumeOffset, 0u);
    EXPECT_EQ(v.ClusterSize, c.ClusterSize);
    // Compared as signed, so a -1 left by unparsed tool output cannot match.
    EXPECT_EQ(static_cast<int64_t>(v.DataAreaOffset), tools.DataArea);
    // NTFS leaves the last sector, a copy of its boot sector, out of its size.
    EXPECT_LE(v.VolumeSize, c.Size);
    // With a 4096-byte sector, as in ntfs_4k_sectors, the volume can be up to a full 4096 bytes
    // short of the file.
    EXPECT_GE(v.VolumeSize + 4096, c.Size);
}

// For FAT, -s sectors per cluster times -S sector size gives the cluster size: 2*512 = 1024,
// 4*1024 = 4096, 64*512 = 32768. exFAT and NTFS take -c directly. Each name is letters, digits and
// underscores already, so it is used as it stands.
INSTANTIATE_TEST_SUITE_P(
    Tools, ClusterLayoutOfTools,
    ::testing::Values(TVolumeCase{"fat12_1k", K::Fat12, 4 * kMiB, {"-s", "2", "-S", "512"}, 1024},
                      TVolumeCase{"fat12_4k_sectors", K::Fat12, 8 * kMiB, {"-s", "1", "-S", "4096"}, 4096},
                      TVolumeCase{"fat16_4k", K::Fat16, 32 * kMiB, {"-s", "4", "-S", "1024"}, 4096},
                      TVolumeCase{"fat16_32k", K::Fat16, 256 * kMiB, {"-s", "64", "-S", "512"}, 32768},
                      TVolumeCase{"fat32_512", K::Fat32, 64 * kMiB, {"-s", "1", "-S", "512"}, 512},
                      TVolumeCase{"fat32_4k_sectors", K::Fat32, 300 * kMiB, {"-s", "1", "-S", "4096"}, 4096},
                      TVolumeCase{"exfat_4k", K::ExFat, 32 * kMiB, {"-c", "4K"}, 4096},
                      TVolumeCase{"exfat_128k", K::ExFat, 16 * kMiB, {"-c", "128K"}, 131072},
                      TVolumeCase{"ntfs_4k", K::Ntfs, 16 * kMiB, {"-c", "4096"}, 4096},
                      TVolumeCase{"ntfs_128k", K::Ntfs, 64 * kMiB, {"-c", "131072"}, 131072},
                      TVolumeCase{"ntfs_4k_sectors", K::Ntfs, 16 * kMiB, {"-s", "4096", "-c", "8192"}, 8192}),
    [](const auto& info) { return info.param.Name; });

// Copies a volume image into a disk image at a byte offset, leaving the
// zero blocks unwritten so that both stay sparse.
void CopyInto(const fs::path& disk, uint64_t offset, const fs::path& volume) {
    std::ifstream in(volume, std::ios::binary);
    // The disk is opened for both input and output so that its existing bytes are kept, not
    // truncated.
    std::fstream out(disk, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<char> block(64 * 1024);
    // The last block is short, so read fails on it, but gcount() is still above 0 and the block is
    // still copied. at then steps by a whole block, which only matters after the final one.
    for (uint64_t at = 0; in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0;
         at += block.size()) {
        const auto n = static_cast<size_t>(in.gcount());
        // Skipping zero blocks works because the disk was made fresh and sparse, so the skipped
        // range already reads as zeros.
        if (std::all_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), [](char b) { return b == 0; }))
            continue;
        out.seekp(static_cast<std::streamoff>(offset + at));
        out.write(block.data(), static_cast<std::streamsize>(n));
    }
    // The stream's state holds through all the writes, so one check after the loop catches any
    // failed seek or write.
    ASSERT_TRUE(out.good());
}

struct TPartitionVolume {
    K Kind;
    std::vector<std::string> Options;
    uint32_t ClusterSize;
};

// The partitions sfdisk made (start and size in sectors), the extended container left out.
std::vector<std::pair<uint64_t, uint64_t>> PartitionsOf(const fs::path& disk) {
    // Partitions come in dump order, which the caller pairs with its volume list by index. For GPT
    // the type is a GUID, and \w+ stops at its first hyphen, so it never equals "5".
    const std::string dump = RunProgram({kSfdisk, "-d", disk.string()}).Stdout;
    std::vector<std::pair<uint64_t, uint64_t>> parts;
    const std::regex line(R"(start=\s*(\d+), size=\s*(\d+), type=(\w+))");
    for (std::sregex_iterator it(dump.begin(), dump.end(), line), end; it != end; ++it)
        if ((*it)[3] != "5") parts.emplace_back(std::stoull((*it)[1]), std::stoull((*it)[2]));
    return parts;
}

void CheckPartitionedDisk(const std::string& name, uint64_t diskSize, const std::string& script,
                          const std::vector<TPartitionVolume>& volumes) {
    const TScratch scratch(name);
    const fs::path& dir = scratch.Folder;
    const fs::path disk = dir / "disk.img";
    MakeSparse(disk, diskSize);
    // The script runs through printf in single quotes, so each "\\n" in the C++ string reaches
    // printf as \n and becomes a newline for sfdisk.
    const test::TProgramResult partitioned = RunProgram({"/bin/sh", "-c", "printf '" + script + "' | " +
                                                         kSfdisk + " -q " + disk.string()});
    ASSERT_EQ(partitioned.ExitStatus, 0) << partitioned.Stderr;
    const auto parts = PartitionsOf(disk);
    // The extended container is already dropped, so the count matches only the volumes that will
    // be formatted.
    ASSERT_EQ(parts.size(), volumes.size());

    std::vector<TClusterLayout> expected;
    for (size_t i = 0; i < parts.size(); ++i) {
        const fs::path volume = dir / ("part" + std::to_string(i) + ".img");
        // Each partition is formatted as its own file of exactly its sector count times 512 bytes,
        // then copied into the disk at its start.
        MakeSparse(volume, parts[i].second * 512);
        Format(volumes[i].Kind, volume, volumes[i].Options);
        if (::testing::Test::HasFatalFailure()) return;
        const TToolFigures tools = AskTheTools(volumes[i].Kind, volume);
        ASSERT_EQ(tools.ClusterSize, volumes[i].ClusterSize);
        CopyInto(disk, parts[i].first * 512, volume);
        if (::testing::Test::HasFatalFailure()) return;
        const uint64_t offset = parts[i].first * 512;
        // VolumeSize is left 0 here and taken from the found layout at the check, since only its
        // bounds are tested against the partition size.
        expected.push_back({offset, 0, offset + static_cast<uint64_t>(tools.DataArea), volumes[i].ClusterSize,
                            volumes[i].Kind});
    }
    const TClusterLayouts found = LayoutsOf(disk);
    EXPECT_TRUE(found.Faults.Empty()) << found.Faults.Bits();
    ASSERT_EQ(found.Volumes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        expected[i].VolumeSize = found.Volumes[i].VolumeSize;
        EXPECT_EQ(found.Volumes[i], expected[i]);
        EXPECT_LE(found.Volumes[i].VolumeSize, parts[i].second * 512);
        EXPECT_GE(found.Volumes[i].VolumeSize + 4096, parts[i].second * 512);
    }
}

// The FAT16 partition takes 65536 sectors (32 MiB) from 2048. The extended container starts at
// 2048+65536 = 67584 and, with no size given, runs to the disk's end. The logical volume of 32768
// sectors is given no start, so sfdisk chooses it and PartitionsOf reads it back.
TEST(ClusterLayoutOfPartitionedTools, MbrWithALogicalPartition) {
    // A primary FAT16 and, in an extended partition, a logical exFAT volume.
    CheckPartitionedDisk("mbr", 64 * kMiB,
                         "label: dos\\nstart=2048, size=65536, type=6\\nstart=67584, type=5\\nsize=32768, type=7\\n",
                         {{K::Fat16, {"-s", "4", "-S", "512"}, 2048}, {K::ExFat, {"-c", "32K"}, 32768}});
}

TEST(ClusterLayoutOfPartitionedTools, Gpt) {
    // The first partition takes 131072 sectors (64 MiB) from 2048. The second, 32768 sectors (16
    // MiB), is given no start and is placed by sfdisk.
    CheckPartitionedDisk("gpt", 100 * kMiB,
                         "label: gpt\\nstart=2048, size=131072, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\\n"
                         "size=32768, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\\n",
                         {{K::Fat32, {"-s", "1", "-S", "512"}, 512}, {K::Ntfs, {"-c", "16384"}, 16384}});
}

}  // namespace
}  // namespace orvella
