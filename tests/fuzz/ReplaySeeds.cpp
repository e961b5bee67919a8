// Feeds every file of the folders named on the command line to a fuzz
// target's entry point, so that the seeds and every crash kept as a seed are
// run again by the ordinary test run, without clang or libFuzzer. A target
// reports a fault by aborting (or by a sanitizer in a fuzzing build); here a
// crash ends the test as failed.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/FileContents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(argv[i], ec)) {
            if (!entry.is_regular_file()) continue;
            const std::vector<uint8_t> bytes = orvella::test::ReadBytes(entry.path());
            std::fprintf(stderr, "%s\n", entry.path().c_str());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
        if (ec) {
            std::fprintf(stderr, "cannot list %s: %s\n", argv[i], ec.message().c_str());
            return 1;
        }
    }
    std::printf("%zu inputs replayed\n", replayed);
    // A seed folder that lost its files would otherwise pass unnoticed.
    return replayed > 0 ? 0 : 1;
}
