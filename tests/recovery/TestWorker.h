#pragma once
// A worker over an in-memory volume, and a window that records what the
// worker tells it: what the worker's tests share.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recovery/RecoveryThreadUnit.h"
#include "support/MemoryDevice.h"

namespace orvella::test {

// Records what the worker tells the front end, in order.
class TRecordingWindow : public IRecoveryWindow {
public:
    std::vector<std::string> Events;
    std::vector<int> Positions;
    std::optional<TScanOutcome> Outcome;
    std::function<void()> OnProgress;

    void StartTimer() override { Events.push_back("StartTimer"); }
    void StopTimer() override { Events.push_back("StopTimer"); }
    void UpdateRecoveryStatus(const std::string& text) override { Events.push_back(text); }
    void ResetRecoverButton() override { Events.push_back("ResetRecoverButton"); }
    void SetProgress(int position, long double) override {
        Positions.push_back(position);
        if (OnProgress) OnProgress();
    }
    void SetRecoveryRunning(bool running) override { Events.push_back(running ? "running" : "stopped"); }
    void ScanEnded(const TScanOutcome& outcome) override {
        Events.push_back("ScanEnded");
        Outcome = outcome;
    }
    void ShowNotice(const TScanOutcome& outcome) override {
        Events.push_back("notice " + std::to_string(static_cast<int>(outcome.Failure)));
    }
};

// A request to scan the in-memory volume into folder, with no file manager opened.
inline TScanRequest RequestInto(const std::filesystem::path& folder, TSortMode sortMode = TSortMode::smNone) {
    TScanRequest request;
    request.SourcePath = "memory";
    request.TargetFolder.Path = folder.string();
    request.SortMode = sortMode;
    request.OpenFolderWhenDone = false;
    return request;
}

// A worker over an in-memory volume (or a given open result).
class TTestRecoveryThread : public TRecoveryThread {
public:
    TTestRecoveryThread(IRecoveryWindow& window, TMemoryDevice* device, TScanRequest request,
                        uint8_t openResult = orOpened, int openError = 0)
        : TRecoveryThread(true, window, std::move(request)),
          device_(device),
          openResult_(openResult),
          openError_(openError) {}

protected:
    uint8_t OpenVolume() override {
        if (openResult_ != orOpened) {
            RawVolume.OpenError = openError_;
            return openResult_;
        }
        struct TBorrowed : IRawDevice {
            explicit TBorrowed(TMemoryDevice& d) : d(d) {}
            bool GetGeometry(DISK_GEOMETRY& g) override { return d.GetGeometry(g); }
            int64_t ReadAt(uint64_t o, uint8_t* b, size_t n, int& e) override { return d.ReadAt(o, b, n, e); }
            uint32_t SectorSize() override { return d.SectorSize(); }
            bool QueryCurrentSize(uint64_t& size, int& e) override { return d.QueryCurrentSize(size, e); }
            TMemoryDevice& d;
        };
        RawVolume.Handle = std::make_unique<TBorrowed>(*device_);
        RawVolume.Handle->GetGeometry(RawVolume.Geometry);
        return orOpened;
    }

private:
    TMemoryDevice* device_;
    uint8_t openResult_;
    int openError_;
};

}  // namespace orvella::test
