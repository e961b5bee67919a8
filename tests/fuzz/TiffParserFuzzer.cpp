// Reads arbitrary bytes as a TIFF block: the main chain, the value bytes of
// every entry, every sub-directory a tag could point to, and the thumbnail.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Exceptions.h"
#include "base/Stream.h"
#include "exif/HostOrderTag.h"
#include "exif/TiffParser.h"

using namespace orvella;

namespace {

// Sub-directories opened per input: enough for every pointer of a real
// block, few enough that a table of thousands of self-pointers stays fast.
constexpr int kMaxSubDirectories = 32;

void ReadDirectory(ITiffParser& parser, const TFoundTiffDirectory& directory, int& opened) {
    for (const auto& entry : directory.Entries()) {
        const test::THostOrderTag tag = test::THostOrderTag::From(parser, entry);
        if (static_cast<int64_t>(tag.Bytes.size()) != entry.DataSize()) __builtin_trap();
        std::shared_ptr<TFoundTiffDirectory> sub;
        if (opened < kMaxSubDirectories && parser.OpenSubDirectory(tag, sub)) {
            ++opened;
            ReadDirectory(parser, *sub, opened);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TUserMemoryStream stream(data, size);
    try {
        auto parser = TTiffParser::Create(stream);
        auto chain = parser->GetEnumerator();
        // The chain has no guard against loops of its own; stop as the EXIF loader does, a little later.
        int opened = 0;
        for (int i = 0; i < 4 && chain.MoveNext(); ++i) {
            auto directory = chain.Current();
            ReadDirectory(*parser, *directory, opened);
            TJpegImage thumbnail;
            directory->LoadThumbnailInto(thumbnail);
        }
    } catch (const Exception&) {
    }
    return 0;
}
