#pragma once
// Byte streams: the abstract TStream and the in-memory and file streams the
// engine and the EXIF reader work on. Positions and sizes are signed 64-bit,
// so that a caller may step before the start or past the end; reads there
// simply deliver nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace orvella {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; answers how many were read (0 at the end).
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Writes count bytes; answers how many were written.
    virtual size_t Write(const void* buffer, size_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size() = 0;
    virtual void SetSize(int64_t newSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    // All or nothing: EReadError / EWriteError when the stream falls short.
    void ReadBuffer(void* buffer, size_t count);
    void WriteBuffer(const void* buffer, size_t count);
    // Copies count bytes from source's current position (count 0: all of source from its start).
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over one block of memory that it does not necessarily own.
class TCustomMemoryStream : public TStream {
public:
    size_t Read(void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(size_); }

    const uint8_t* Memory() const { return memory_; }
    // Writes all bytes, from the start, to a file (created or replaced).
    void SaveToFile(const std::string& fileName) const;

protected:
    void SetPointer(const uint8_t* memory, size_t size) {
        memory_ = memory;
        size_ = size;
    }
    int64_t position_ = 0;

private:
    const uint8_t* memory_ = nullptr;
    size_t size_ = 0;
};

// A growable stream that owns its memory. Shrinking keeps the capacity, so a
// stream reused for many pictures allocates only when a bigger one comes.
class TMemoryStream : public TCustomMemoryStream {
public:
    TMemoryStream() = default;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    size_t Write(const void* buffer, size_t count) override;
    void SetSize(int64_t newSize) override;
    void Clear() { SetSize(0); }
    // Empties the stream and gives its buffer back to the system.
    void ReleaseMemory();
    uint8_t* Memory() { return buffer_.get(); }
    const uint8_t* Memory() const { return buffer_.get(); }
    size_t Capacity() const { return capacity_; }
    void LoadFromBytes(const void* data, size_t count);

private:
    void Reserve(size_t needed);
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

// A read-only stream over memory that someone else owns.
class TUserMemoryStream : public TCustomMemoryStream {
public:
    TUserMemoryStream(const void* memory, size_t size);
    size_t Write(const void* buffer, size_t count) override;  // always 0
    void SetSize(int64_t newSize) override;                     // raises EWriteError
};

enum class TFileMode { fmOpenRead, fmCreate };

// A file on disk. fmCreate creates or truncates the file.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t newSize) override;
    // Pushes buffered bytes to the system; raises EOSError when that fails.
    void Flush();
    // Flushes and closes now, raising on failure (a full disk shows here).
    void Close();

private:
    std::FILE* file_ = nullptr;
    std::string fileName_;
};

}  // namespace orvella
