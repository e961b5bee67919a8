#pragma once
// Checking signatures made by the stock minisign tool (Ed25519), so that a
// maintainer signs a release with the tool everyone knows and the program
// checks it against the public key built into it.
//
// Both forms the tool writes are accepted: the default one, which signs the
// BLAKE2b-512 digest of the file ("ED"), and the legacy one, which signs the
// file itself ("Ed"). As the tool does, the trusted comment is checked too:
// its own signature covers the file's signature and the comment.

#include <array>
#include <cstdint>
#include <string>

namespace orvella {

struct TMinisignKey {
    std::array<uint8_t, 8> KeyId{};
    std::array<uint8_t, 32> PublicKey{};
};

// The key from the base64 line of a minisign.pub (the line after the
// comment). False when the text is not such a key.
bool ParseMinisignPublicKey(const std::string& base64Line, TMinisignKey& key);

// Whether signatureText (the whole of a .minisig file) is a valid signature
// of data made with key's secret half, trusted comment included. When it is,
// and trustedComment is given, that receives the comment (the text after
// "trusted comment: "); it stays empty otherwise.
bool VerifyMinisign(const TMinisignKey& key, const std::string& data, const std::string& signatureText,
                    std::string* trustedComment = nullptr);

}  // namespace orvella
