#pragma once
// Who the recovered pictures are for. Started through polkit or sudo, the
// program runs as root, and what it makes would belong to root: the user
// could then neither rename nor delete their own pictures. What the program
// makes for the user (the output folder it creates, the date folders, the
// pictures) is given to the user who started it. Windows gives files to the
// account that makes them and an administrator's files stay theirs, so there
// is nobody to give them to.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvella {

class TFolderHandle;

struct TFileRecipient {
    uint32_t Uid = 0;
    uint32_t Gid = 0;
    bool operator==(const TFileRecipient&) const = default;
};

// The primary group of an account, from the password database.
using TPrimaryGroupLookup = std::function<std::optional<uint32_t>(uint32_t uid)>;

// The decision. effectiveUid is this process's; pkexecUid, sudoUid and
// sudoGid the texts of PKEXEC_UID, SUDO_UID and SUDO_GID, or nullptr where
// they are not set. Only root gives files away, and never to root. polkit
// names only the user, whose own group is looked up; sudo names both.
// A value that is not a plain number is not believed.
std::optional<TFileRecipient> FileRecipientFrom(uint32_t effectiveUid, const char* pkexecUid, const char* sudoUid,
                                                const char* sudoGid, const TPrimaryGroupLookup& primaryGroup);

// The same for this process, decided once.
const std::optional<TFileRecipient>& CurrentFileRecipient();

// Gives name, in folder and just made by this program, to the current
// recipient, if there is one. A link in its place is not followed. A failure
// is no reason to lose a picture: the picture stays, with root as its owner.
void GiveToFileRecipient(const TFolderHandle& folder, const std::string& name);

}  // namespace orvella
