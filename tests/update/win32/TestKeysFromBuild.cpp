// The test keys of the Windows build: the program that makes signatures
// cannot run inside the test under wine, so the build machine's stock
// minisign made two key pairs and signed one message in both forms (see
// tests/update/CMakeLists.txt). Signing here hands back those signatures;
// any other message is refused loudly rather than signed wrongly.

#include <filesystem>
#include <stdexcept>

#include "support/FileContents.h"
#include "update/TestKeys.h"

namespace orvella::test {

namespace {

const std::string kSigned = ORVELLA_TEST_SIGNATURES;

std::string ReadFixture(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) throw std::runtime_error("missing signature fixture " + path);
    return ReadAll(path);
}

TTestKeyPair LoadKeyPair(int which) {
    const std::string base = kSigned + "/key" + std::to_string(which);
    const std::string text = ReadFixture(base + ".pub");
    const size_t lineStart = text.find('\n') + 1;
    TTestKeyPair pair;
    pair.PublicKeyLine = text.substr(lineStart, text.find('\n', lineStart) - lineStart);
    pair.SecretKeyFile = base + ".sec";
    return pair;
}

}  // namespace

const TTestKeyPair& TestKeyPair(int which) {
    static const TTestKeyPair pairs[2] = {LoadKeyPair(0), LoadKeyPair(1)};
    return pairs[which];
}

std::string SignFile(const TTestKeyPair& keys, const std::string& file, bool legacy, const std::string& trustedComment) {
    return SignBytes(keys, ReadFixture(file), legacy, trustedComment);
}

std::string SignBytes(const TTestKeyPair& keys, const std::string& bytes, bool legacy, const std::string& trustedComment) {
    if (keys.SecretKeyFile != TestKeyPair(0).SecretKeyFile || bytes != ReadFixture(kSigned + "/list.ini"))
        throw std::runtime_error("the build signed only list.ini, with key 0");
    if (trustedComment.empty()) return ReadFixture(kSigned + (legacy ? "/list.ini.legacy.minisig" : "/list.ini.minisig"));
    if (!legacy && trustedComment == ORVELLA_TEST_TRUSTED_COMMENT) return ReadFixture(kSigned + "/list.ini.commented.minisig");
    throw std::runtime_error("the build signed list.ini with one trusted comment of its own only");
}

}  // namespace orvella::test
