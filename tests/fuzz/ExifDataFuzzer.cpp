// Loads arbitrary bytes as a picture and asks what the recovery engine asks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Exceptions.h"
#include "base/Stream.h"
#include "exif/ExifData.h"

using namespace orvella;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TExifData exif;  // one container for every input, as in a scan
    TUserMemoryStream stream(data, size);
    try {
        exif.LoadFromStream(stream);
    } catch (const Exception&) {
        // A damaged picture: the container keeps what was loaded and stays usable.
    }
    // Whatever the bytes, the tags of one picture stay within their budget.
    if (exif.LoadStats().Cost > exif.LoadStats().Budget) __builtin_trap();
    if (!exif.Empty()) {
        for (uint16_t id : {uint16_t(271), uint16_t(305)}) {
            TExifTag* tag = nullptr;
            if (exif.Sections(skPrimary).Find(id, tag)) {
                tag->WellFormed();
                const std::string text = tag->ToString();
                if (tag->ToString() != text) __builtin_trap();
            }
        }
        const std::string folder = exif.DateTimeOriginal().AsText("yyyy-mm-dd/");
        if (!folder.empty() && folder.size() != 11) __builtin_trap();
        // A few dozen tags per section cover every type; a crafted block holds
        // thousands of tags sharing one long value, whose text would only
        // make each run slow.
        constexpr int kTextsPerSection = 64;
        for (int kind = skPrimary; kind <= skMakerNote; ++kind) {
            const TExifSection& section = exif.Sections(static_cast<TSectionKind>(kind));
            for (int i = 0; i < section.Count() && i < kTextsPerSection; ++i) section.Tag(i).ToString();
        }
    }
    exif.Clear(true);
    if (!exif.Empty()) __builtin_trap();
    return 0;
}
