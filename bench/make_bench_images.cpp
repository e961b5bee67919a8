// Writes the disk images that bench/run.sh times orvella-cli on.
//
//   orvella_make_bench_images random   OUT.img [--size=BYTES] [--seed=N]
//   orvella_make_bench_images pictures OUT.img [--size=BYTES] [--seed=N] [--real=DIR]
//
// "random" is pseudo-random bytes from end to end: the carver's identifier
// test at every byte and nothing else, the fastest a scan can be.
// "pictures" is a drive full of camera-sized JPEGs (2-8 MB, made here) and of
// the real pictures found in DIR, among runs of random bytes and of zeros.
// One picture is placed across each 52,428,800-byte border, where the
// scanner's chunks meet: start of image, identifier, header segments,
// entropy data or end of image cut by the border.
//
// Besides OUT.img it writes OUT.img.expected (the number of pictures placed)
// and, for "pictures", OUT.img.manifest: one line per picture, in volume
// order, "offset size kind".
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint64_t kChunkSize = 52'428'800;  // the scanner's chunk, 50 MiB
constexpr std::uint64_t kDefaultSize = 2ull << 30;

// xoshiro256** seeded through splitmix64: fast enough that writing, not
// generating, sets the pace.
class TRandom {
public:
    explicit TRandom(std::uint64_t seed) {
        for (auto& word : State) {
            seed += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = z ^ (z >> 31);
        }
    }
    std::uint64_t Next() {
        const std::uint64_t result = std::rotl(State[1] * 5, 7) * 9;
        const std::uint64_t t = State[1] << 17;
        State[2] ^= State[0];
        State[3] ^= State[1];
        State[1] ^= State[2];
        State[0] ^= State[3];
        State[2] ^= t;
        State[3] = std::rotl(State[3], 45);
        return result;
    }
    // Uniform enough for sizes and choices; the bias of the modulo is nil
    // for ranges this far below 2^64.
    std::uint64_t Between(std::uint64_t lo, std::uint64_t hi) { return lo + Next() % (hi - lo + 1); }
    void Fill(std::uint8_t* out, std::size_t n) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t w = Next();
            std::memcpy(out + i, &w, 8);
        }
        if (i < n) {
            const std::uint64_t w = Next();
            std::memcpy(out + i, &w, n - i);
        }
    }

private:
    std::array<std::uint64_t, 4> State{};
};

// Buffered sequential writer; big blocks keep the system calls few.
class TImageWriter {
public:
    explicit TImageWriter(const std::string& path) : Path(path), Buffer(kBlock) {
        Fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (Fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    }
    ~TImageWriter() {
        if (Fd >= 0) ::close(Fd);
    }
    TImageWriter(const TImageWriter&) = delete;
    TImageWriter& operator=(const TImageWriter&) = delete;

    std::uint64_t Position() const { return Written + Used; }

    void Put(const std::uint8_t* data, std::size_t n) {
        while (n > 0) {
            const std::size_t take = std::min(n, kBlock - Used);
            std::memcpy(Buffer.data() + Used, data, take);
            Used += take;
            data += take;
            n -= take;
            if (Used == kBlock) Flush();
        }
    }
    void Put(const std::vector<std::uint8_t>& bytes) { Put(bytes.data(), bytes.size()); }

    void PutRandom(TRandom& rng, std::uint64_t n) {
        while (n > 0) {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, kBlock - Used));
            rng.Fill(Buffer.data() + Used, take);
            Used += take;
            n -= take;
            if (Used == kBlock) Flush();
        }
    }
    void PutZeros(std::uint64_t n) {
        while (n > 0) {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, kBlock - Used));
            std::memset(Buffer.data() + Used, 0, take);
            Used += take;
            n -= take;
            if (Used == kBlock) Flush();
        }
    }
    void Close() {
        Flush();
        if (::close(Fd) != 0) throw std::runtime_error("cannot close " + Path + ": " + std::strerror(errno));
        Fd = -1;
    }

