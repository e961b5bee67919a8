/*
 * Decodes small pictures on one worker thread and hands each one to the main thread. Offer queues
 * paths under mutex_. Run takes them one at a time and decodes without holding the lock, and
 * HandOver delivers the result through TThread::Synchronize. generation_ lets Forget discard
 * decodes already under way, and underWay_ counts the hand-overs not yet finished, so the owner
 * can tell when destruction may proceed.
 */
#include "window/ThumbnailDecoder.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/Thread.h"

namespace orvella {

namespace {

// Only JPEG pictures are decoded; camera raw and HEIC files show the placeholder unread.
bool IsJpegFile(const std::string& path) {
    // Compares the last four characters in lower case, so "A.JPG" matches, and a name shorter than
    // four characters never does.
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
    return end == ".jpg";
}

}  // namespace

// thread_ is declared last, so the worker starts only after every other member has been set. A
// maxWaiting below 1 is raised to 1.
TThumbnailDecoder::TThumbnailDecoder(THandOver handOver, size_t maxWaiting, int side)
    : handOver_(std::move(handOver)), maxWaiting_(std::max<size_t>(1, maxWaiting)), side_(side),
      thread_([this] { Run(); }) {}

TThumbnailDecoder::~TThumbnailDecoder() {
    Stop();
    thread_.join();
}

void TThumbnailDecoder::Offer(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        // A full queue drops its oldest path and counts it, so the next hand-over reports it as
        // passed over.
        if (waiting_.size() >= maxWaiting_) {
            waiting_.pop_front();
            ++passedOver_;
        }
        waiting_.push_back(path);
    }
    wake_.notify_one();
}

void TThumbnailDecoder::Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.clear();
    passedOver_ = 0;
    // A decode that is already running under the old generation is thrown away when it finishes.
    ++generation_;
}

void TThumbnailDecoder::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_one();
}

bool TThumbnailDecoder::HandOverUnderWay() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return underWay_ != 0;
}

void TThumbnailDecoder::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        const std::string path = std::move(waiting_.front());
        waiting_.pop_front();
        const uint64_t generation = generation_;
        lock.unlock();
        // The lock is let go during the decode, so Offer, Forget and Stop never wait for it. A
        // path that is not a JPEG gets an empty picture.
        TThumbnailItem item{path, IsJpegFile(path) ? DecodeThumbnail(path, side_) : TThumbnail{}};
        lock.lock();
        if (stopping_) return;
        // Forget ran during the decode, so this result belongs to an earlier scan and is dropped.
        if (generation != generation_) continue;
        // Counted before the lock is let go, so that whoever stops the
        // decoder knows a hand-over is still to run on the main thread.
        ++underWay_;
        lock.unlock();
        HandOver(item, generation);
        lock.lock();
    }
}

void TThumbnailDecoder::HandOver(TThumbnailItem& item, uint64_t generation) {
    TThread::Synchronize([&] {
        // Counted down however the hand-over ends.
        struct TDone {
            TThumbnailDecoder& decoder;
            ~TDone() {
                std::lock_guard<std::mutex> lock(decoder.mutex_);
                --decoder.underWay_;
            }
        } done{*this};
        uint64_t passedOver = 0;
        bool wanted = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Checked again on the main thread, because Stop or Forget may have run after the
            // worker let go of the lock.
            wanted = !stopping_ && generation == generation_;
            // The passed-over count is reset only when a picture is actually delivered, so a count
            // from a skipped hand-over carries over to the next one.
            if (wanted) passedOver = std::exchange(passedOver_, 0);
        }
        if (wanted) handOver_(std::move(item), passedOver);
    });
}

}  // namespace orvella
