/*
 * Checks the minisign verifier and key parser against signatures the stock minisign tool makes
 * during the run with test key pairs 0 and 1. Each test signs the fixed list kList through
 * SignBytes, alters the signed bytes or one .minisig line with ReplaceLine and LineOf, and expects
 * VerifyMinisign to accept only the untouched text under key 0.
 */
#include <gtest/gtest.h>

#include "TestKeys.h"
#include "update/Minisign.h"

using namespace orvella;
using namespace orvella::test;

namespace {

// CRLF line ends put \r bytes into the signed text, so the byte-flip test covers them too.
const std::string kList = "[main]\r\nfiles=1\r\n[file01]\r\nlocalname=orvella\r\n";

TMinisignKey Key(int which) {
    TMinisignKey key;
    EXPECT_TRUE(ParseMinisignPublicKey(TestKeyPair(which).PublicKeyLine, key));
    return key;
}

// Replaces the first line that starts with prefix.
std::string ReplaceLine(const std::string& text, const std::string& prefix, const std::string& line) {
    // Walks from line start to line start: if the line at start does not begin with prefix, start
    // moves past the next newline, and with none left the text comes back unchanged.
    size_t start = 0;
    while (text.compare(start, prefix.size(), prefix) != 0) {
        start = text.find('\n', start);
        if (start == std::string::npos) return text;
        ++start;
    }
    const size_t end = text.find('\n', start);
    return text.substr(0, start) + line + text.substr(end);
}

// The n-th line (from 0) of text, without its line end.
std::string LineOf(const std::string& text, int n) {
    size_t start = 0;
    // Example: for "a\nbc\n" and n = 1, start becomes 2 and the result is "bc".
    for (int i = 0; i < n; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

}  // namespace

// Signs once in the default form and once with -l; checking the first two characters of the
// signature line pins which encoded algorithm tag each form gives, so a change in the tool shows
// before the verify checks.
TEST(Minisign, BothFormsOfTheStockToolVerify) {
    for (const bool legacy : {false, true}) {
        const std::string signature = SignBytes(TestKeyPair(0), kList, legacy);
        EXPECT_EQ(LineOf(signature, 1).substr(0, 2), legacy ? "RW" : "RU") << "the tool's form changed";
        EXPECT_TRUE(VerifyMinisign(Key(0), kList, signature)) << "legacy " << legacy;
        EXPECT_FALSE(VerifyMinisign(Key(1), kList, signature)) << "another key, legacy " << legacy;
    }
}

// Flips the lowest bit of each byte in turn, so no single changed position may verify; appending a
// line end and dropping the first byte show that a changed length fails too.
TEST(Minisign, AnyChangedByteOfTheFileFails) {
    for (const bool legacy : {false, true}) {
        const std::string signature = SignBytes(TestKeyPair(0), kList, legacy);
        for (size_t i = 0; i < kList.size(); ++i) {
            std::string changed = kList;
            changed[i] ^= 0x01;
            EXPECT_FALSE(VerifyMinisign(Key(0), changed, signature)) << "byte " << i << ", legacy " << legacy;
        }
        EXPECT_FALSE(VerifyMinisign(Key(0), kList + "\r\n", signature));
        EXPECT_FALSE(VerifyMinisign(Key(0), kList.substr(1), signature));
    }
}

TEST(Minisign, TheTrustedCommentIsCheckedToo) {
    const std::string signature = SignBytes(TestKeyPair(0), kList);
    const std::string changed = ReplaceLine(signature, "trusted comment: ", "trusted comment: timestamp:0\tfile:other");
    EXPECT_FALSE(VerifyMinisign(Key(0), kList, changed));
    // The untrusted comment is not signed, as its name says.
    EXPECT_TRUE(VerifyMinisign(Key(0), kList, ReplaceLine(signature, "untrusted comment: ", "untrusted comment: x")));
}

// The optional out-parameter gets the comment text after its "trusted comment: " prefix when every
// check passes and is emptied on any failure; seeding it with "stale" each time shows that a
// failed call overwrites it.
TEST(Minisign, TheSignedTrustedCommentIsHandedOutOnlyWhenEverythingVerifies) {
    const std::string comment = "orvella update version=1.5.0.17";
    const std::string signature = SignBytes(TestKeyPair(0), kList, false, comment);
    std::string seen = "stale";
    EXPECT_TRUE(VerifyMinisign(Key(0), kList, signature, &seen));
    EXPECT_EQ(seen, comment);
    seen = "stale";
    EXPECT_FALSE(VerifyMinisign(Key(0), kList, ReplaceLine(signature, "trusted comment: ",
                                                          "trusted comment: orvella update version=1.5.0.99"),
                                &seen));
    EXPECT_EQ(seen, "");
    seen = "stale";
    EXPECT_FALSE(VerifyMinisign(Key(1), kList, signature, &seen));
    EXPECT_EQ(seen, "");
}

TEST(Minisign, CarriageReturnLineEndsAreAccepted) {
    const std::string signature = SignBytes(TestKeyPair(0), kList);
    std::string crlf;
    for (const char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(VerifyMinisign(Key(0), kList, crlf));
}

TEST(Minisign, MalformedSignatureFilesFail) {
    const std::string good = SignBytes(TestKeyPair(0), kList);
    const std::string signatureLine = LineOf(good, 1);
    std::string otherAlgorithm = signatureLine;
    // Changing one base64 character keeps the line valid base64 of the same length while the
    // decoded algorithm tag differs.
    otherAlgorithm[1] = 'U' == otherAlgorithm[1] ? 'V' : 'U';  // "ED" -> another algorithm tag
    // Each case breaks one rule: "three lines" cuts after the third newline, since rfind from size
    // - 2 skips the final one; "too short" keeps 96 characters; "with a tail" adds a whole base64
    // quantum, so only the decoded length is wrong; the last case empties the fourth line.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"three lines", good.substr(0, good.rfind('\n', good.size() - 2) + 1)},
        {"no untrusted comment prefix", ReplaceLine(good, "untrusted comment: ", "comment: x")},
        {"no trusted comment prefix", ReplaceLine(good, "trusted comment: ", "trusted: x")},
        {"signature not base64", ReplaceLine(good, signatureLine, "!!!!")},
        {"signature too short", ReplaceLine(good, signatureLine, signatureLine.substr(0, 96))},
        {"signature with a tail", ReplaceLine(good, signatureLine, signatureLine + "AAAA")},
        {"unknown algorithm", ReplaceLine(good, signatureLine, otherAlgorithm)},
        {"global signature missing", ReplaceLine(good, LineOf(good, 3), "")},
    };
    for (const auto& c : cases) EXPECT_FALSE(VerifyMinisign(Key(0), kList, c.text)) << c.name;
}

// The key line may end in a newline; refused are the empty text, a bare prefix, the line cut or
// extended by four characters, the .pub file's comment line, and the line with its first two
// characters replaced by "RU".
TEST(Minisign, PublicKeyLines) {
    TMinisignKey key;
    EXPECT_TRUE(ParseMinisignPublicKey(TestKeyPair(0).PublicKeyLine + "\n", key));
    const std::string line = TestKeyPair(0).PublicKeyLine;
    for (const std::string& bad : {std::string(), std::string("RWQ"), line.substr(0, line.size() - 4), line + "AAAA",
                                   std::string("untrusted comment: minisign public key"), "RU" + line.substr(2)})
        EXPECT_FALSE(ParseMinisignPublicKey(bad, key)) << bad;
}
