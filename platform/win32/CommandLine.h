#pragma once
// Windows hands a program one command line, which the program's C runtime
// splits into arguments again; starting a program with an argument list
// means writing that line so the split gives the list back.

#include <string>
#include <vector>

namespace orvella {

// One argument as the C runtime's parser reads it back: quoted when it is
// empty or holds a blank or a quote, backslashes doubled only where a quote
// follows them.
std::wstring QuotedArgument(const std::wstring& argument);

// The arguments, each quoted so, joined by blanks.
std::wstring CommandLineFor(const std::vector<std::wstring>& arguments);

}  // namespace orvella
