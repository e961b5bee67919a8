// Walks every segment of arbitrary bytes, measures them as a JPEG and asks
// every payload whether it holds EXIF or XMP.
#include <cstddef>
#include <cstdint>

#include "base/Exceptions.h"
#include "base/Stream.h"
#include "exif/JPEGHeaderParser.h"

using namespace orvella;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TUserMemoryStream stream(data, size);
    try {
        TJPEGMarkers all;
        all.set();
        TJPEGHeaderParser parser(stream, all);
        while (parser.MoveNext()) {
            auto segment = parser.Current();
            segment->HoldsExif(true);
            segment->HoldsXMP(true);
            segment->HoldsExif(false);
            segment->HoldsXMP(false);
            if (segment->DataOffset() != segment->Offset() + 4) __builtin_trap();
        }
    } catch (const Exception&) {
    }
    try {
        stream.SetPosition(0);
        const int64_t length = JPEGDataLength(stream);
        if (length < 0 || length > static_cast<int64_t>(size) || stream.Position() != 0) __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
