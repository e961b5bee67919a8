#pragma once
// A folder of a test's own under the test temporary folder, empty at the
// start: the process id keeps parallel test binaries apart.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace orvella::test {

inline std::filesystem::path FreshTestFolder(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / (name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace orvella::test
