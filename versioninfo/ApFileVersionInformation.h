#pragma once
// Reads the version resource (VS_VERSIONINFO) of a program file: of a PE file
// from its resource section, of one of our own ELF binaries from the section
// that carries the same block.

#include <array>
#include <string>
#include <vector>

namespace orvella {

struct TApFileVersionInformation {
    std::string FileName;
    std::string FileTypeName;
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    std::string OriginalFilename;
    std::string ProductName;
    std::string ProductVersion;
    std::string Comments;
    std::string SpecialBuild;
    std::string PrivateBuild;
    std::string FileKind;
    bool IsDebug = false;
    bool IsPrerelease = false;
    bool IsSpecialBuild = false;
    bool IsPrivateBuild = false;
    bool IsPatched = false;
    bool IsInfoInferred = false;
    std::vector<std::array<std::string, 2>> AdditionalValues;  // [0] key, [1] value
};

// An empty fileName reads the program's own file. Raises Exception("File does
// not exist.") when there is no file at the path. A file without a version
// resource gives only FileName and FileTypeName; a damaged one gives the
// values that lie before the damage.
TApFileVersionInformation ReadVersionInformation(const std::string& fileName,
                                                 const std::vector<std::string>& extraKeys = {});

// Holds the program's own version information and reads it again whenever
// the list of extra keys changes. In design mode (hosted by a form designer)
// it reads nothing.
class TApFileVersionInformationReader {
public:
    explicit TApFileVersionInformationReader(bool designMode = false);

    const TApFileVersionInformation& ApplicationInfo() const { return applicationInfo_; }
    const std::vector<std::string>& ApplicationAdditionalKeys() const { return additionalKeys_; }
    // Takes the keys only when their text differs from the current list's.
    void SetApplicationAdditionalKeys(const std::vector<std::string>& keys);
    std::string ApplicationVersionInformationHint() const;
    void Refresh();

private:
    bool designMode_;
    std::vector<std::string> additionalKeys_;
    TApFileVersionInformation applicationInfo_;
};

}  // namespace orvella
