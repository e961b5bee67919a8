/*
 * Turns the program's argument list into a TCliOptions and can also render arguments back as one
 * shell-quoted line. ParseCliOptions builds a writable argv, runs getopt_long over kLongOptions
 * and hands each option code with its value to ApplyOption, which calls the matching Parse* helper
 * and writes into the options. --only flags are gathered in a TOnlyKinds and become SourceFilter
 * only once every option has been read. getopt's globals (optind, opterr, optopt, optarg) are
 * shared state; the parse resets optind and opterr before it starts, and --help, --version and
 * --list-drives return before the two operands are checked.
 */
#include "cli/CliOptions.h"

#include "recovery/kinds/OtherKindsProbe.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <string_view>


namespace orvella {

// The ranges and defaults this text states match the limits below and the member defaults of
// TCliOptions, so a change to one needs the other.
const char* const kCliUsage =
    "Usage: orvella-cli [--quiet] [--sector-size=N] [--max-picture-size=MiB] [--only=KINDS] [--sort=BY]\n"
    "                   [--report=FILE] [--deep] [--kinds=LIST] SOURCE OUTPUT_FOLDER\n"
    "       orvella-cli --list-drives | --help | --version\n"
    "\n"
    "Finds every JPEG picture on SOURCE, read as raw bytes from the first to the\n"
    "last, and writes each as OUTPUT_FOLDER/1.jpg, 2.jpg, ... Deleted pictures and\n"
    "pictures on a damaged file system are found too. SOURCE is never written to,\n"
    "and no file already in OUTPUT_FOLDER is replaced: the numbers go on after the\n"
    "highest one there.\n"
    "\n"
    "  SOURCE            a block device, a partition, a loop device or a disk image\n"
    "                    file, or a drive letter such as E: from --list-drives\n"
    "                    (write ./E: for a file of that name)\n"
    "  OUTPUT_FOLDER     where the pictures go (created with its parents); it must\n"
    "                    not be on the drive being scanned\n"
    "  --quiet           no live progress line on stderr\n"
    "  --sector-size=N   sector size of an image file in bytes: a power of two from\n"
    "                    512 to 65536 (default 512)\n"
    "  --max-picture-size=MiB\n"
    "                    the largest picture kept, 1 to 1024 MiB (default 64 MiB);\n"
    "                    a longer run of data is taken for a damaged picture\n"
    "  --only=KINDS      keep only pictures made by a camera or phone (camera), by\n"
    "                    graphics software (software), or both (camera,software),\n"
    "                    judged by the picture's EXIF Make and Software; default: all.\n"
    "                    Given twice, the kinds add up\n"
    "  --sort=BY         none, day, month or year: one folder per day, month or year\n"
    "                    the picture was taken (\"Unknown Date\" without a date)\n"
    "  --deep            thorough search (slower): check every picture by decoding\n"
    "                    it, put together pictures stored in pieces, and save\n"
    "                    pictures cut off before their end under Partial/\n"
    "  --report=FILE     write a DFXML report of the scan to FILE, a new file that\n"
    "                    must not be on the drive being scanned: the program, its\n"
    "                    version and command line, SOURCE with its size and sector\n"
    "                    size, and for every saved picture its name below\n"
    "                    OUTPUT_FOLDER, its size, its SHA-256, the byte runs of\n"
    "                    SOURCE it was cut from (img_offset, len, file_offset), and\n"
    "                    the result of its decode check where one was made; at the\n"
    "                    end, how the scan ended. It is written as the scan goes\n"
    "                    and closed whole also when the scan fails or is stopped\n"
    "  --kinds=LIST      the kinds of picture to find, comma-separated: jpeg, raw\n"
    "                    (camera RAW: CR2, CR3, NEF, ARW, DNG, ORF, RW2, PEF, RAF)\n"
    "                    and heic (HEIC, AVIF); default jpeg. Numbers run on across\n"
    "                    the kinds (1.jpg, 2.cr2, 3.heic, ...), and the JPEG\n"
    "                    previews inside a RAW file that is saved are not saved again\n"
    "  --list-drives     list the drives with their letters, as the window shows\n"
    "                    them: letter, caption, device and size in bytes, one\n"
    "                    drive per line, separated by tabs\n"
    "  --help            show this text\n"
    "  --version         show the program version\n"
    "\n"
    "Exit status: 0 completed, 1 SOURCE cannot be read or holds no medium,\n"
    "2 usage error or refused OUTPUT_FOLDER, 3 the scan ended on an error or its\n"
    "report could not be written, 130 interrupted.\n";

namespace {

constexpr uint32_t kSmallestSectorSize = 512;
constexpr uint32_t kLargestSectorSize = 65536;
constexpr uint32_t kLargestPictureMiB = 1024;

// Long-only codes start at 256 so none can equal a one-byte short option such as 'q' or 'h';
// OffendingOption uses opSectorSize as that boundary.
enum : int { opSectorSize = 256, opMaxPictureSize, opOnly, opSort, opVersion, opListDrives, opReport, opDeep, opKinds };

// With a null flag pointer getopt_long returns the val column itself, and the all-zero entry ends
// the table as getopt_long requires.
const option kLongOptions[] = {
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, opVersion},
    {"list-drives", no_argument, nullptr, opListDrives},
    {"deep", no_argument, nullptr, opDeep},
    {"sector-size", required_argument, nullptr, opSectorSize},
    {"max-picture-size", required_argument, nullptr, opMaxPictureSize},
    {"only", required_argument, nullptr, opOnly},
    {"sort", required_argument, nullptr, opSort},
    {"report", required_argument, nullptr, opReport},
    {"kinds", required_argument, nullptr, opKinds},
    {nullptr, 0, nullptr, 0},
};

// from_chars takes no sign or leading space and fails on a value above the uint32_t range;
// requiring ptr == end rejects trailing text such as "512x".
bool ParseNumber(const std::string& text, uint32_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// "camera", "software" or both, comma-separated, in any order; each says so in its flag.
bool ParseOnly(const std::string& text, bool& camera, bool& software) {
    size_t start = 0;
    // The loop runs while start <= size, so an empty text, ",camera" or "camera," produces an
    // empty piece, which is refused.
    while (start <= text.size()) {
        // npos is clamped to the text's size for the last piece: for "camera,software" the pieces
        // are [0,6) and [7,15), and start becomes 16, which ends the loop.
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string kind = text.substr(start, comma - start);
        if (kind == "camera")
            camera = true;
        else if (kind == "software")
            software = true;
        else
            return false;
        start = comma + 1;
    }
    return true;
}

// "jpeg", "raw" and "heic", comma-separated, at least one; the last one given counts.
bool ParseKinds(const std::string& text, uint8_t& kinds) {
    // Flags gather in found and reach kinds only when every piece is valid, so a bad list leaves
    // the earlier value and a later valid --kinds replaces an earlier one; a repeated name such as
    // "jpeg,jpeg" is harmless.
    uint8_t found = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string kind = text.substr(start, comma - start);
        if (kind == "jpeg")
            found |= pkJpeg;
        else if (kind == "raw")
            found |= pkRaw;
        else if (kind == "heic")
            found |= pkHeic;
        else
            return false;
        start = comma + 1;
    }
    kinds = found;
    return true;
}

bool ParseSort(const std::string& text, TSortMode& mode) {
    const struct {
        const char* name;
        TSortMode mode;
    } modes[] = {{"none", TSortMode::smNone}, {"day", TSortMode::smDay}, {"month", TSortMode::smMonth},
                 {"year", TSortMode::smYear}};
    // Names match exactly, letter case included, so "Day" is refused.
    for (const auto& m : modes)
        if (text == m.name) {
            mode = m.mode;
            return true;
        }
    return false;
}

// Sector sizes are powers of two; anything else is a typing mistake.
bool ParseSectorSize(const std::string& text, uint32_t& value) {
    // The bit test holds only for zero and powers of two, and zero is already below the lower
    // bound: 4096 & 4095 is 0, while 1000 & 999 is 992.
    return ParseNumber(text, value) && value >= kSmallestSectorSize && value <= kLargestSectorSize &&
           (value & (value - 1)) == 0;
}

bool ParseMaxPictureSize(const std::string& text, int64_t& bytes) {
    uint32_t mebibytes = 0;
    if (!ParseNumber(text, mebibytes) || mebibytes < 1 || mebibytes > kLargestPictureMiB) return false;
    // The count is widened before multiplying; 64 gives 67108864, the TCliOptions default, and
    // 1024 gives 1073741824.
    bytes = static_cast<int64_t>(mebibytes) * 1048576;
    return true;
}

// The option getopt_long stopped at, as the user typed it.
std::string OffendingOption(char* const* argv, int optionIndex) {
    // A bad short option leaves its character in optopt; a zero optopt or a long option's code of
    // 256 or more instead uses the argument word before optind.
    if (optopt != 0 && optopt < opSectorSize) return std::string("-") + static_cast<char>(optopt);
    const std::string typed = argv[optionIndex - 1];
    // The value is cut off at '=', so "--colour=red" is reported as "--colour".
    return typed.substr(0, typed.find('='));
}

// --only names the kinds kept; given more than once, the kinds add up.
struct TOnlyKinds {
    // Both flags stay false when --only is never given; SourceFilterOf decides what that means.
    bool Camera = false;
    bool Software = false;
};

// Applies one option with its value; false with the message on a bad value.
bool ApplyOption(int option, const std::string& value, TCliOptions& options, TOnlyKinds& only, std::string& error) {
    switch (option) {
        case 'q': options.Quiet = true; return true;
        case 'h': options.ShowHelp = true; return true;
        case opVersion: options.ShowVersion = true; return true;
        case opListDrives: options.ListDrives = true; return true;
        case opDeep: options.Deep = true; return true;
        case opSectorSize:
            // The parsers write straight into the options, so a later valid --sector-size,
            // --max-picture-size or --sort simply overrides an earlier one.
            if (ParseSectorSize(value, options.SectorSize)) return true;
            error = "invalid sector size '" + value + "' (a power of two from 512 to 65536)";
            return false;
        case opMaxPictureSize:
            if (ParseMaxPictureSize(value, options.MaxPictureSize)) return true;
            error = "invalid --max-picture-size '" + value + "' (a number of MiB from 1 to 1024)";
            return false;
        case opOnly:
            if (ParseOnly(value, only.Camera, only.Software)) return true;
            error = "invalid --only '" + value + "' (camera, software or camera,software)";
            return false;
        case opSort:
            if (ParseSort(value, options.SortMode)) return true;
            error = "invalid --sort '" + value + "' (none, day, month or year)";
            return false;
        case opReport:
            // "--report=" with nothing after '=' arrives as an empty value and is refused below.
            options.ReportPath = value;
            if (!value.empty()) return true;
            error = "--report needs a file name";
            return false;
        case opKinds:
            if (ParseKinds(value, options.Kinds)) return true;
            error = "invalid --kinds '" + value + "' (jpeg, raw and heic, comma-separated)";
            return false;
        default: return false;
    }
}

}  // namespace

