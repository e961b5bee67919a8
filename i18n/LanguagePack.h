#pragma once
// The language packs carried inside the program, opened by identifier, and
// the catalogue that lists them.

#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/IniFile.h"

namespace orvella {

// The program carries no resource of the asked name.
class EResNotFound : public Exception {
public:
    explicit EResNotFound(const std::string& name) : Exception("Resource " + name + " not found") {}
};

// The pack of that identifier ("GERMAN"), decoded by its byte-order mark and
// read by the INI rules. Opened anew at every call. Raises EResNotFound.
TMemIniFile OpenLanguagePack(const std::string& identifier);

// The lines of the catalogue text, as they stand (not trimmed); a line break
// at the very end opens no further line.
std::vector<std::string> SplitCatalogue(const std::string& text);

// The catalogue LANGUAGES carried inside the program, one identifier a line.
std::vector<std::string> ReadLanguageCatalogue();

}  // namespace orvella