private:
    static constexpr std::size_t kBlock = 16u << 20;

    void Flush() {
        std::size_t done = 0;
        while (done < Used) {
            const ssize_t n = ::write(Fd, Buffer.data() + done, Used - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("cannot write " + Path + ": " + std::strerror(errno));
            done += static_cast<std::size_t>(n);
        }
        Written += Used;
        Used = 0;
    }

    std::string Path;
    int Fd = -1;
    std::vector<std::uint8_t> Buffer;
    std::size_t Used = 0;
    std::uint64_t Written = 0;
};

void PutU16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutU16(out, v >> 16);
    PutU16(out, v & 0xFFFF);
}
// Byte by byte: g++ 12 warns falsely about a range insert into an empty vector.
void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
    for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
}

// A marker segment: marker, length (which counts itself), body.
void PutSegment(std::vector<std::uint8_t>& out, std::uint8_t marker, const std::vector<std::uint8_t>& body) {
    out.push_back(0xFF);
    out.push_back(marker);
    PutU16(out, static_cast<unsigned>(body.size() + 2));
    out.insert(out.end(), body.begin(), body.end());
}

// APP1 Exif: a big-endian TIFF header and IFD0 with Make, Model and DateTime.
std::vector<std::uint8_t> ExifBody(std::string_view make, std::string_view model, std::string_view dateTime) {
    std::vector<std::uint8_t> body;
    PutText(body, std::string_view("Exif\0\0", 6));
    std::vector<std::uint8_t> tiff;
    PutText(tiff, "MM");
    PutU16(tiff, 42);
    PutU32(tiff, 8);
    const std::array<std::pair<unsigned, std::string>, 3> tags{{{0x010F, std::string(make) + '\0'},
                                                               {0x0110, std::string(model) + '\0'},
                                                               {0x0132, std::string(dateTime) + '\0'}}};
    std::uint32_t dataOffset = 8 + 2 + 12 * tags.size() + 4;
    PutU16(tiff, tags.size());
    std::vector<std::uint8_t> data;
    for (const auto& [tag, value] : tags) {
        PutU16(tiff, tag);
        PutU16(tiff, 2);  // ASCII
        PutU32(tiff, static_cast<std::uint32_t>(value.size()));
        if (value.size() <= 4) {
            std::string padded = value;
            padded.resize(4, '\0');
            PutText(tiff, padded);
        } else {
            PutU32(tiff, dataOffset + static_cast<std::uint32_t>(data.size()));
            PutText(data, value);
            if (data.size() % 2) data.push_back(0);
        }
    }
    PutU32(tiff, 0);  // no IFD1
    tiff.insert(tiff.end(), data.begin(), data.end());
    body.insert(body.end(), tiff.begin(), tiff.end());
    return body;
}

enum class TFirstSegment { Exif, Jfif, Xmp };

