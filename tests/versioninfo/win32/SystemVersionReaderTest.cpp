// Our own reader of version resources against the system's, on the same
// files: what GetFileVersionInfoW and VerQueryValueW find in a PE file is
// what ReadVersionInformation must find there too.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"
#include "versioninfo/ApFileVersionInformation.h"

using namespace orvella;

namespace {

// The order must match the fields in OurValues, since the two value lists are compared element by
// element.
const std::vector<std::string> kStringKeys = {
    "CompanyName",  "FileDescription", "FileVersion", "InternalName",   "LegalCopyRight", "LegalTradeMarks",
    "OriginalFileName", "ProductName", "ProductVersion", "Comments", "SpecialBuild", "PrivateBuild",
};
// These are passed to ReadVersionInformation as extra keys; their values come back in
// AdditionalValues after the standard ones.
const std::vector<std::string> kExtraKeys = {"Last Compile", "OnlyInGerman"};

// What the system says about a file's version resource, asked the way the
// program's reader is meant to ask: the first translation's table, then
// one key after the other.
struct TSystemAnswer {
    // When this stays false, Values stays empty and SetFlags stays 0.
    bool HasResource = false;
    std::vector<std::string> Values;  // kStringKeys, then kExtraKeys
    uint32_t SetFlags = 0;            // file flags that the mask allows
};

TSystemAnswer AskTheSystem(const std::string& path) {
    TSystemAnswer answer;
    const std::wstring file = WideFromUtf8(path);
    DWORD ignored = 0;
    // A size of zero means the system found no resource, and the default answer is returned.
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return answer;
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return answer;
    answer.HasResource = true;

    void* value = nullptr;
    UINT length = 0;
    // The root query gives the fixed structure; only the flags the mask allows are kept, which is
    // what OurFlags rebuilds.
    if (VerQueryValueW(block.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        answer.SetFlags = fixed->dwFileFlags & fixed->dwFileFlagsMask;
    }
    wchar_t table[16] = L"";
    // Only the first pair is used, printed as eight uppercase hex digits. For example, 0x0409 and
    // 0x04E4 give "040904E4", the string table's name.
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
        const auto* words = static_cast<const WORD*>(value);
        swprintf(table, 16, L"%04X%04X", words[0], words[1]);
    }
    std::vector<std::string> keys = kStringKeys;
    keys.insert(keys.end(), kExtraKeys.begin(), kExtraKeys.end());
    for (const std::string& key : keys) {
        std::string text;
        const std::wstring query = L"\\StringFileInfo\\" + std::wstring(table) + L"\\" + WideFromUtf8(key);
        // With no translation, or with a key the table lacks, the value is empty, so Values keeps
        // one entry per key in key order.
        if (table[0] != L'\0' && VerQueryValueW(block.data(), query.c_str(), &value, &length) && value != nullptr)
            text = Utf8FromWide(static_cast<const wchar_t*>(value), length);
        answer.Values.push_back(text);
    }
    return answer;
}

std::vector<std::string> OurValues(const TApFileVersionInformation& info) {
    std::vector<std::string> values = {info.CompanyName,      info.FileDescription, info.FileVersion,
                                       info.InternalName,     info.LegalCopyright,  info.LegalTrademarks,
                                       info.OriginalFilename, info.ProductName,     info.ProductVersion,
                                       info.Comments,         info.SpecialBuild,    info.PrivateBuild};
    // Element 1 of each pair is the value, appended in the order the extra keys were given.
    for (const auto& pair : info.AdditionalValues) values.push_back(pair[1]);
    return values;
}

uint32_t OurFlags(const TApFileVersionInformation& info) {
    // Rebuilds the VS_FF_ bits from the boolean fields so they can be compared with dwFileFlags &
    // dwFileFlagsMask.
    return (info.IsDebug ? 0x01 : 0) | (info.IsPrerelease ? 0x02 : 0) | (info.IsPatched ? 0x04 : 0) |
           (info.IsPrivateBuild ? 0x08 : 0) | (info.IsInfoInferred ? 0x10 : 0) | (info.IsSpecialBuild ? 0x20 : 0);
}

std::string OwnFile() {
    wchar_t path[MAX_PATH * 4];
    // A null module handle gives the path of the running test program itself.
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return Utf8FromWide(path, length);
}

}  // namespace

TEST(SystemVersionReader, OurReaderFindsWhatTheSystemFinds) {
    const std::string data = std::string(ORVELLA_TEST_DATA) + "/versioninfo/";
    const struct {
        std::string path;
        std::string fileVersion;  // to know the file was read at all
        std::string kind;
    } cases[] = {
        {ORVELLA_CLI_PATH, ORVELLA_PROJECT_VERSION, "Application"},
        {OwnFile(), ORVELLA_PROJECT_VERSION, "Application"},
        {data + "full64.exe", "2.7.1.1234", "Truetype Font"},
        {data + "full32.exe", "2.7.1.1234", "Truetype Font"},
        {data + "noresource.exe", "", ""},
    };
    for (const auto& c : cases) {
        const TSystemAnswer system = AskTheSystem(c.path);
        const TApFileVersionInformation ours = ReadVersionInformation(c.path, kExtraKeys);
        // An empty expected version marks a file without a resource; for it only the absence is
        // checked, since there are no values to compare.
        EXPECT_EQ(system.HasResource, !c.fileVersion.empty()) << c.path;
        EXPECT_EQ(ours.FileVersion, c.fileVersion) << c.path;
        EXPECT_EQ(ours.FileKind, c.kind) << c.path;
        if (!system.HasResource) continue;
        EXPECT_EQ(OurValues(ours), system.Values) << c.path;
        EXPECT_EQ(OurFlags(ours), system.SetFlags) << c.path;
    }
}

// Reads the built program's resource straight through the system API. It checks translation
// 0409/04E4, ProductVersion equal to the project version, an application type with mask 0x3F and
// no flags, and a fixed version that prints as the project version.
TEST(SystemVersionReader, TheProgramsResourceHasTheDesignedTableAndFixedPart) {
    const std::wstring file = WideFromUtf8(ORVELLA_CLI_PATH);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0409);
    EXPECT_EQ(static_cast<const WORD*>(value)[1], 0x04E4);
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904E4\\ProductVersion", &value, &length));
    EXPECT_EQ(Utf8FromWide(static_cast<const wchar_t*>(value), length), ORVELLA_PROJECT_VERSION);
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwFileType, 1u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    char numbers[64];
    // The high and low halves of each word are the four parts, so 0x00010005/0x00000010 prints as
    // 1.5.0.16.
    std::snprintf(numbers, sizeof numbers, "%lu.%lu.%lu.%lu", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                  fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
    EXPECT_EQ(std::string(numbers), ORVELLA_PROJECT_VERSION);
}
