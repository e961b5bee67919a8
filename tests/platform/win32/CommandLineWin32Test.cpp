// A program started with an argument list must get exactly that list back
// from its command line: the system's own splitter is the judge.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/win32/CommandLine.h"

using namespace orvella;

namespace {
std::vector<std::wstring> SplitBySystem(const std::wstring& line) {
    int count = 0;
    wchar_t** parts = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> arguments(parts, parts + (parts ? count : 0));
    LocalFree(parts);
    return arguments;
}
}  // namespace

TEST(CommandLineWin32, TheSystemSplitsTheLineBackIntoTheArguments) {
    const std::vector<std::vector<std::wstring>> cases = {
        {L"C:\\Program Files\\Orvella\\orvella.exe", L"plain"},
        {L"prog", L""},
        {L"prog", L"with blank", L"tab\there"},
        {L"prog", L"say \"hi\"", L"\"", L"\\\"", L"end\\"},
        {L"prog", L"C:\\folder with blank\\", L"\\\\server\\share\\"},
        {L"prog", L"Bilder \u00e4\u00f6\u00fc \u65e5\u672c"},
    };
    for (const auto& arguments : cases) {
        const std::wstring line = CommandLineFor(arguments);
        EXPECT_EQ(SplitBySystem(line), arguments) << std::string(line.begin(), line.end());
    }
}