// Everything from SOI to the end of the SOS segment.
std::vector<std::uint8_t> JpegHeader(TRandom& rng, TFirstSegment first, unsigned restartInterval) {
    static constexpr std::array<std::string_view, 7> kMakes{"Canon", "NIKON CORPORATION", "SONY", "FUJIFILM",
                                                            "OLYMPUS IMAGING CORP.", "Panasonic", "PENTAX"};
    const std::size_t maker = rng.Between(0, kMakes.size() - 1);
    const std::string model = "Bench " + std::to_string(rng.Between(100, 999));
    char date[20];
    std::snprintf(date, sizeof date, "20%02u:%02u:%02u %02u:%02u:%02u", static_cast<unsigned>(rng.Between(10, 24)),
                  static_cast<unsigned>(rng.Between(1, 12)), static_cast<unsigned>(rng.Between(1, 28)),
                  static_cast<unsigned>(rng.Between(0, 23)), static_cast<unsigned>(rng.Between(0, 59)),
                  static_cast<unsigned>(rng.Between(0, 59)));

    std::vector<std::uint8_t> out{0xFF, 0xD8};
    if (first == TFirstSegment::Jfif) {
        std::vector<std::uint8_t> jfif;
        PutText(jfif, std::string_view("JFIF\0", 5));
        jfif.insert(jfif.end(), {1, 1, 1, 0, 72, 0, 72, 0, 0});
        PutSegment(out, 0xE0, jfif);
    } else if (first == TFirstSegment::Xmp) {
        std::vector<std::uint8_t> xmp;
        PutText(xmp, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29));
        PutText(xmp, "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>"
                     "<?xpacket end='w'?>");
        PutSegment(out, 0xE1, xmp);
    }
    PutSegment(out, 0xE1, ExifBody(kMakes[maker], model, date));

    for (std::uint8_t table = 0; table < 2; ++table) {
        std::vector<std::uint8_t> dqt{table};
        for (unsigned i = 0; i < 64; ++i) dqt.push_back(static_cast<std::uint8_t>(2 + (i * 3 + table * 5) % 97));
        PutSegment(out, 0xDB, dqt);
    }

    const unsigned width = 4000, height = 3000;
    std::vector<std::uint8_t> sof{8};
    PutU16(sof, height);
    PutU16(sof, width);
    sof.insert(sof.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    PutSegment(out, 0xC0, sof);

    std::vector<std::uint8_t> dri;
    PutU16(dri, restartInterval);
    PutSegment(out, 0xDD, dri);

    // A DC table (the usual luminance one) and an AC table whose 162
    // symbols are every run/size pair plus end-of-block and the zero run.
    std::vector<std::uint8_t> dht{0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    for (std::uint8_t v = 0; v < 12; ++v) dht.push_back(v);
    dht.insert(dht.end(), {0x10, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D, 0x00, 0xF0});
    for (unsigned run = 0; run < 16; ++run)
        for (unsigned size = 1; size <= 10; ++size) dht.push_back(static_cast<std::uint8_t>(run << 4 | size));
    PutSegment(out, 0xC4, dht);

    PutSegment(out, 0xDA, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 0x3F, 0});
    return out;
}

// Entropy-coded data of exactly n bytes: random, every 0xFF stuffed with a
// 0x00, and a restart marker now and then, so that the first 0xFF 0xD9 in
// the picture is the end-of-image marker written after it.
void PutEntropyData(TImageWriter& writer, TRandom& rng, std::uint64_t n) {
    static std::vector<std::uint8_t> block(1u << 20);
    std::uint64_t nextRestart = rng.Between(8'000, 200'000);
    unsigned restart = 0;
    std::size_t used = 0;
    auto flushIfFull = [&](std::size_t room) {
        if (used + room > block.size()) {
            writer.Put(block.data(), used);
            used = 0;
        }
    };
    while (n > 0) {
        flushIfFull(16);
        if (nextRestart == 0) {
            if (n >= 2) {
                block[used++] = 0xFF;
                block[used++] = static_cast<std::uint8_t>(0xD0 + restart);
                restart = (restart + 1) % 8;
                n -= 2;
                nextRestart = rng.Between(8'000, 200'000);
                continue;
            }
            nextRestart = n;  // no room for a marker in the last byte
        }
        std::uint64_t w = rng.Next();
        // Fast path: eight bytes without 0xFF (about 97 % of words).
        const std::uint64_t inverted = ~w;
        const bool hasFF = ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
        if (!hasFF && n >= 8 && nextRestart >= 8) {
            std::memcpy(block.data() + used, &w, 8);
            used += 8;
            n -= 8;
            nextRestart -= 8;
            continue;
        }
        for (int i = 0; i < 8 && n > 0 && nextRestart > 0; ++i, w >>= 8) {
            std::uint8_t b = static_cast<std::uint8_t>(w);
            if (b == 0xFF) {
                if (n < 2) b = 0x7F;  // no room for the stuffing byte
                else {
                    block[used++] = 0xFF;
                    block[used++] = 0x00;
                    n -= 2;
                    nextRestart = nextRestart > 2 ? nextRestart - 2 : 0;
                    continue;
                }
            }
            block[used++] = b;
            --n;
            --nextRestart;
        }
    }
    writer.Put(block.data(), used);
}

