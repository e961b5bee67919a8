#pragma once
// Reads a TIFF structure (an EXIF block) from a stream: the header and byte
// order, the chain of main directories, value bytes in host order, and
// sub-directories reached through pointer tags.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "base/Stream.h"
#include "exif/TiffDirectory.h"
#include "exif/TiffTypes.h"

namespace orvella {

// The number a TIFF header holds after its byte-order mark. Some camera RAW
// files put their maker's own there (Olympus "RO"/"RS", Panasonic 0x55) and
// are TIFF otherwise.
constexpr uint16_t kTiffMagic = 42;

// Reads four bytes: "II" or "MM" followed by magic. The order comes from how
// the magic reads (2A 00 little-endian, 00 2A big-endian for 42), whatever
// the mark says. With moving and success the stream stays after the four
// bytes; otherwise it is moved back by what was read.
bool CheckTiffHeader(TStream& stream, bool moving, TTiffByteOrder& order, uint16_t magic = kTiffMagic);

class TTiffParser;

// Walks the chain of main directories (IFD0, IFD1, ...).
class TTiffParserEnumerator {
public:
    explicit TTiffParserEnumerator(std::shared_ptr<TTiffParser> parser);
    bool MoveNext();
    std::shared_ptr<TFoundTiffDirectory> Current() const { return current_; }

private:
    std::shared_ptr<TTiffParser> parser_;
    int64_t nextOffset_;
    int nextIndex_ = 0;
    int64_t maxLink_;
    std::shared_ptr<TFoundTiffDirectory> current_;
};

class ITiffParser {
public:
    virtual ~ITiffParser() = default;
    virtual int64_t BasePosition() const = 0;
    virtual TTiffByteOrder ByteOrder() const = 0;
    virtual TStream& Stream() = 0;
    virtual TTiffParserEnumerator GetEnumerator() = 0;
    // Fills buffer with the entry's data size in bytes, in host byte order.
    virtual void ReadValueBytes(const TTiffTagInfo& entry, std::vector<uint8_t>& buffer) = 0;
    // True and the sub-directory when the tag points to an acceptable one.
    virtual bool OpenSubDirectory(const ITiffTag& pointerTag, std::shared_ptr<TFoundTiffDirectory>& directory) = 0;
};

class TTiffParser : public ITiffParser, public std::enable_shared_from_this<TTiffParser> {
public:
    // The TIFF header starts at the stream's position. Raises EInvalidTiffData
    // without a readable header and first-directory offset.
    static std::shared_ptr<TTiffParser> Create(TStream& stream, uint16_t magic = kTiffMagic);
    static std::shared_ptr<TTiffParser> Create(std::unique_ptr<TStream> stream);

    int64_t BasePosition() const override { return base_; }
    TTiffByteOrder ByteOrder() const override { return order_; }
    TStream& Stream() override { return *stream_; }
    TTiffParserEnumerator GetEnumerator() override;
    void ReadValueBytes(const TTiffTagInfo& entry, std::vector<uint8_t>& buffer) override;
    bool OpenSubDirectory(const ITiffTag& pointerTag, std::shared_ptr<TFoundTiffDirectory>& directory) override;

    // True the first time a directory at this offset is asked for. Links and
    // pointers that lead back to a directory already read would otherwise
    // have a crafted block read (and its tags built) over and over.
    bool ClaimDirectory(int64_t directoryOffset) { return readDirectories_.insert(directoryOffset).second; }

    int32_t FirstDirectoryOffset() const { return firstDirectoryOffset_; }
    // stream size − base − 4: a next-directory link above this cannot be used.
    int64_t MaxLink() const { return maxLink_; }

private:
    TTiffParser(TStream* stream, std::unique_ptr<TStream> owned);
    void ReadHeader(uint16_t magic);

    TStream* stream_;
    std::unique_ptr<TStream> ownedStream_;
    int64_t base_ = 0;
    TTiffByteOrder order_ = TTiffByteOrder::boLittleEndian;
    int32_t firstDirectoryOffset_ = 0;
    int64_t maxLink_ = 0;
    std::set<int64_t> readDirectories_;
};

}  // namespace orvella
