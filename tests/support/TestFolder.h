#pragma once
// A folder of a test's own under the test temporary folder, empty at the
// start: the process id keeps parallel test binaries apart. The folders a
// test program made are removed when it ends, so that runs do not pile up
// in the temporary folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace orvella::test {

namespace detail {

class TTestFolders {
public:
    void Add(const std::filesystem::path& folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        folders_.insert(folder);
    }
    ~TTestFolders() {
        for (const auto& folder : folders_) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

private:
    std::mutex mutex_;
    std::set<std::filesystem::path> folders_;
};

inline TTestFolders& TestFolders() {
    static TTestFolders folders;
    return folders;
}

}  // namespace detail

inline std::filesystem::path FreshTestFolder(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / (name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    detail::TestFolders().Add(folder);
    return folder;
}

}  // namespace orvella::test
