// Reads arbitrary bytes three ways: as a version resource, as an ELF file and
// as a PE file whose version resource is then read. Every string of a found
// resource must come from inside the bytes it was found in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Stream.h"
#include "versioninfo/ElfVersionSection.h"
#include "versioninfo/FixedFileInfo.h"
#include "versioninfo/PeVersionResource.h"
#include "versioninfo/VersionResource.h"

using namespace orvella;

namespace {

void ReadResource(const uint8_t* data, size_t size) {
    const TVersionResource resource = ParseVersionResource(TByteView(data, size));
    for (const char* key : {"FileVersion", "ProductVersion", "CompanyName", "Last Compile"})
        if (QueryVersionString(resource, key).size() > 3 * size) __builtin_trap();
    if (const auto fixed = ReadFixedFileInfo(resource)) DescribeFileKind(*fixed);
}

void ReadFound(const std::optional<std::vector<uint8_t>>& block, size_t fileSize) {
    if (!block) return;
    if (block->size() > fileSize) __builtin_trap();
    ReadResource(block->data(), block->size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadResource(data, size);
    TUserMemoryStream elf(data, size);
    ReadFound(FindElfVersionSection(elf), size);
    TUserMemoryStream pe(data, size);
    ReadFound(FindPeVersionResource(pe), size);
    return 0;
}
