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
// not exist.") when there is no file at the path.
TApFileVersionInformation ReadVersionInformation(const std::string& fileName,
                                                 const std::vector<std::string>& extraKeys = {});

}  // namespace orvella
