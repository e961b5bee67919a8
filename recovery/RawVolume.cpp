#include "recovery/RawVolume.h"


#include "base/Exceptions.h"

namespace orvella {

std::string TRawVolume::OpenErrorText() const {
    if (OpenError == 0) return std::string();
    if (OpenError == kErrorNotADriveOrImage) return "not a drive, a partition or a disk image file";
    return SystemErrorText(OpenError);
}

uint8_t OpenRawVolume(const std::string& source, uint32_t imageSectorSize, TRawVolume& volume) {
    volume = TRawVolume();
    int error = 0;
    volume.Handle = OpenRawDevice(source, imageSectorSize, error);
    if (!volume.Handle) {
        volume.OpenError = error;
        return IsNoMediumError(error) ? orNoMedium : orCannotOpen;
    }
    const DISK_GEOMETRY& g = volume.Geometry;
    if (!volume.Handle->GetGeometry(volume.Geometry)) return orNoMedium;
    // A size or a sector size of 0 is an empty drive, never a division by zero later.
    if (g.BytesPerSector == 0 || g.Cylinders <= 0 || g.TracksPerCylinder == 0 || g.SectorsPerTrack == 0)
        return orNoMedium;
    return orOpened;
}

}  // namespace orvella
