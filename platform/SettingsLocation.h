#pragma once
// Where settings.ini lives. Beside the program, where a portable copy keeps
// everything in one folder; but an installed program's folder belongs to the
// system, so there the file goes to the user's configuration folder, and a
// click on an option never fails for want of a writable folder.

#include <string>

namespace orvella {

struct TSettingsPlaces {
    std::string ProgramFolder;  // ending in its separator
    std::string ConfigHome;     // $XDG_CONFIG_HOME, on Windows %APPDATA%; used only when it is an absolute path
    std::string Home;           // $HOME, on Windows %USERPROFILE%; the account's home folder when empty
};

// The places of this run: ProgramFolder() and the environment.
TSettingsPlaces CurrentSettingsPlaces();

// ProgramFolder + "settings.ini" when that folder is writable and not under
// /usr; otherwise <config>/orvella/settings.ini, where <config> is ConfigHome
// or Home + "/.config". Missing folders on that path are made (mode 0700);
// when that fails the path is still given and the first write reports why.
// On Windows: beside the program when a file can be made there, otherwise
// <ConfigHome or Home\AppData\Roaming>\Orvella\settings.ini.
std::string SettingsFileName(const TSettingsPlaces& places = CurrentSettingsPlaces());

// The user's own settings file, whatever the program's folder:
// <config>/orvella/settings.ini (on Windows <config>\Orvella\settings.ini),
// its folders made as above. The window keeps its settings there while a
// scan reads the drive that holds the program's folder.
std::string UserSettingsFileName(const TSettingsPlaces& places = CurrentSettingsPlaces());

}  // namespace orvella
