#pragma once
// A whole file read or written in one call: what a program left behind, or
// what a test lays out for it. Bytes as they are, with no line-end changes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::test {

// The file's bytes; empty when there is no such file.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's content with bytes.
inline void WriteAll(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    WriteAll(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file of size zero bytes that the file system need not store: a disk
// image of any size at no cost.
inline void WriteSparse(const std::filesystem::path& path, uintmax_t size) {
    std::ofstream(path, std::ios::binary).put('\0');
    std::filesystem::resize_file(path, size);
}

}  // namespace orvella::test
