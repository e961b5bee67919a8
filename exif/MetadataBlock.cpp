#include "exif/MetadataBlock.h"

#include "exif/ByteView.h"

namespace orvella {

namespace {

constexpr uint8_t kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
// The namespace identifier that precedes an XMP packet in an APP1 segment,
// with its terminating 00.
constexpr char kXMPSignature[] = "http://ns.adobe.com/xap/1.0/";  // 28 characters + 00
constexpr size_t kXMPSignatureSize = sizeof(kXMPSignature);       // 29
constexpr char kXPacket[] = "<?xpacket ";
constexpr size_t kXPacketSize = sizeof(kXPacket) - 1;  // 10

}  // namespace

bool TMetadataBlock::HoldsExif(bool checkCarrier) const {
    if (checkCarrier && !IsExifCarrier()) return false;
    const TByteView payload(data_.Memory(), static_cast<size_t>(PayloadSize()));
    if (payload.Size() < 8) return false;
    size_t header = 0;
    if (payload.Matches(0, kExifSignature, sizeof(kExifSignature))) {
        if (payload.Size() < 10) return false;
        header = sizeof(kExifSignature);
    }
    // The order mark and the byte order of the 42 are deliberately not
    // matched against each other: writers get this wrong and the TIFF
    // reader copes with either.
    uint16_t magic = 0;
    const bool markOk = payload.Matches(header, "II", 2) || payload.Matches(header, "MM", 2);
    return markOk && payload.U16LE(header + 2, magic) && (magic == 0x002A || magic == 0x2A00);
}

bool TMetadataBlock::HoldsXMP(bool checkCarrier) const {
    if (checkCarrier && !IsXMPCarrier()) return false;
    const TByteView payload(data_.Memory(), static_cast<size_t>(PayloadSize()));
    if (payload.Size() < 20) return false;
    const size_t packet = payload.Matches(0, kXMPSignature, kXMPSignatureSize) ? kXMPSignatureSize : 0;
    return payload.Matches(packet, kXPacket, kXPacketSize);
}

}  // namespace orvella
