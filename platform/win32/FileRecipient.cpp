/*
 * Stands for no file recipient: the current one is always empty, and handing over does nothing.
 */
#include "platform/FileRecipient.h"

namespace orvella {

const std::optional<TFileRecipient>& CurrentFileRecipient() {
    static const std::optional<TFileRecipient> nobody;
    return nobody;
}

void GiveToFileRecipient(const TFolderHandle&, const std::string&) {}

}  // namespace orvella
