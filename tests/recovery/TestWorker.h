#pragma once
// A worker over an in-memory volume, and a window that records what the
// worker tells it: what the worker's tests share.

#include <functional>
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
    std::string Detail;
    uint64_t Unreadable = 0;
    std::function<void()> OnProgress;

    void StartTimer() override { Events.push_back("StartTimer"); }
    void StopTimer() override { Events.push_back("StopTimer"); }
    void UpdateRecoveryStatus(const std::string& text, const std::string& detail) override {
        Events.push_back(text);
        if (!detail.empty()) Detail = detail;
    }
    void ResetRecoverButton() override { Events.push_back("ResetRecoverButton"); }
    void SetProgress(int position, long double) override {
        Positions.push_back(position);
        if (OnProgress) OnProgress();
    }
    void SetRecoveryRunning(bool running) override { Events.push_back(running ? "running" : "stopped"); }
    void ReportUnreadableSectors(uint64_t count) override { Unreadable = count; }
    void ShowNotice(const std::string& caption, const std::string& text, const std::string&) override {
        Events.push_back("notice: " + caption + " " + text);
    }
};

// A worker over an in-memory volume (or a given open result).
class TTestRecoveryThread : public TRecoveryThread {
public:
    TTestRecoveryThread(IRecoveryWindow& window, TMemoryDevice* device, uint8_t openResult = orOpened,
                        int openError = 0)
        : TRecoveryThread(true, window), device_(device), openResult_(openResult), openError_(openError) {
        SourcePath = "memory";
        OpenFolderWhenDone = false;
    }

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
