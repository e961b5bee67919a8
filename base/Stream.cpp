/*
 * TStream's all-or-nothing reads and writes and its block copy are built on each subclass's Read,
 * Write and Seek. Memory streams read through a base pointer and size, which TMemoryStream
 * refreshes with SetPointer after each change to its own buffer. TUserMemoryStream points at a
 * caller's block and refuses writes. TFileStream wraps a C FILE opened through the UTF-8 helpers
 * and raises EOSError built from LastFileError.
 */
#include "base/Stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/Exceptions.h"
#include "base/SystemFile.h"

namespace orvella {

void TStream::ReadBuffer(void* buffer, size_t count) {
    // A zero count never reaches Read, so an empty request succeeds even at the end of a stream.
    if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // A count of 0 means the whole source: it is rewound and its size taken, so the copy starts at
    // byte 0 whatever its position was.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // The buffer is capped at 1 MiB, so copying 3 MiB takes three rounds through it, and a source
    // that runs short raises EReadError midway.
    std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
    int64_t left = count;
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
        source.ReadBuffer(block.data(), n);
        WriteBuffer(block.data(), n);
        left -= static_cast<int64_t>(n);
    }
    return count;
}

// --- TCustomMemoryStream ---

size_t TCustomMemoryStream::Read(void* buffer, size_t count) {
    const int64_t size = static_cast<int64_t>(size_);
    // A position before the start, or at or past the end, reads nothing rather than touching
    // memory outside the block.
    if (position_ < 0 || position_ >= size || count == 0) return 0;
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - position_));
    std::memcpy(buffer, memory_ + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
}

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case TSeekOrigin::soBeginning: position_ = offset; break;
        case TSeekOrigin::soCurrent: position_ += offset; break;
        case TSeekOrigin::soEnd: position_ = static_cast<int64_t>(size_) + offset; break;
    }
    return position_;
}

void TCustomMemoryStream::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, TFileMode::fmCreate);
    // Writes from the block's first byte, whatever the current position is.
    file.WriteBuffer(memory_, size_);
    file.Close();
}

// --- TMemoryStream ---

void TMemoryStream::Reserve(size_t needed) {
    if (needed <= capacity_) return;
    size_t newCapacity = std::max<size_t>(needed, capacity_ + capacity_ / 2);
    // The capacity is rounded up to a multiple of 64 KiB: a first write of 70000 bytes on an empty
    // stream reserves 131072.
    newCapacity = (newCapacity + 0xFFFF) & ~static_cast<size_t>(0xFFFF);
    std::unique_ptr<uint8_t[]> bigger(new uint8_t[newCapacity]);
    if (size_ != 0) std::memcpy(bigger.get(), buffer_.get(), size_);
    buffer_ = std::move(bigger);
    capacity_ = newCapacity;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    if (position_ < 0 || count == 0) return 0;
    const size_t position = static_cast<size_t>(position_);
    if (count > static_cast<size_t>(INT64_MAX) - position) return 0;  // the end would not be a position
    const size_t end = position + count;
    if (end > size_) {
        Reserve(end);
        // Writing past the end zero-fills the gap: at position 10 on a 4-byte stream, bytes 4 to 9
        // are cleared before the copy.
        if (position > size_) std::memset(buffer_.get() + size_, 0, position - size_);
        size_ = end;
    }
    std::memcpy(buffer_.get() + position, buffer, count);
    position_ = static_cast<int64_t>(end);
    // Reserve may have moved the buffer, and the inherited Read and Size work from the base
    // pointer and size, so both are refreshed after every write.
    SetPointer(buffer_.get(), size_);
    return count;
}

void TMemoryStream::SetSize(int64_t newSize) {
    const size_t size = static_cast<size_t>(std::max<int64_t>(newSize, 0));
    Reserve(size);
    if (size > size_) std::memset(buffer_.get() + size_, 0, size - size_);
    size_ = size;
    // A position past the new end is pulled back to it.
    if (position_ > newSize) position_ = static_cast<int64_t>(size);
    SetPointer(buffer_.get(), size_);
}

void TMemoryStream::ReleaseMemory() {
    buffer_.reset();
    capacity_ = 0;
    size_ = 0;
    position_ = 0;
    SetPointer(nullptr, 0);
}

void TMemoryStream::LoadFromBytes(const void* data, size_t count) {
    Clear();
    Write(data, count);
    position_ = 0;
}

// --- TUserMemoryStream ---

TUserMemoryStream::TUserMemoryStream(const void* memory, size_t size) {
    SetPointer(static_cast<const uint8_t*>(memory), size);
}

// Answering 0 makes WriteBuffer raise EWriteError for any nonempty write.
size_t TUserMemoryStream::Write(const void*, size_t) { return 0; }

void TUserMemoryStream::SetSize(int64_t) { throw EWriteError(); }

// --- TFileStream ---

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName) {
    ClearFileError();
    file_ = OpenFileUtf8(fileName, mode == TFileMode::fmCreate ? TFileAccess::faCreate : TFileAccess::faRead);
    if (file_ == nullptr) RaiseLastOSError("Cannot open file \"" + fileName + "\"");
}

TFileStream::~TFileStream() {
    if (file_ != nullptr) std::fclose(file_);
}

size_t TFileStream::Read(void* buffer, size_t count) { return std::fread(buffer, 1, count, file_); }

size_t TFileStream::Write(const void* buffer, size_t count) { return std::fwrite(buffer, 1, count, file_); }

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    if (!FileSeek(file_, offset, whence)) return -1;
    return FileTell(file_);
}

int64_t TFileStream::Size() {
    // The current place is remembered and restored, so asking for the size does not move the
    // stream.
    const int64_t here = FileTell(file_);
    FileSeek(file_, 0, SEEK_END);
    const int64_t size = FileTell(file_);
    FileSeek(file_, here, SEEK_SET);
    return size;
}

void TFileStream::SetSize(int64_t newSize) {
    // Only growing is needed by callers; the standard library cannot truncate.
    if (newSize > Size()) {
        FileSeek(file_, newSize - 1, SEEK_SET);
        std::fputc(0, file_);
    }
}

void TFileStream::Flush() {
    ClearFileError();
    if (std::fflush(file_) != 0) RaiseLastOSError("Cannot write file \"" + fileName_ + "\"");
}

void TFileStream::Close() {
    if (file_ == nullptr) return;
    std::FILE* file = file_;
    // Nulling file_ first means the destructor never closes the handle again, even when this call
    // raises.
    file_ = nullptr;
    // A write that failed earlier left its error behind; the close may add
    // its own (the buffered bytes meeting a full disk).
    const bool writeFailed = std::ferror(file) != 0;
    // The error is cleared only when no earlier write failed, so LastFileError still reports that
    // earlier failure.
    if (!writeFailed) ClearFileError();
    if (std::fclose(file) != 0 || writeFailed) throw EOSError(LastFileError(), "Cannot write file \"" + fileName_ + "\"");
}

}  // namespace orvella
