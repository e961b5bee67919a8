#pragma once
// What a scan is asked to do: one value that a front end fills and hands to
// the worker, so that every option arrives together and typed.

#include <cstdint>
#include <string>

#include "recovery/OutputFolder.h"
#include "recovery/ReportFile.h"

namespace orvella {

// Which pictures a scan keeps, by the origin their EXIF block names. The
// values are the ones the settings file and the command line have always
// used: 1 any picture, 2 made by a camera or phone (IFD0 holds a usable Make),
// 4 made or edited by software (a usable Software), 6 either of the two.
enum class TSourceFilter : uint8_t { sfAnyPicture = 1, sfCamera = 2, sfSoftware = 4, sfCameraOrSoftware = 6 };

constexpr TSourceFilter operator|(TSourceFilter a, TSourceFilter b) {
    return static_cast<TSourceFilter>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool Keeps(TSourceFilter filter, TSourceFilter kind) {
    return (static_cast<uint8_t>(filter) & static_cast<uint8_t>(kind)) != 0;
}

// The filter of the two choices a user has: either alone keeps that kind,
// both keep either kind, none keeps every picture.
constexpr TSourceFilter SourceFilterOf(bool cameraOnly, bool softwareOnly) {
    if (cameraOnly && softwareOnly) return TSourceFilter::sfCameraOrSoftware;
    if (cameraOnly) return TSourceFilter::sfCamera;
    if (softwareOnly) return TSourceFilter::sfSoftware;
    return TSourceFilter::sfAnyPicture;
}

// The date folders pictures are sorted into; the values are the settings
// file's and the order of the choices in the window.
enum class TSortMode : uint8_t { smNone = 0, smDay = 1, smMonth = 2, smYear = 3 };

struct TScanRequest {
    std::string SourcePath;          // block device, partition, loop device or image file
    uint32_t ImageSectorSize = 512;  // sector size assumed for an image file
    // The output folder as the front end prepared it (PrepareOutputFolder):
    // every picture goes into that open folder, whatever its path leads to
    // meanwhile. Without an open folder the worker makes the path itself.
    TOutputFolder TargetFolder;
    TSourceFilter SourceFilter = TSourceFilter::sfAnyPicture;
    TSortMode SortMode = TSortMode::smNone;
    int64_t MaxPictureSize = 64 * 1048576;  // a longer picture is taken for damaged data
    // Check every picture by decoding it, put pictures stored in pieces back
    // together and keep cut-off ones apart (slower).
    bool Deep = false;
    // The kinds of picture looked for (TPictureKinds bits): JPEG alone unless
    // camera RAW or HEIC are asked for too.
    uint8_t Kinds = 1;
    bool ShutdownWhenDone = false;
    bool OpenFolderWhenDone = true;  // the command line leaves the file manager closed
    // The report of the scan, a DFXML document: written when the front end
    // made its file (PrepareReportFile), as the output folder is prepared.
    TReportFile Report;
};

}  // namespace orvella
