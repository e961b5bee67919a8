#pragma once
// The report of a scan in DFXML, the form forensic carvers describe their
// finds in: who made it, what was scanned, and for every saved picture its
// name, size, SHA-256 and the runs of the volume its bytes came from, so
// that anyone can cut each file out of the image again and check it. What
// this program adds (the decode check, partial pictures, how the scan ended)
// is in a namespace of its own.
//
// The document is written as the scan goes, one picture at a time, through a
// small buffer: a scan of a card full of pictures needs no more memory for
// its report than a scan of an empty one.

#include <cstdint>
#include <string>

#include "recovery/FoundPicture.h"
#include "recovery/ReportFile.h"
#include "recovery/ScanOutcome.h"

namespace orvella {

extern const char* const kDfxmlNamespace;
extern const char* const kOrvellaReportNamespace;

struct TReportSource {
    std::string ImageFilename;  // the path of the source as scanned
    uint64_t ImageSize = 0;
    uint32_t SectorSize = 0;
};

class TDfxmlReport {
public:
    // Takes the open file and writes the document's start and its creator.
    TDfxmlReport(TFilePtr file, const TReportCreator& creator);
    // Ends a document that End was not called for, so the file is well formed
    // whatever cut the scan short.
    ~TDfxmlReport();
    TDfxmlReport(const TDfxmlReport&) = delete;
    TDfxmlReport& operator=(const TDfxmlReport&) = delete;

    void Source(const TReportSource& source);
    void Picture(const TSavedPicture& picture);
    // Writes how the scan ended, closes the document and the file.
    void End(const TScanOutcome& outcome);

    // The system's error of the first write that failed (the report is
    // incomplete then), or 0.
    int WriteError() const { return writeError_; }

private:
    struct TWriter;
    void Check(int written);
    void Close();

    TFilePtr file_;
    TWriter* writer_ = nullptr;
    int writeError_ = 0;
};

// Text as XML 1.0 can carry it: bytes that are not UTF-8 and the control
// characters XML does not allow become "\xNN", so that a path with such
// bytes still gives a well-formed document that shows where they were.
std::string XmlSafeText(const std::string& text);

}  // namespace orvella
