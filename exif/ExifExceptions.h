#pragma once
// Errors of the EXIF reader. A damaged stream raises EReadError (base/);
// these two say that the bytes are not the structure the caller expected.

#include <string>

#include "base/Exceptions.h"

namespace orvella {

// The stream does not start with a JPEG start-of-image marker.
class EInvalidJPEGHeader : public Exception {
public:
    EInvalidJPEGHeader() : Exception("Invalid JPEG header: no start-of-image marker") {}
};

// No readable TIFF header and first-directory offset where one was expected.
class EInvalidTiffData : public Exception {
public:
    EInvalidTiffData() : Exception("Invalid TIFF data") {}
};

// A JPEG image holder was given a stream whose header it cannot read.
class EJPEGImageError : public Exception {
public:
    explicit EJPEGImageError(const std::string& reason) : Exception("JPEG error: " + reason) {}
};

}  // namespace orvella
