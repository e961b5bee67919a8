/*
 * Keeps the newest pictures at the front of items_, up to maxShown_, and counts in unshown_ those
 * dropped off the back or reported as never decoded.
 */
#include "window/ThumbnailStrip.h"

#include "i18n/Placeholders.h"
#include "i18n/TranslateText.h"

namespace orvella {

void TThumbnailStrip::Clear() {
    items_.clear();
    unshown_ = 0;
}

size_t TThumbnailStrip::Add(TThumbnailItem item) {
    items_.push_front(std::move(item));
    // With maxShown_ at 200, the 201st picture pushes out the oldest one, and unshown_ grows by
    // one.
    if (items_.size() <= maxShown_) return 0;
    items_.pop_back();
    ++unshown_;
    return 1;
}

const TThumbnailItem* TThumbnailStrip::At(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return nullptr;
    return &items_[static_cast<size_t>(index)];
}

std::string TThumbnailStrip::NotShownText() const {
    if (unshown_ == 0) return "";
    return FillTextPlaceholders(TranslateText("Pictures not shown here: %s"), {std::to_string(unshown_)});
}

}  // namespace orvella
