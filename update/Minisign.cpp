/*
 * Verifies minisign signatures with libsodium's Ed25519 routines. ParseMinisignPublicKey decodes
 * the 42-byte key blob into a key id and a public key. VerifyMinisign splits the .minisig text
 * into lines and decodes the 74-byte signature blob. It then checks that the blob's key id equals
 * the key's, verifies the signature over either the data's BLAKE2b-512 digest or the data itself,
 * and finally verifies the global signature over that signature followed by the trusted comment.
 * Every failure answers false.
 */
#include "update/Minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvella {

namespace {

constexpr size_t kAlgorithmSize = 2;
constexpr size_t kKeyIdSize = 8;
constexpr size_t kSignatureSize = crypto_sign_BYTES;                               // 64
constexpr size_t kPublicKeyBlobSize = kAlgorithmSize + kKeyIdSize + crypto_sign_PUBLICKEYBYTES;  // 42
constexpr size_t kSignatureBlobSize = kAlgorithmSize + kKeyIdSize + kSignatureSize;              // 74

const std::string kUntrustedPrefix = "untrusted comment: ";
const std::string kTrustedPrefix = "trusted comment: ";

bool SodiumReady() {
    // sodium_init is safe to call from several threads and more than once.
    return sodium_init() >= 0;
}

// Strict base64: the whole text must decode to exactly size bytes.
bool DecodeBase64(const std::string& text, uint8_t* out, size_t size) {
    if (text.empty()) return false;
    size_t decoded = 0;
    const char* end = nullptr;
    // Passing nullptr as the characters to ignore means a blank or any stray character inside the
    // text stops decoding there.
    if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &decoded, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    // Checking end rejects trailing characters. Checking decoded rejects a blob that is too short,
    // for example 40 decoded bytes where the key's 42 are expected.
    return decoded == size && end == text.data() + text.size();
}

// The signature file's four lines; the tool itself ignores what follows them.
struct TSignatureLines {
    std::string Signature;       // base64 of algorithm, key id and signature
    std::string TrustedComment;  // the text after "trusted comment: "
    std::string GlobalSignature; // base64 of the comment's signature
};

std::string TrimLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

bool SplitSignatureFile(const std::string& text, TSignatureLines& lines) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Stops after four lines. Because start may equal the size, a text like "a\nb\nc\n" still
    // yields a fourth, empty line, which then fails base64 decoding. A text with no final newline
    // keeps its rest as the last line.
    while (parts.size() < 4 && start <= text.size()) {
        const size_t end = text.find('\n', start);
        parts.push_back(TrimLineEnd(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts.size() < 4) return false;
    // Only the first and third lines need their prefixes; the untrusted comment's own text is
    // never examined.
    if (parts[0].compare(0, kUntrustedPrefix.size(), kUntrustedPrefix) != 0) return false;
    if (parts[2].compare(0, kTrustedPrefix.size(), kTrustedPrefix) != 0) return false;
    lines.Signature = parts[1];
    lines.TrustedComment = parts[2].substr(kTrustedPrefix.size());
    lines.GlobalSignature = parts[3];
    return true;
}

bool VerifyDetached(const uint8_t* signature, const uint8_t* message, size_t size, const TMinisignKey& key) {
    return crypto_sign_verify_detached(signature, message, size, key.PublicKey.data()) == 0;
}

}  // namespace

bool ParseMinisignPublicKey(const std::string& base64Line, TMinisignKey& key) {
    if (!SodiumReady()) return false;
    uint8_t blob[kPublicKeyBlobSize];
    if (!DecodeBase64(TrimLineEnd(base64Line), blob, sizeof blob)) return false;
    // A public key blob carries "Ed" whichever form the signatures made with it take.
    if (blob[0] != 'E' || blob[1] != 'd') return false;
    std::memcpy(key.KeyId.data(), blob + kAlgorithmSize, kKeyIdSize);
    std::memcpy(key.PublicKey.data(), blob + kAlgorithmSize + kKeyIdSize, crypto_sign_PUBLICKEYBYTES);
    return true;
}

bool VerifyMinisign(const TMinisignKey& key, const std::string& data, const std::string& signatureText,
                    std::string* trustedComment) {
    // Cleared first, so every false return leaves it empty.
    if (trustedComment != nullptr) trustedComment->clear();
    if (!SodiumReady()) return false;
    TSignatureLines lines;
    if (!SplitSignatureFile(signatureText, lines)) return false;

    uint8_t blob[kSignatureBlobSize];
    if (!DecodeBase64(lines.Signature, blob, sizeof blob)) return false;
    // The two algorithm bytes decide which message the signature is checked against: "ED" means
    // the digest, "Ed" means the raw data.
    const bool prehashed = blob[0] == 'E' && blob[1] == 'D';
    const bool legacy = blob[0] == 'E' && blob[1] == 'd';
    if (!prehashed && !legacy) return false;
    // A signature made by another key is refused on its id, before any Ed25519 work.
    if (!std::equal(key.KeyId.begin(), key.KeyId.end(), blob + kAlgorithmSize)) return false;
    const uint8_t* signature = blob + kAlgorithmSize + kKeyIdSize;

    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    if (prehashed) {
        // A 64-byte BLAKE2b digest, computed without a key.
        uint8_t digest[crypto_generichash_BYTES_MAX];
        if (crypto_generichash(digest, sizeof digest, bytes, data.size(), nullptr, 0) != 0) return false;
        if (!VerifyDetached(signature, digest, sizeof digest, key)) return false;
    } else if (!VerifyDetached(signature, bytes, data.size(), key)) {
        return false;
    }

    // The trusted comment is signed together with the signature it belongs to.
    uint8_t globalSignature[kSignatureSize];
    if (!DecodeBase64(lines.GlobalSignature, globalSignature, sizeof globalSignature)) return false;
    // The global signature's message is the 64 signature bytes followed by the comment's bytes,
    // without its prefix or line end.
    std::vector<uint8_t> commented(signature, signature + kSignatureSize);
    commented.insert(commented.end(), lines.TrustedComment.begin(), lines.TrustedComment.end());
    if (!VerifyDetached(globalSignature, commented.data(), commented.size(), key)) return false;
    if (trustedComment != nullptr) *trustedComment = lines.TrustedComment;
    return true;
}

}  // namespace orvella
