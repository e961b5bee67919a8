#pragma once
// Minisign key pairs made for this test run (never a release key), and
// signatures made with the stock minisign tool.

#include <string>

namespace orvella::test {

struct TTestKeyPair {
    std::string PublicKeyLine;  // the base64 line of minisign.pub
    std::string SecretKeyFile;
};

// Key pair 0 is the one the tests build into the updater; 1 is a stranger's.
const TTestKeyPair& TestKeyPair(int which);

// The text of the .minisig that `minisign -S` writes for file; legacy picks
// the old form that signs the file itself rather than its digest, and a
// trustedComment replaces the tool's own ("timestamp:… file:…").
std::string SignFile(const TTestKeyPair& keys, const std::string& file, bool legacy = false,
                     const std::string& trustedComment = "");

// The same for bytes, through a scratch file.
std::string SignBytes(const TTestKeyPair& keys, const std::string& bytes, bool legacy = false,
                      const std::string& trustedComment = "");

}  // namespace orvella::test
