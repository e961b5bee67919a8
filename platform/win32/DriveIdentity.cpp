#include "platform/DriveIdentity.h"

#include <windows.h>
#include <winioctl.h>

#include <cwctype>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "base/SystemFile.h"
#include "platform/FolderPath.h"
#include "platform/win32/WideText.h"

namespace orvella {

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kDevicePrefix[] = L"\\\\.\\";

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// What a volume is, beyond the letter it is reached by: the system's volume
// name ("\\?\Volume{...}\") where it gives one, and the physical disks its
// bytes lie on.
struct TVolumeIdentity {
    std::wstring Root;        // "E:\" or the mounted folder, with its separator
    std::wstring VolumeName;  // empty where the system gives none (wine, shares)
    std::set<DWORD> Disks;
};

std::set<DWORD> DisksOfVolume(const std::wstring& devicePath) {
    std::set<DWORD> disks;
    // No access asked for: the layout of a volume is open to everyone.
    const HANDLE handle = CreateFileW(devicePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return disks;
    std::vector<uint8_t> buffer(sizeof(VOLUME_DISK_EXTENTS) + 31 * sizeof(DISK_EXTENT));
    DWORD returned = 0;
    if (DeviceIoControl(handle, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                        static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
        const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
        for (DWORD i = 0; i < extents->NumberOfDiskExtents && i < 32; ++i) disks.insert(extents->Extents[i].DiskNumber);
    }
    CloseHandle(handle);
    return disks;
}

TVolumeIdentity IdentityOfRoot(const std::wstring& root) {
    TVolumeIdentity identity;
    identity.Root = Upper(root);
    wchar_t name[MAX_PATH + 1] = {};
    if (GetVolumeNameForVolumeMountPointW(root.c_str(), name, MAX_PATH)) {
        identity.VolumeName = Upper(name);
        std::wstring device = identity.VolumeName;
        if (device.ends_with(L'\\')) device.pop_back();
        identity.Disks = DisksOfVolume(device);
    } else if (root.size() == 3 && root[1] == L':') {
        identity.Disks = DisksOfVolume(kDevicePrefix + root.substr(0, 2));
    }
    return identity;
}

// The volume a write into an existing folder lands on.
std::optional<TVolumeIdentity> VolumeOfFolder(const fs::path& folder) {
    wchar_t root[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(folder.c_str(), root, MAX_PATH)) return std::nullopt;
    return IdentityOfRoot(root);
}

fs::path NearestExistingFolder(fs::path folder) {
    while (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES && folder != folder.parent_path())
        folder = folder.parent_path();
    return folder;
}

// "\\.\E:" → 'E'; 0 for any other text.
wchar_t DriveLetterOfDevice(const std::wstring& source) {
    if (source.size() == 6 && source.starts_with(kDevicePrefix) && source[5] == L':' && std::iswalpha(source[4]))
        return static_cast<wchar_t>(std::towupper(source[4]));
    return 0;
}

// "\\.\PhysicalDrive3" → 3.
std::optional<DWORD> PhysicalDiskOfDevice(const std::wstring& source) {
    const std::wstring prefix = L"\\\\.\\PHYSICALDRIVE";
    const std::wstring upper = Upper(source);
    if (!upper.starts_with(prefix) || upper.size() == prefix.size()) return std::nullopt;
    DWORD number = 0;
    for (size_t i = prefix.size(); i < upper.size(); ++i) {
        if (upper[i] < L'0' || upper[i] > L'9') return std::nullopt;
        number = number * 10 + static_cast<DWORD>(upper[i] - L'0');
    }
    return number;
}

bool SameVolume(const TVolumeIdentity& a, const TVolumeIdentity& b) {
    if (!a.VolumeName.empty() && !b.VolumeName.empty()) return a.VolumeName == b.VolumeName;
    return a.Root == b.Root;
}

}  // namespace

std::string MountSourceOf(const std::string&, const std::string&) {
    return std::string();  // Windows keeps no mount table; volumes are asked directly
}

std::string RoadOntoSourceDrive(const std::string& folder, const std::string& source, const TDriveIdentityRoots&) {
    // A folder that cannot be resolved cannot be made either; making it
    // reports the reason.
    std::string problem;
    const auto resolved = ResolveFolderPath(folder, problem);
    if (!resolved) return std::string();
    const fs::path existing = NearestExistingFolder(PathFromUtf8(*resolved));
    const std::wstring wideSource = WideFromUtf8(source);

    if (const wchar_t letter = DriveLetterOfDevice(wideSource)) {
        const auto written = VolumeOfFolder(existing);
        if (!written || !SameVolume(*written, IdentityOfRoot(std::wstring(1, letter) + L":\\"))) return std::string();
        return "volume " + std::string(1, static_cast<char>(letter)) + ":";
    }
    if (const auto disk = PhysicalDiskOfDevice(wideSource)) {
        const auto written = VolumeOfFolder(existing);
        if (!written || written->Disks.count(*disk) == 0) return std::string();
        return "volume on physical disk " + std::to_string(*disk);
    }
    // An image file: writing beside it never changes its bytes, and no folder
    // lies within a file. (A folder on a virtual disk mounted from the image
    // is not recognised.)
    return std::string();
}

}  // namespace orvella
