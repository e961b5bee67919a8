/*
 * Works out once per process which user and group should own the files the program makes, from the
 * effective user id and the PKEXEC_UID, SUDO_UID and SUDO_GID variables, and hands single entries
 * of an open folder over to them; PrimaryGroupOf gives FileRecipientFrom a way to find a user's
 * primary group.
 */
#include "platform/FileRecipient.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/FolderHandle.h"

namespace orvella {

namespace {

// The group comes from the password database; a failed lookup and a user id with no entry both
// give nullopt.
std::optional<uint32_t> PrimaryGroupOf(uint32_t uid) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit, so 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return static_cast<uint32_t>(found->pw_gid);
}

}  // namespace

const std::optional<TFileRecipient>& CurrentFileRecipient() {
    // A function-local static, so the environment is read on the first call only and later changes
    // to it are not seen.
    static const std::optional<TFileRecipient> recipient =
        FileRecipientFrom(static_cast<uint32_t>(geteuid()), std::getenv("PKEXEC_UID"), std::getenv("SUDO_UID"),
                          std::getenv("SUDO_GID"), PrimaryGroupOf);
    return recipient;
}

void GiveToFileRecipient(const TFolderHandle& folder, const std::string& name) {
    const auto& recipient = CurrentFileRecipient();
    if (!recipient || !folder.Valid()) return;
    // AT_SYMLINK_NOFOLLOW changes a link's own owner, not its target's; the result is dropped, so
    // a refused change leaves the file as it was.
    static_cast<void>(fchownat(static_cast<int>(folder.Native()), name.c_str(), static_cast<uid_t>(recipient->Uid),
                               static_cast<gid_t>(recipient->Gid), AT_SYMLINK_NOFOLLOW));
}

}  // namespace orvella
