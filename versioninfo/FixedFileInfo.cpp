/*
 * Decodes the root node's binary value into a TFixedFileInfo and turns its file type and subtype
 * into display text. ReadFixedFileInfo fills the thirteen fields in declared order from
 * little-endian words. DescribeFileKind picks a label by FileType and uses the subtype tables for
 * drivers and fonts.
 */
#include "versioninfo/FixedFileInfo.h"

#include <cstdio>

namespace orvella {

namespace {

enum TFileType : uint32_t { ftUnknown = 0, ftApp = 1, ftDll = 2, ftDriver = 3, ftFont = 4, ftVxd = 5, ftStaticLib = 7 };

// Indexed by FileSubtype for driver files: subtype 2 gives "Keyboard Driver".
const char* const kDriverKinds[] = {"Unknown Driver",  "Printer Driver", "Keyboard Driver",   "Language Driver",
                                    "Display Driver",  "Mouse Driver",   "Network Driver",    "System Driver",
                                    "InstallableDriver", "Sound Driver", "Communications Driver"};
const char* const kFontKinds[] = {"Unknown Font", "Raster Font", "Vector Font", "Truetype Font"};

template <size_t N>
std::string KindBySubtype(const char* const (&kinds)[N], uint32_t subtype) {
    // N comes from the array's declared size, so a subtype at or past it gives an empty string; 4
    // does this for fonts.
    return subtype < N ? kinds[subtype] : "";
}

}  // namespace

std::optional<TFixedFileInfo> ReadFixedFileInfo(const TVersionResource& resource) {
    const std::vector<uint8_t>& value = resource.Root.Value;
    const TByteView bytes(value.data(), value.size());
    TFixedFileInfo info;
    uint32_t* const fields[] = {&info.Signature,        &info.StrucVersion,  &info.FileVersionMS, &info.FileVersionLS,
                                &info.ProductVersionMS, &info.ProductVersionLS, &info.FileFlagsMask, &info.FileFlags,
                                &info.FileOS,           &info.FileType,      &info.FileSubtype,   &info.FileDateMS,
                                &info.FileDateLS};
    // Field i sits at byte i*4, so a value shorter than 52 bytes stops at the first word it cannot
    // hold.
    for (size_t i = 0; i < std::size(fields); ++i)
        if (!bytes.U32LE(i * 4, *fields[i])) return std::nullopt;
    if (!resource.HasRoot || info.Signature != kFixedFileInfoSignature) return std::nullopt;
    return info;
}

std::string DescribeFileKind(const TFixedFileInfo& info) {
    switch (info.FileType) {
        case ftUnknown: return "Unknown";
        case ftApp: return "Application";
        case ftDll: return "DLL";
        case ftDriver: return KindBySubtype(kDriverKinds, info.FileSubtype);
        case ftFont: return KindBySubtype(kFontKinds, info.FileSubtype);
        case ftVxd: {
            char identifier[9];
            // Eight hex digits, zero-padded: subtype 0x1A gives 0000001A. The array holds those
            // eight digits and the NUL.
            std::snprintf(identifier, sizeof identifier, "%.8X", info.FileSubtype);
            return std::string("Virtual Defice Identifier = ") + identifier;
        }
        case ftStaticLib: return "Static-link Library";
        default: return "";
    }
}

}  // namespace orvella