struct TPicture {
    // A real picture's bytes, or empty for one made here of Size bytes.
    const std::vector<std::uint8_t>* Real = nullptr;
    std::string RealName;
    TFirstSegment First = TFirstSegment::Exif;
    std::uint64_t Size = 0;
};

void PutPicture(TImageWriter& writer, TRandom& rng, const TPicture& picture) {
    if (picture.Real) {
        writer.Put(*picture.Real);
        return;
    }
    const auto header = JpegHeader(rng, picture.First, static_cast<unsigned>(rng.Between(64, 1024)));
    writer.Put(header);
    PutEntropyData(writer, rng, picture.Size - header.size() - 2);
    const std::uint8_t eoi[2] = {0xFF, 0xD9};
    writer.Put(eoi, 2);
}

std::string KindOf(const TPicture& picture) {
    if (picture.Real) return "real:" + picture.RealName;
    switch (picture.First) {
        case TFirstSegment::Jfif: return "made:jfif";
        case TFirstSegment::Xmp: return "made:xmp";
        default: return "made:exif";
    }
}

// Gaps between pictures: nothing at all, a few bytes, or up to 3 MB of
// random bytes, zeros, or both.
void PutGap(TImageWriter& writer, TRandom& rng, std::uint64_t n) {
    switch (rng.Between(0, 2)) {
        case 0: writer.PutRandom(rng, n); break;
        case 1: writer.PutZeros(n); break;
        default:
            writer.PutZeros(n / 2);
            writer.PutRandom(rng, n - n / 2);
    }
}

std::uint64_t GapLength(TRandom& rng) {
    switch (rng.Between(0, 7)) {
        case 0: return 0;
        case 1: return rng.Between(1, 64);
        default: return rng.Between(4'096, 3'000'000);
    }
}

class TPicturePicker {
public:
    TPicturePicker(TRandom& rng, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& real)
        : Rng(rng), Real(real) {}

    TPicture Next(bool madeOnly = false) {
        TPicture picture;
        ++Count;
        if (!madeOnly && !Real.empty() && Count % 5 == 0) {
            const auto& [name, bytes] = Real[NextReal++ % Real.size()];
            picture.Real = &bytes;
            picture.RealName = name;
            picture.Size = bytes.size();
            return picture;
        }
        const auto roll = Rng.Between(0, 19);
        picture.First = roll == 0 ? TFirstSegment::Xmp : roll < 3 ? TFirstSegment::Jfif : TFirstSegment::Exif;
        picture.Size = Rng.Between(2'000'000, 8'000'000);
        return picture;
    }

private:
    TRandom& Rng;
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& Real;
    std::uint64_t Count = 0;
    std::size_t NextReal = 0;
};

// Where the picture placed across border k starts, by the part of it that
// the border cuts. Offsets before the border up to 35 bytes put the start of
// image or the identifier across it; up to 50 bytes after it is where the
// scan window is rebased.
std::uint64_t BorderStart(std::uint64_t border, std::uint64_t k, std::uint64_t size) {
    static constexpr std::array<std::uint64_t, 14> kCloseBefore{1, 2, 3, 4, 5, 6, 7, 8, 12, 29, 33, 34, 35, 36};
    switch (k % 5) {
        case 0: return border - kCloseBefore[(k / 5) % kCloseBefore.size()];  // start, identifier
        case 1: return border + (k * 7) % 51;                                 // just after the border
        case 2: return border - size + 1 + (k % 2);  // end of image: 0xFF|0xD9 split, or just before
        case 3: return border - 40 - (k * 97) % 600;  // the header segments
        default: return border - size / 2;            // the entropy-coded data
    }
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> LoadRealPictures(const std::string& dir) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> pictures;
    if (dir.empty()) return pictures;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        auto ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (entry.is_regular_file() && (ext == ".jpg" || ext == ".jpeg")) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
            throw std::runtime_error(path.string() + " does not start with a JPEG start-of-image marker");
        pictures.emplace_back(path.filename().string(), std::move(bytes));
    }
    return pictures;
}