std::string CommandLineText(const std::vector<std::string>& args) {
    // Only arguments made entirely of these characters are written bare; kPlain holds no space,
    // quote, '$', '*' or other character a shell treats specially.
    static constexpr std::string_view kPlain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_=+./,:@%";
    std::string text;
    for (const std::string& arg : args) {
        if (!text.empty()) text += ' ';
        // An empty argument fails the !arg.empty() test, so it is written as '' and survives as an
        // argument.
        if (!arg.empty() && arg.find_first_not_of(kPlain) == std::string::npos) {
            text += arg;
            continue;
        }
        text += '\'';
        // Inside single quotes a quote cannot be escaped, so each one closes the quoting, adds \'
        // and reopens it: it's becomes 'it'\''s'.
        for (char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        text += '\'';
    }
    return text;
}

std::optional<TCliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error) {
    // getopt_long wants a writable argv with the program name in front.
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back("orvella-cli");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once storage is complete, because they point into its strings;
    // storage must stay unchanged while getopt_long uses argv.
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    TCliOptions options;
    TOnlyKinds only;
    optind = 0;  // a fresh scan, also when parsing a second time
    opterr = 0;  // the messages are ours
    for (;;) {
        // The leading ':' makes a missing value return ':' rather than '?', which is how the two
        // errors below are told apart.
        const int option = getopt_long(argc, argv.data(), ":qh", kLongOptions, nullptr);
        if (option == -1) break;
        if (option == '?') {
            error = "unknown option '" + OffendingOption(argv.data(), optind) + "'";
            return std::nullopt;
        }
        if (option == ':') {
            error = "option '" + OffendingOption(argv.data(), optind) + "' needs a value";
            return std::nullopt;
        }
        // optarg is null for options without a value; ApplyOption then receives an empty string.
        if (!ApplyOption(option, optarg != nullptr ? optarg : "", options, only, error)) return std::nullopt;
    }
    // Combined only after the loop, so two --only options add up as the usage text says.
    options.SourceFilter = SourceFilterOf(only.Camera, only.Software);
    // These three need no SOURCE or OUTPUT_FOLDER, and operands given with them are not checked.
    if (options.ShowHelp || options.ShowVersion || options.ListDrives) return options;

    // Operands are read from argv rather than args because GNU getopt_long permutes argv, moving
    // operands that sit between options to the end, from optind on.
    const std::vector<std::string> operands(argv.begin() + optind, argv.begin() + argc);
    if (operands.size() != 2) {
        error = operands.size() < 2 ? "SOURCE and OUTPUT_FOLDER are needed" : "too many arguments";
        return std::nullopt;
    }
    options.Source = operands[0];
    options.OutputFolder = operands[1];
    // An empty word is still counted as an operand by getopt_long, so "" passes the count check
    // and is refused here.
    if (options.Source.empty() || options.OutputFolder.empty()) {
        error = "SOURCE and OUTPUT_FOLDER must not be empty";
        return std::nullopt;
    }
    return options;
}

}  // namespace orvella
