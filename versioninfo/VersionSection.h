#pragma once
// Where our ELF executables keep their version resource: a section of their
// own, holding the same bytes a Windows resource compiler would make.

namespace orvella {

inline constexpr char kVersionSectionName[] = ".orvella_version";

}  // namespace orvella
