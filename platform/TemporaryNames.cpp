// The program's own temporary names, told apart from every other name: a
// killed run's leftovers may be removed only when they are surely ours.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/AtomicFile.h"

namespace orvella {

namespace {

bool AllDigits(const std::string& text, size_t first, size_t last) {
    if (first >= last) return false;
    for (size_t i = first; i < last; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// What this program writes: "n.jpg" with n of up to 20 digits, or the probe.
bool OwnFileName(const std::string& name) {
    if (name == "write-test") return true;
    const size_t dot = name.size() >= 4 ? name.size() - 4 : 0;
    return name.size() > 4 && name.size() <= 24 && name.compare(dot, 4, ".jpg") == 0 && AllDigits(name, 0, dot);
}

}  // namespace

// "." + name + "." + pid + ".part", and for a later try "." + 1 to 99.
std::optional<uint64_t> TemporaryFileOwner(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    size_t end = name.size();
    const size_t lastDot = name.rfind('.');
    if (lastDot != std::string::npos && AllDigits(name, lastDot + 1, end)) {
        const std::string attempt = name.substr(lastDot + 1);
        if (attempt.size() > 2 || attempt[0] == '0') return std::nullopt;
        end = lastDot;
    }
    const std::string part = ".part";
    if (end < part.size() || name.compare(end - part.size(), part.size(), part) != 0) return std::nullopt;
    end -= part.size();
    if (end < 2) return std::nullopt;
    const size_t pidDot = name.rfind('.', end - 1);
    if (pidDot == std::string::npos || pidDot == 0 || end - pidDot - 1 > 10 || !AllDigits(name, pidDot + 1, end))
        return std::nullopt;
    if (!OwnFileName(name.substr(1, pidDot - 1))) return std::nullopt;
    return std::stoull(name.substr(pidDot + 1, end - pidDot - 1));
}

}  // namespace orvella
