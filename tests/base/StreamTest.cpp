/*
 * Exercises the stream classes: a growable memory stream, a read-only stream over borrowed bytes,
 * and file streams. The tests check sizes, positions, capacity after Clear, the exceptions raised
 * by the Buffer calls and the plain counts returned by Read and Write. File tests work inside a
 * fresh folder from FreshTestFolder and read results back through std::filesystem or the test
 * helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/Exceptions.h"
#include "base/Stream.h"
#include "base/SystemFile.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"

using namespace orvella;
using orvella::test::FreshTestFolder;

TEST(MemoryStream, WritesGrowAndShrinkingKeepsCapacity) {
    TMemoryStream s;
    const char data[] = "abcdef";
    s.WriteBuffer(data, 6);
    EXPECT_EQ(s.Size(), 6);
    EXPECT_EQ(s.Position(), 6);
    // Capacity is taken before Clear so the test can show that Clear drops Size to zero without
    // releasing the buffer.
    const size_t capacity = s.Capacity();
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Capacity(), capacity);
    // After Clear the write starts again at offset 0, so Memory() begins with "xy" and not with
    // the old "abcdef".
    s.WriteBuffer("xy", 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 2), "xy");
}

TEST(MemoryStream, ReadBufferPastTheEndRaisesStreamReadError) {
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    s.SetPosition(1);
    char out[3];
    try {
        // From position 1 only two of the three bytes remain, so ReadBuffer must throw instead of
        // returning a short read.
        s.ReadBuffer(out, 3);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    s.SetPosition(-5);  // before the start: nothing to read, no crash
    // Read, unlike ReadBuffer, reports a shortfall by returning 0 instead of throwing.
    EXPECT_EQ(s.Read(out, 1), 0u);
    s.SetPosition(100);
    EXPECT_EQ(s.Read(out, 1), 0u);
}

TEST(UserMemoryStream, ReadsBorrowedBytesAndRefusesWrites) {
    const uint8_t bytes[] = {1, 2, 3};
    TUserMemoryStream s(bytes, 3);
    uint8_t out[3] = {};
    s.ReadBuffer(out, 3);
    EXPECT_EQ(out[2], 3);
    // Write signals the refusal with a count of 0; WriteBuffer turns the same refusal into
    // EWriteError.
    EXPECT_EQ(s.Write(bytes, 1), 0u);
    EXPECT_THROW(s.WriteBuffer(bytes, 1), EWriteError);
}

TEST(FileStream, SavesMemoryStreamToAFileAndReplacesAnOldOne) {
    const std::filesystem::path folder = FreshTestFolder("orvella_stream");
    const auto path = folder / "saved.bin";
    { std::ofstream(path) << "an older and longer file"; }
    TMemoryStream s;
    s.WriteBuffer("pic", 3);
    s.SaveToFile(path.string());
    EXPECT_EQ(test::ReadAll(path), "pic");
    std::filesystem::remove_all(folder);
}

// What the system, not the C library's defaults, must get right: a name in
// UTF-8 reaches the file system as the same letters, a line break is written
// as the one byte it is, and positions past 4 GiB do not wrap.
TEST(FileStream, KeepsUtf8NamesBinaryBytesAnd64BitPositions) {
    const std::filesystem::path folder = FreshTestFolder("stream_names");
    // The exists check below looks the file up under a u8 literal, so the create must pass these
    // bytes through unchanged.
    const std::string name = Utf8FromPath(folder) + "/Bild-\xC3\xA4\xC3\xB6\xC3\xBC-\xE6\x97\xA5\xE6\x9C\xAC.bin";
    {
        TFileStream file(name, TFileMode::fmCreate);
        file.WriteBuffer("a\nb\r\n", 5);
        file.Close();
    }
    EXPECT_TRUE(std::filesystem::exists(folder / std::filesystem::path(u8"Bild-äöü-日本.bin")));
    TFileStream file(name, TFileMode::fmOpenRead);
    EXPECT_EQ(file.Size(), 5);
    char bytes[5] = {};
    file.ReadBuffer(bytes, 5);
    EXPECT_EQ(std::string(bytes, 5), "a\nb\r\n");
    // 5 << 30 is 5368709120 (5 GiB), and adding 7 gives 5368709127, far above the 32-bit limit of
    // 4294967295.
    const int64_t beyond4GiB = (int64_t{5} << 30) + 7;
    EXPECT_EQ(file.Seek(beyond4GiB, TSeekOrigin::soBeginning), beyond4GiB);
    EXPECT_EQ(file.Position(), beyond4GiB);
    // Seeking past the end is allowed, and a read there yields 0 bytes.
    EXPECT_EQ(file.Read(bytes, 1), 0u);
}

TEST(FileStream, OpeningAMissingFileRaisesOSError) {
    try {
        TFileStream f("/nonexistent/dir/file", TFileMode::fmOpenRead);
        FAIL();
    } catch (const EOSError& e) {
        // The code is streamed on failure so that an unexpected platform error code shows in the
        // test output.
        EXPECT_TRUE(IsNotFoundError(e.ErrorCode())) << e.ErrorCode();
    }
}
