#include "platform/DriveTable.h"

#include <windows.h>
#include <shellapi.h>
#include <winioctl.h>

#include <cstring>

#include "platform/RawDevice.h"
#include "platform/win32/WideText.h"

namespace orvella {

namespace {

// The storage device descriptor's size as the drive list asks for it, and the
// two fields read from it.
constexpr DWORD kDescriptorSize = 297;
constexpr size_t kBusTypeOffset = 28;
constexpr DWORD kBusUnknown = 0;
constexpr DWORD kBusUsb = 7;

std::wstring DevicePathOf(wchar_t letter) { return std::wstring(L"\\\\.\\") + letter + L":"; }

// The bus the drive hangs on, or nothing when the drive cannot be asked.
std::optional<DWORD> QueryBusType(const std::wstring& devicePath) {
    const HANDLE volume = CreateFileW(devicePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE) return std::nullopt;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    uint8_t descriptor[kDescriptorSize] = {};
    reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(descriptor)->Size = kDescriptorSize;
    DWORD returned = 0;
    const bool answered = DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor,
                                          kDescriptorSize, &returned, nullptr);
    CloseHandle(volume);
    if (!answered || returned < kBusTypeOffset + sizeof(DWORD)) return std::nullopt;
    DWORD bus = 0;
    std::memcpy(&bus, descriptor + kBusTypeOffset, sizeof bus);
    return bus;
}

// A removable drive counts as one for the removable-only list when it is
// attached through USB (or a bus nobody names); a card slot on another bus
// (an SD host, say) is a flash card.
TDriveKind KindOf(const std::wstring& root) {
    switch (GetDriveTypeW(root.c_str())) {
        case DRIVE_REMOVABLE: {
            const auto bus = QueryBusType(DevicePathOf(root[0]));
            if (bus && (*bus == kBusUsb || *bus == kBusUnknown)) return TDriveKind::Removable;
            return TDriveKind::FlashCard;
        }
        case DRIVE_CDROM: return TDriveKind::Optical;
        default: return TDriveKind::HardDisk;
    }
}

// The bytes a scan of the drive reads, found as the scan finds them; where
// the volume cannot be opened (no administrator rights), the size of the file
// system on it.
uint64_t SizeOf(const std::wstring& root) {
    int error = 0;
    uint64_t size = 0;
    if (const auto device = OpenRawDevice(Utf8FromWide(DevicePathOf(root[0])), 512, error))
        if (device->QueryCurrentSize(size, error)) return size;
    ULARGE_INTEGER total{};
    if (GetDiskFreeSpaceExW(root.c_str(), nullptr, &total, nullptr)) return total.QuadPart;
    return 0;
}

// The shell's name for the drive, "Removable Disk (E:)", as the window shows it.
std::string DisplayNameOf(const std::wstring& root, uint64_t size) {
    SHFILEINFOW info{};
    if (SHGetFileInfoW(root.c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME) && info.szDisplayName[0] != L'\0')
        return Utf8FromWide(info.szDisplayName, MAX_PATH);
    const std::string letter = Utf8FromWide(root.substr(0, 2));
    return (size != 0 ? FormatDriveSize(size) + " " : std::string()) + "(" + letter + ")";
}

// The file system's serial number: a card swapped under the same letter has another.
TDriveIdentity IdentityOf(const std::wstring& root) {
    TDriveIdentity identity;
    DWORD serial = 0;
    // An empty card reader answers with an error, not with a box asking for a disk.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &oldMode);
    if (GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) identity.Device = serial;
    SetThreadErrorMode(oldMode, nullptr);
    return identity;
}

std::vector<std::wstring> LogicalDriveRoots() {
    // Room for all 26 roots of four characters and the closing empty text.
    wchar_t buffer[258] = {};
    const DWORD length = GetLogicalDriveStringsW(257, buffer);
    std::vector<std::wstring> roots;
    if (length == 0 || length > 257) return roots;
    for (const wchar_t* root = buffer; *root != L'\0'; root += wcslen(root) + 1) roots.emplace_back(root);
    return roots;
}

// The root of the drive holding the Windows folder, "C:\\"; empty when unknown.
std::wstring SystemRoot() {
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH + 1);
    if (length < 3 || length > MAX_PATH || folder[1] != L':') return std::wstring();
    return std::wstring(folder, 2) + L"\\";
}

}  // namespace

std::vector<TDriveEntry> ListDrives(const TDriveTableRoots& roots) {
    std::vector<TDriveEntry> table;
    const std::wstring systemRoot = roots.SystemFolder.empty() ? std::wstring() : SystemRoot();
    for (const std::wstring& root : LogicalDriveRoots()) {
        TDriveEntry entry;
        entry.Letter = Utf8FromWide(root.substr(0, 2));
        entry.DevicePath = Utf8FromWide(DevicePathOf(root[0]));
        entry.Size = SizeOf(root);
        entry.Kind = KindOf(root);
        entry.DisplayName = DisplayNameOf(root, entry.Size);
        entry.Identity = IdentityOf(root);
        entry.HoldsSystem = !systemRoot.empty() && CompareStringOrdinal(root.c_str(), -1, systemRoot.c_str(), -1, TRUE) == CSTR_EQUAL;
        table.push_back(std::move(entry));
    }
    return table;
}

std::optional<TDriveIdentity> ImageFileIdentity(const std::string& path) {
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known) return std::nullopt;
    TDriveIdentity identity;
    identity.Device = info.dwVolumeSerialNumber;
    identity.File = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return identity;
}

std::optional<std::string> DriveDevicePath(const std::string& letter) {
    // Every letter is a drive the system knows how to open; no table needed,
    // so a drive that came after the list was made is reached as well.
    // Windows has single letters only.
    const auto number = DriveLetterNumber(letter);
    if (!number || *number >= 26) return std::nullopt;
    return "\\\\.\\" + DriveLetterName(*number);
}

}  // namespace orvella
