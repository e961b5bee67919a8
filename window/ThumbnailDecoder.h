#pragma once
// Makes the strip's small pictures on a thread of its own, so that neither
// the scan nor the window waits for a decode. The scan offers each saved
// picture; when the decoder is behind, the oldest waiting ones are passed
// over and only counted, so that nothing queues without bound. Each small
// picture is handed to the main thread in one synchronised call.
//
// Lifetime: Stop, then let the main thread run until HandOverUnderWay() is
// false, then destroy. After Stop no hand-over starts; one already asked for
// still runs on the main thread, and the destructor joins the thread, which
// then only finishes the decode it is in.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "window/ThumbnailStrip.h"

namespace orvella {

class TThumbnailDecoder {
public:
    // Runs on the main thread: one decoded picture, and how many saved
    // pictures were passed over since the last hand-over.
    using THandOver = std::function<void(TThumbnailItem item, uint64_t passedOver)>;
    // A waiting picture costs only its path. As many may wait as the strip
    // shows: a card whose pictures are saved faster than they are decoded
    // still shows every one of them in the end, and a picture pushed out of
    // this queue would be pushed out of the strip anyway.
    static constexpr size_t kMaxWaiting = TThumbnailStrip::kMaxShown;

    explicit TThumbnailDecoder(THandOver handOver, size_t maxWaiting = kMaxWaiting,
                               int side = TThumbnailStrip::kSide);
    ~TThumbnailDecoder();
    TThumbnailDecoder(const TThumbnailDecoder&) = delete;
    TThumbnailDecoder& operator=(const TThumbnailDecoder&) = delete;

    // Any thread; never waits for a decode.
    void Offer(const std::string& path);
    // Main thread: nothing offered so far is handed over any more (a new scan starts).
    void Forget();
    void Stop();
    bool HandOverUnderWay() const;

private:
    void Run();
    void HandOver(TThumbnailItem& item, uint64_t generation);

    THandOver handOver_;
    size_t maxWaiting_;
    int side_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> waiting_;
    uint64_t passedOver_ = 0;
    uint64_t generation_ = 0;
    int underWay_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace orvella
