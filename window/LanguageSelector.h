#pragma once
// The language selector cbb1 shows every language's name in its own script,
// so one item height must fit Chinese and Japanese letters whatever the
// entry; each form paints the items itself, black on white, at these offsets.

namespace orvella {

// Every item is as high as this sample in the selector's font, plus the padding.
inline constexpr const char* kSelectorSample = "\xE4\xB8\xAD\xE6\x96\x87\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 中文日本語
inline constexpr int kSelectorItemPadding = 4;
// Where an item's text starts inside its rectangle.
inline constexpr int kSelectorTextLeft = 4;
inline constexpr int kSelectorTextTop = 2;

}  // namespace orvella
