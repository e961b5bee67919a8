#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/Exceptions.h"
#include "base/Stream.h"

using namespace orvella;

TEST(MemoryStream, WritesGrowAndShrinkingKeepsCapacity) {
    TMemoryStream s;
    const char data[] = "abcdef";
    s.WriteBuffer(data, 6);
    EXPECT_EQ(s.Size(), 6);
    EXPECT_EQ(s.Position(), 6);
    const size_t capacity = s.Capacity();
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Capacity(), capacity);
    s.WriteBuffer("xy", 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 2), "xy");
}

TEST(MemoryStream, ReadBufferPastTheEndRaisesStreamReadError) {
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    s.SetPosition(1);
    char out[3];
    try {
        s.ReadBuffer(out, 3);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    s.SetPosition(-5);  // before the start: nothing to read, no crash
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
    EXPECT_EQ(s.Write(bytes, 1), 0u);
    EXPECT_THROW(s.WriteBuffer(bytes, 1), EWriteError);
}

TEST(FileStream, SavesMemoryStreamToAFileAndReplacesAnOldOne) {
    const auto path = std::filesystem::temp_directory_path() / "orvella_stream_test.bin";
    { std::ofstream(path) << "an older and longer file"; }
    TMemoryStream s;
    s.WriteBuffer("pic", 3);
    s.SaveToFile(path.string());
    std::ifstream in(path, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(contents, "pic");
    std::filesystem::remove(path);
}

TEST(FileStream, OpeningAMissingFileRaisesOSError) {
    try {
        TFileStream f("/nonexistent/dir/file", TFileMode::fmOpenRead);
        FAIL();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
    }
}
