#pragma once
// A read-only view over bytes that came from outside. Every getter checks the
// range first and answers false instead of reading past the end.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvella {

class TByteView {
public:
    TByteView() = default;
    TByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Size() const { return size_; }
    const uint8_t* Data() const { return data_; }

    // True when n bytes starting at offset lie inside the view.
    bool Holds(size_t offset, size_t n) const { return offset <= size_ && n <= size_ - offset; }

    bool U8(size_t offset, uint8_t& value) const {
        if (!Holds(offset, 1)) return false;
        value = data_[offset];
        return true;
    }
    // Big-endian, the byte order of JPEG marker segments.
    bool U16BE(size_t offset, uint16_t& value) const {
        if (!Holds(offset, 2)) return false;
        value = static_cast<uint16_t>(data_[offset] << 8 | data_[offset + 1]);
        return true;
    }
    bool U16LE(size_t offset, uint16_t& value) const {
        if (!Holds(offset, 2)) return false;
        value = static_cast<uint16_t>(data_[offset] | data_[offset + 1] << 8);
        return true;
    }
    bool U32LE(size_t offset, uint32_t& value) const { return Little(offset, value); }
    bool U32BE(size_t offset, uint32_t& value) const { return Big(offset, value); }
    bool U64LE(size_t offset, uint64_t& value) const { return Little(offset, value); }
    bool U64BE(size_t offset, uint64_t& value) const { return Big(offset, value); }
    // True when the bytes at offset equal the n bytes of text.
    bool Matches(size_t offset, const void* text, size_t n) const {
        return Holds(offset, n) && std::memcmp(data_ + offset, text, n) == 0;
    }

private:
    template <typename T>
    bool Little(size_t offset, T& value) const {
        if (!Holds(offset, sizeof(T))) return false;
        value = 0;
        for (size_t i = sizeof(T); i-- > 0;) value = static_cast<T>(value << 8 | data_[offset + i]);
        return true;
    }
    template <typename T>
    bool Big(size_t offset, T& value) const {
        if (!Holds(offset, sizeof(T))) return false;
        value = 0;
        for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value << 8 | data_[offset + i]);
        return true;
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace orvella
