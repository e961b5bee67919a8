#pragma once
// TRecoveryThread: one scan of one volume on a worker thread. It opens the
// volume, carves every picture out of it, hands each to the saver, and
// reports its start, progress and outcome to the front end.

#include <atomic>
#include <cstdint>
#include <string>

#include "base/Thread.h"
#include "platform/FolderHandle.h"
#include "recovery/JpegCarver.h"
#include "recovery/RawVolume.h"
#include "recovery/RecoveryWindow.h"
#include "recovery/ScanWindow.h"

namespace orvella {

class TRecoveryThread : public TThread {
public:
    explicit TRecoveryThread(bool createSuspended, IRecoveryWindow& window);
    ~TRecoveryThread() override = default;

    // Set before Start.
    std::string SourcePath;         // block device, partition, loop device or image file
    uint32_t ImageSectorSize = 512; // sector size assumed for an image file
    std::string TargetFolder;       // ends in "/"; shown and opened in the file manager
    // The output folder as the front end judged and opened it: every picture
    // is written into it, whatever its path leads to meanwhile. When it is
    // not open, the worker makes and opens TargetFolder itself.
    TFolderHandle TargetFolderHandle;
    std::atomic<bool> ShutdownWhenDone{false};
    uint8_t SourceFilter = 1;       // 1 any, 2 camera, 4 software (bits)
    uint8_t SortMode = 0;           // 0 none, 1 day, 2 month, 3 year
    bool OpenFolderWhenDone = true; // the command line turns this off

    // Shared with the front end while the scan runs.
    std::atomic<bool> AbortRequested{false};
    std::atomic<int32_t> RestoredCount{0};

    // The largest picture kept, in bytes; a longer one is taken for damaged data.
    int64_t MaxPictureSize = TJpegCarver::kMaxPictureSize;

    // Tests only: a smaller chunk makes multi-chunk cases cheap.
    int32_t ChunkSizeOverride = 0;

protected:
    void Execute() override;
    // Opens SourcePath into RawVolume; tests put an in-memory volume there instead.
    virtual uint8_t OpenVolume();

    TRawVolume RawVolume;

private:
    void ScanVolume();
    void FlushSavedPictures();
    void ReportOpenFailure(uint8_t openResult);
    void RunEndSteps(const std::exception_ptr& error);
    static std::string ErrorText(const std::exception_ptr& error);

    // Report methods; they run on the main thread.
    void ReportStarted();
    void ReportProgress();
    void ShowStatus();
    void ReportAborted();
    void ReportCompleted();
    void ReportFailed();
    void ReportRunFailed(const std::string& detail);

    IRecoveryWindow& window_;
    std::string StatusText;
    uint8_t OpenResult = 0;
    TScanWindow Scan;
};

}  // namespace orvella
