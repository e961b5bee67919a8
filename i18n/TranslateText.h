#pragma once
// Translation of the program's English texts through the active language's
// [strings] table. Safe to call from any thread: the recovery worker
// translates its messages while the user may pick another language.

#include <string>

#include "i18n/TextTable.h"

namespace orvella {

// The translation of text: the value of the table's first line whose name
// equals text (letter case ignored, text not trimmed), else text itself.
// With no language loaded the table is empty and every text answers itself.
std::string TranslateText(const std::string& text);

// Makes table the [strings] table. The new table is built first and swapped
// in under the lock, so a look-up sees the old table or the new one, never a
// table half made; an empty table makes every text answer itself again.
void SetStringsTable(const TTextTable& table);

}  // namespace orvella
