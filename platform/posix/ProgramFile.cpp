#include "platform/ProgramFile.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/Exceptions.h"

namespace orvella {

std::string ProgramFile() {
    // The link's length is not known up front; grow until the whole target fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) RaiseLastOSError("Cannot find the program file");
        if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string ProgramFolder() {
    const std::string file = ProgramFile();
    return file.substr(0, file.rfind('/') + 1);
}

}  // namespace orvella
