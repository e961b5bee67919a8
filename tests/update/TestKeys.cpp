/*
 * Makes two minisign key pairs on first use by running the minisign binary into a scratch folder,
 * and signs files or bytes by running it again, returning the .minisig text. TestKeyPair builds
 * both pairs in one function-local static, so later calls reuse them; the folder lives in another
 * static and is removed at program exit. SignBytes writes a numbered scratch file, hands it to
 * SignFile, and deletes the file and its signature.
 */
#include "TestKeys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"

namespace fs = std::filesystem;

namespace orvella::test {

namespace {

constexpr const char* kMinisign = "/usr/bin/minisign";

// Removed again when the test program ends.
struct TKeyFolder {
    fs::path Path = FreshTestFolder("orvella_keys");
    ~TKeyFolder() {
        std::error_code ignored;
        // The error_code overload does not throw; an exception escaping a destructor during static
        // destruction would end the program.
        fs::remove_all(Path, ignored);
    }
};

fs::path KeyFolder() {
    static const TKeyFolder folder;
    return folder.Path;
}

TTestKeyPair MakeKeyPair(int which) {
    const fs::path pub = KeyFolder() / ("key" + std::to_string(which) + ".pub");
    const fs::path sec = KeyFolder() / ("key" + std::to_string(which) + ".sec");
    // -W: no password on the secret key, so that signing needs no terminal.
    const TProgramResult made = RunProgram({kMinisign, "-G", "-f", "-W", "-p", pub.string(), "-s", sec.string()});
    if (made.ExitStatus != 0) throw std::runtime_error("minisign -G failed: " + made.Stderr);
    const std::string text = ReadAll(pub);
    // The first line of a .pub file is its untrusted comment; the key is the second line, taken
    // without its newline.
    const size_t lineStart = text.find('\n') + 1;
    TTestKeyPair pair;
    pair.PublicKeyLine = text.substr(lineStart, text.find('\n', lineStart) - lineStart);
    pair.SecretKeyFile = sec.string();
    return pair;
}

}  // namespace

const TTestKeyPair& TestKeyPair(int which) {
    // which is not checked: only 0 and 1 are valid.
    static const TTestKeyPair pairs[2] = {MakeKeyPair(0), MakeKeyPair(1)};
    return pairs[which];
}

std::string SignFile(const TTestKeyPair& keys, const std::string& file, bool legacy, const std::string& trustedComment) {
    const std::string signature = file + ".minisig";
    std::vector<std::string> argv = {kMinisign, "-S", "-s", keys.SecretKeyFile, "-x", signature, "-m", file};
    // -l goes right after -S, before the other options.
    if (legacy) argv.insert(argv.begin() + 2, "-l");
    if (!trustedComment.empty()) argv.insert(argv.end(), {"-t", trustedComment});
    const TProgramResult signedFile = RunProgram(argv);
    if (signedFile.ExitStatus != 0) throw std::runtime_error("minisign -S failed: " + signedFile.Stderr);
    const std::string text = ReadAll(signature);
    fs::remove(signature);
    return text;
}

std::string SignBytes(const TTestKeyPair& keys, const std::string& bytes, bool legacy, const std::string& trustedComment) {
    static int counter = 0;
    const fs::path file = KeyFolder() / ("signed" + std::to_string(++counter));
    WriteAll(file, bytes);
    const std::string text = SignFile(keys, file.string(), legacy, trustedComment);
    fs::remove(file);
    return text;
}

}  // namespace orvella::test
