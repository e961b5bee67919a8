#pragma once
// A window whose drive list holds one card image, named on the command line
// and so selected, in a test folder of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeForm.h"
#include "support/FileContents.h"
#include "support/WaitUntil.h"

namespace orvella::test {

struct CardImageFixture : ::testing::Test {
    // The card holds bytes; the folder is named after folderName and this process.
    void StartOnCard(const std::string& folderName, const std::vector<uint8_t>& bytes) {
        dir = std::filesystem::path(::testing::TempDir()) / (folderName + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        image = (dir / "card.img").string();
        WriteAll(image, bytes);
        form = std::make_unique<TFakeForm>((dir / "settings.ini").string(), std::vector<std::string>{image});
        form->FormCreate();
        form->RecreateDriveList({});
    }
    // Closes the window during a scan whose worker waits for gate: the worker
    // goes on only once the close has told it to stop.
    void CloseDuringTheGatedScan() {
        const TRecoveryThread* worker = form->RecoveryThread;
        std::thread release([&] {
            WaitUntil([&] { return worker->Terminated(); }, std::chrono::seconds(10));
            gate = true;
        });
        form->FormDestroy();
        release.join();
    }
    void TearDown() override {
        form.reset();
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    std::string image;
    std::unique_ptr<TFakeForm> form;
    std::atomic<bool> gate{false};  // for a worker that waits at the open
};

}  // namespace orvella::test
