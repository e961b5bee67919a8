#include "platform/FileRecipient.h"

#include <charconv>
#include <cstring>

namespace orvella {

namespace {

std::optional<uint32_t> PlainNumber(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    uint32_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<TFileRecipient> FileRecipientFrom(uint32_t effectiveUid, const char* pkexecUid, const char* sudoUid,
                                                const char* sudoGid, const TPrimaryGroupLookup& primaryGroup) {
    if (effectiveUid != 0) return std::nullopt;
    // polkit first: the menu entry starts the window through pkexec, and a
    // pkexec run from a sudo shell was asked for by the pkexec caller.
    if (pkexecUid != nullptr) {
        const auto uid = PlainNumber(pkexecUid);
        if (!uid || *uid == 0) return std::nullopt;
        const auto gid = primaryGroup(*uid);
        if (!gid) return std::nullopt;
        return TFileRecipient{*uid, *gid};
    }
    const auto uid = PlainNumber(sudoUid);
    const auto gid = PlainNumber(sudoGid);
    if (!uid || !gid || *uid == 0) return std::nullopt;
    return TFileRecipient{*uid, *gid};
}

}  // namespace orvella
