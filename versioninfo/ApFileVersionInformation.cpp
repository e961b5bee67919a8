/*
 * Fills a TApFileVersionInformation for one file: it checks that the file exists, takes the
 * shell's type name, loads the raw version block, parses it and copies out the named strings, any
 * extra keys and the fixed part's flags. TApFileVersionInformationReader keeps the result for the
 * program's own file and reads it again through Refresh whenever its key list changes, except in
 * design mode.
 */
#include "versioninfo/ApFileVersionInformation.h"

#include <filesystem>

#include "base/Exceptions.h"
#include "base/SystemFile.h"
#include "platform/ProgramFile.h"
#include "platform/Shell.h"
#include "versioninfo/FixedFileInfo.h"
#include "versioninfo/VersionBlockLocator.h"
#include "versioninfo/VersionResource.h"

namespace orvella {

namespace {

// The type name is cut to this many UTF-8 characters, not bytes.
constexpr size_t kMaxTypeNameLength = 80;  // characters, as the shell hands them out

// The keys as asked for: the lookup ignores case, so "LegalCopyRight" finds
// "LegalCopyright".
const struct {
    const char* Key;
    // A pointer to the member that takes each key's value, so one loop fills every field.
    std::string TApFileVersionInformation::*Field;
} kStringFields[] = {
    {"CompanyName", &TApFileVersionInformation::CompanyName},
    {"FileDescription", &TApFileVersionInformation::FileDescription},
    {"FileVersion", &TApFileVersionInformation::FileVersion},
    {"InternalName", &TApFileVersionInformation::InternalName},
    {"LegalCopyRight", &TApFileVersionInformation::LegalCopyright},
    {"LegalTradeMarks", &TApFileVersionInformation::LegalTrademarks},
    {"OriginalFileName", &TApFileVersionInformation::OriginalFilename},
    {"ProductName", &TApFileVersionInformation::ProductName},
    {"ProductVersion", &TApFileVersionInformation::ProductVersion},
    {"Comments", &TApFileVersionInformation::Comments},
    {"SpecialBuild", &TApFileVersionInformation::SpecialBuild},
    {"PrivateBuild", &TApFileVersionInformation::PrivateBuild},
};

// Bits of the fixed part's file flags, as VS_FIXEDFILEINFO defines them.
enum TFileFlag : uint32_t {
    ffDebug = 0x01,
    ffPrerelease = 0x02,
    ffPatched = 0x04,
    ffPrivateBuild = 0x08,
    ffInfoInferred = 0x10,
    ffSpecialBuild = 0x20,
};

bool FileExists(const std::string& path) {
    std::error_code error;
    const std::filesystem::path name = PathFromUtf8(path);
    // A directory at the path counts as no file, and so does a failing existence check.
    return std::filesystem::exists(name, error) && !std::filesystem::is_directory(name, error);
}

// The first count characters of UTF-8 text, never splitting one.
std::string FirstCharacters(const std::string& text, size_t count) {
    size_t pos = 0;
    for (size_t characters = 0; pos < text.size() && characters < count; ++characters) {
        // Steps over one lead byte and then every continuation byte (10xxxxxx); for "é", which is
        // two bytes, a count of 1 ends at 2.
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
    return text.substr(0, pos);
}

void ReadFixedPart(const TVersionResource& resource, TApFileVersionInformation& info) {
    const std::optional<TFixedFileInfo> fixed = ReadFixedFileInfo(resource);
    // Without a fixed part every flag stays false and FileKind stays empty.
    if (!fixed) return;
    info.IsDebug = FixedFlagSet(*fixed, ffDebug);
    info.IsPrerelease = FixedFlagSet(*fixed, ffPrerelease);
    info.IsSpecialBuild = FixedFlagSet(*fixed, ffSpecialBuild);
    info.IsPrivateBuild = FixedFlagSet(*fixed, ffPrivateBuild);
    info.IsPatched = FixedFlagSet(*fixed, ffPatched);
    info.IsInfoInferred = FixedFlagSet(*fixed, ffInfoInferred);
    info.FileKind = DescribeFileKind(*fixed);
}

}  // namespace

TApFileVersionInformation ReadVersionInformation(const std::string& fileName,
                                                 const std::vector<std::string>& extraKeys) {
    TApFileVersionInformation info;
    info.FileName = fileName.empty() ? ProgramFile() : fileName;
    if (!FileExists(info.FileName)) throw Exception("File does not exist.");
    info.FileTypeName = FirstCharacters(FileTypeName(info.FileName), kMaxTypeNameLength);

    const std::optional<std::vector<uint8_t>> block = LoadVersionBlock(info.FileName);
    // No block, or an empty one, leaves only FileName and FileTypeName set.
    if (!block || block->empty()) return info;
    const TVersionResource resource = ParseVersionResource(TByteView(block->data(), block->size()));
    for (const auto& field : kStringFields) info.*field.Field = QueryVersionString(resource, field.Key);
    // Extra keys keep their given order, and a key listed twice appears twice.
    for (const std::string& key : extraKeys) info.AdditionalValues.push_back({key, QueryVersionString(resource, key)});
    ReadFixedPart(resource, info);
    return info;
}

TApFileVersionInformationReader::TApFileVersionInformationReader(bool designMode) : designMode_(designMode) {
    // Outside design mode this reads at once, so a missing program file raises its Exception out
    // of the constructor.
    Refresh();
}

void TApFileVersionInformationReader::SetApplicationAdditionalKeys(const std::vector<std::string>& keys) {
    // The lists are compared element by element, so the same keys in another order still cause a
    // new read.
    if (keys == additionalKeys_) return;
    additionalKeys_ = keys;
    Refresh();
}

std::string TApFileVersionInformationReader::ApplicationVersionInformationHint() const {
    return designMode_ ? "ApplicationInfo property access only in run time."
                       : "You are in run time, so you have access to the info property.";
}

void TApFileVersionInformationReader::Refresh() {
    // In design mode the held information keeps what it had, which is empty at first.
    if (designMode_) return;
    applicationInfo_ = ReadVersionInformation("", additionalKeys_);
}

}  // namespace orvella
