#include "update/FileProof.h"

#include <sodium.h>

#include <cstdio>
#include <memory>

#include "base/SystemFile.h"
#include "base/TextCase.h"

namespace orvella {

namespace {

std::string ToHex(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return hex;
}

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string Sha256Hex(const std::string& bytes) {
    if (sodium_init() < 0) return {};
    uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return ToHex(digest, sizeof digest);
}

bool FileMatches(const std::string& path, uint64_t size, const std::string& sha256Hex) {
    if (sodium_init() < 0) return false;
    // The name is UTF-8; the C library's fopen would read it in the ANSI code page on Windows.
    std::unique_ptr<std::FILE, TFileCloser> file(OpenFileUtf8(path, TFileAccess::faRead));
    if (!file) return false;

    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    uint64_t total = 0;
    uint8_t buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        total += count;
        if (total > size) return false;  // no need to read the rest of a file that is too long
        crypto_hash_sha256_update(&state, buffer, count);
    }
    if (std::ferror(file.get()) != 0 || total != size) return false;

    uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return ToHex(digest, sizeof digest) == LowerCase(sha256Hex);
}

}  // namespace orvella
