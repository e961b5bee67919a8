#pragma once
// The command line run as a user runs it, in a folder of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/FileContents.h"
#include "support/JpegBuilder.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"

namespace orvella::test {

inline const std::string kCli = ORVELLA_CLI_PATH;

struct CliRun : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_cli");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string WriteImage(const std::string& name, const TBytes& bytes) {
        WriteAll(dir / name, bytes);
        return (dir / name).string();
    }
    static TBytes FileBytes(const std::filesystem::path& path) { return ReadBytes(path); }
    std::filesystem::path dir;
};


// A report as text, whatever the system ends its lines with.
inline std::string Text(std::string output) {
    std::erase(output, '\r');
    return output;
}

}  // namespace orvella::test
