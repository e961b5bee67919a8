#pragma once
// The fixed part of a version resource (VS_FIXEDFILEINFO): version numbers,
// flags and the kind of file, as the root node's binary value.

#include <cstdint>
#include <optional>
#include <string>

#include "versioninfo/VersionResource.h"

namespace orvella {

constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr size_t kFixedFileInfoSize = 52;

struct TFixedFileInfo {
    uint32_t Signature = kFixedFileInfoSignature;
    uint32_t StrucVersion = 0x00010000;
    uint32_t FileVersionMS = 0;
    uint32_t FileVersionLS = 0;
    uint32_t ProductVersionMS = 0;
    uint32_t ProductVersionLS = 0;
    uint32_t FileFlagsMask = 0;
    uint32_t FileFlags = 0;
    uint32_t FileOS = 0;
    uint32_t FileType = 0;
    uint32_t FileSubtype = 0;
    uint32_t FileDateMS = 0;
    uint32_t FileDateLS = 0;
};

// The root's fixed part; empty when the root holds none or it lacks the signature.
std::optional<TFixedFileInfo> ReadFixedFileInfo(const TVersionResource& resource);

// A flag counts only when the mask declares it too.
inline bool FixedFlagSet(const TFixedFileInfo& info, uint32_t flag) {
    return (info.FileFlags & info.FileFlagsMask & flag) != 0;
}

// "Application", "DLL", "Truetype Font", …: a text for the file type and subtype.
std::string DescribeFileKind(const TFixedFileInfo& info);

}  // namespace orvella
