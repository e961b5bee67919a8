#pragma once
// Boot sectors and partition tables laid into a byte vector by hand, for the
// damaged cases no formatting tool would make. Each writer puts only the
// fields the cluster layout reads, little-endian, at a byte offset.

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvella::test {

using TImage = std::vector<uint8_t>;

inline void Put(TImage& image, uint64_t at, uint64_t value, int bytes) {
    if (image.size() < at + bytes) image.resize(at + bytes);
    for (int i = 0; i < bytes; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutText(TImage& image, uint64_t at, const char* text) {
    const size_t n = std::strlen(text);
    if (image.size() < at + n) image.resize(at + n);
    std::memcpy(image.data() + at, text, n);
}

inline void PutSignature(TImage& image, uint64_t sector) { Put(image, sector + 510, 0xAA55, 2); }

struct TFatBpb {
    uint16_t BytesPerSector = 512;
    uint8_t SectorsPerCluster = 4;
    uint16_t ReservedSectors = 1;
    uint8_t FatCount = 2;
    uint16_t RootEntries = 512;
    uint16_t TotalSectors16 = 400;
    uint16_t FatSectors16 = 2;
    uint32_t TotalSectors32 = 0;
    uint32_t FatSectors32 = 0;
};

inline void PutFat(TImage& image, uint64_t at, const TFatBpb& b) {
    Put(image, at, 0x903CEB, 3);
    PutText(image, at + 3, "MSWIN4.1");
    Put(image, at + 11, b.BytesPerSector, 2);
    Put(image, at + 13, b.SectorsPerCluster, 1);
    Put(image, at + 14, b.ReservedSectors, 2);
    Put(image, at + 16, b.FatCount, 1);
    Put(image, at + 17, b.RootEntries, 2);
    Put(image, at + 19, b.TotalSectors16, 2);
    Put(image, at + 21, 0xF8, 1);
    Put(image, at + 22, b.FatSectors16, 2);
    Put(image, at + 32, b.TotalSectors32, 4);
    Put(image, at + 36, b.FatSectors32, 4);
    PutSignature(image, at);
}

struct TExFatBoot {
    uint64_t VolumeSectors = 512;
    uint32_t HeapSector = 64;
    uint32_t ClusterCount = 100;
    uint8_t SectorShift = 9;
    uint8_t ClusterShift = 2;
};

inline void PutExFat(TImage& image, uint64_t at, const TExFatBoot& b) {
    Put(image, at, 0x9076EB, 3);
    PutText(image, at + 3, "EXFAT   ");
    Put(image, at + 72, b.VolumeSectors, 8);
    Put(image, at + 80, 24, 4);  // FAT offset
    Put(image, at + 84, 8, 4);   // FAT length
    Put(image, at + 88, b.HeapSector, 4);
    Put(image, at + 92, b.ClusterCount, 4);
    Put(image, at + 108, b.SectorShift, 1);
    Put(image, at + 109, b.ClusterShift, 1);
    PutSignature(image, at);
}

struct TNtfsBoot {
    uint16_t BytesPerSector = 512;
    uint8_t SectorsPerCluster = 8;  // above 0x80: 2^(256 - value) sectors
    uint64_t TotalSectors = 1024;
    uint64_t MftCluster = 4;
};

inline void PutNtfs(TImage& image, uint64_t at, const TNtfsBoot& b) {
    Put(image, at, 0x9052EB, 3);
    PutText(image, at + 3, "NTFS    ");
    Put(image, at + 11, b.BytesPerSector, 2);
    Put(image, at + 13, b.SectorsPerCluster, 1);
    Put(image, at + 21, 0xF8, 1);
    Put(image, at + 40, b.TotalSectors, 8);
    Put(image, at + 48, b.MftCluster, 8);
    PutSignature(image, at);
}

// Entry index (0-3) of the MBR or extended boot record at byte offset sector.
inline void PutMbrEntry(TImage& image, uint64_t sector, int index, uint8_t type, uint32_t first, uint32_t count) {
    const uint64_t at = sector + 446 + 16 * static_cast<uint64_t>(index);
    Put(image, at + 4, type, 1);
    Put(image, at + 8, first, 4);
    Put(image, at + 12, count, 4);
    PutSignature(image, sector);
}

inline uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

struct TGptPartition {
    uint64_t FirstLba = 0, LastLba = 0;
};

// A protective MBR, a GPT header at LBA 1 and its entry array at LBA 2, both
// CRCs right for the count given (of which only the partitions listed are
// written: an absurd count leaves the rest zero as far as the image goes).
inline void PutGpt(TImage& image, uint32_t unit, const std::vector<TGptPartition>& partitions,
                   uint32_t count = 128, uint32_t entrySize = 128) {
    PutMbrEntry(image, 0, 0, 0xEE, 1, 0xFFFFFFFF);
    const uint64_t header = unit, array = 2 * uint64_t{unit};
    for (size_t i = 0; i < partitions.size(); ++i) {
        const uint64_t at = array + i * entrySize;
        Put(image, at, 0xEBD0A0A2, 4);  // a type: any non-zero GUID
        Put(image, at + 32, partitions[i].FirstLba, 8);
        Put(image, at + 40, partitions[i].LastLba, 8);
    }
    const uint64_t arrayBytes = uint64_t{count} * entrySize;
    if (arrayBytes <= (1u << 20)) {
        if (image.size() < array + arrayBytes) image.resize(array + arrayBytes);
        Put(image, header + 88, Crc32(image.data() + array, arrayBytes), 4);
    }
    PutText(image, header, "EFI PART");
    Put(image, header + 8, 0x00010000, 4);
    Put(image, header + 12, 92, 4);
    Put(image, header + 24, 1, 8);
    Put(image, header + 72, 2, 8);
    Put(image, header + 80, count, 4);
    Put(image, header + 84, entrySize, 4);
    Put(image, header + 16, 0, 4);
    Put(image, header + 16, Crc32(image.data() + header, 92), 4);
}

}  // namespace orvella::test