struct TPlaced {
    std::uint64_t Offset;
    std::uint64_t Size;
    std::string Kind;
};

std::vector<TPlaced> WritePicturesImage(TImageWriter& writer, TRandom& rng, std::uint64_t size,
                                        const std::string& realDir) {
    const auto real = LoadRealPictures(realDir);
    TPicturePicker picker(rng, real);
    std::vector<TPlaced> placed;
    auto place = [&](const TPicture& picture, const std::string& note) {
        placed.push_back({writer.Position(), picture.Size, KindOf(picture) + note});
        PutPicture(writer, rng, picture);
    };

    std::uint64_t k = 1;
    while (true) {
        const TPicture picture = picker.Next();
        const std::uint64_t gap = GapLength(rng);
        const std::uint64_t border = k * kChunkSize;
        const bool borderAhead = border < size;
        if (borderAhead && writer.Position() + gap + picture.Size + 16 > border - 8'000'000) {
            // The next picture would reach the border's neighbourhood: put
            // the border's own picture there instead, at its exact place.
            TPicture across = picker.Next(true);
            const std::uint64_t start = BorderStart(border, k, across.Size);
            if (start < writer.Position() || start + across.Size + 16 > size)
                throw std::runtime_error("layout error near border " + std::to_string(k));
            PutGap(writer, rng, start - writer.Position());
            place(across, " across-border-" + std::to_string(k) + "@" + std::to_string(static_cast<std::int64_t>(
                                                                              start - border)));
            ++k;
            continue;
        }
        if (writer.Position() + gap + picture.Size + 16 > size) break;
        PutGap(writer, rng, gap);
        place(picture, "");
    }
    writer.PutRandom(rng, size - writer.Position());
    return placed;
}

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: orvella_make_bench_images random|pictures OUT.img [--size=BYTES] [--seed=N] "
                 "[--real=DIR]\n");
    std::exit(2);
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) Usage();
    const std::string kind = argv[1];
    const std::string outPath = argv[2];
    std::uint64_t size = kDefaultSize;
    std::uint64_t seed = 20240501;
    std::string realDir;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--size=")) size = std::stoull(std::string(arg.substr(7)));
        else if (arg.starts_with("--seed=")) seed = std::stoull(std::string(arg.substr(7)));
        else if (arg.starts_with("--real=")) realDir = arg.substr(7);
        else Usage();
    }
    if (kind != "random" && kind != "pictures") Usage();
    if (kind == "pictures" && size < 2 * kChunkSize) {
        std::fprintf(stderr, "a pictures image needs at least %llu bytes\n",
                     static_cast<unsigned long long>(2 * kChunkSize));
        return 2;
    }

    try {
        // Written under a temporary name, so that an interrupted run never
        // leaves an image that looks finished.
        const std::string partPath = outPath + ".part";
        TRandom rng(seed);
        std::vector<TPlaced> placed;
        {
            TImageWriter writer(partPath);
            if (kind == "random") writer.PutRandom(rng, size);
            else placed = WritePicturesImage(writer, rng, size, realDir);
            writer.Close();
        }
        std::string manifest;
        for (const auto& p : placed)
            manifest += std::to_string(p.Offset) + " " + std::to_string(p.Size) + " " + p.Kind + "\n";
        WriteText(outPath + ".manifest", manifest);
        WriteText(outPath + ".expected", std::to_string(placed.size()) + "\n");
        std::filesystem::rename(partPath, outPath);
        std::printf("%s: %llu bytes, %zu pictures\n", outPath.c_str(), static_cast<unsigned long long>(size),
                    placed.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvella_make_bench_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
