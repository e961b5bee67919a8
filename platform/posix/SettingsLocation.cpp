/*
 * Picks where settings.ini lives: in the program's folder when that is writable and not below
 * /usr/, otherwise in an orvella folder inside the user's configuration folder.
 * CurrentSettingsPlaces reads the program folder, XDG_CONFIG_HOME and HOME once; the other
 * functions work only from the places they are handed. Choosing the user file also creates its
 * folders.
 */
#include "platform/SettingsLocation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/ProgramFile.h"

namespace orvella {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Even root can write below /usr, but the package manager owns it.
bool IsProgramsOwnFolder(const std::string& folder) {
    return !folder.empty() && !folder.starts_with("/usr/") && access(folder.c_str(), W_OK) == 0;
}

std::string AccountHome() {
    const passwd* account = getpwuid(geteuid());
    return account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.ends_with('/')) path.pop_back();
    return path;
}

std::string ConfigFolder(const TSettingsPlaces& places) {
    // A relative XDG_CONFIG_HOME is ignored: "/home/a/cfg//" gives "/home/a/cfg", while "cfg"
    // falls back to HOME/.config, or to the account's home from the password database when HOME is
    // empty.
    if (places.ConfigHome.starts_with('/')) return WithoutTrailingSlashes(places.ConfigHome);
    return WithoutTrailingSlashes(places.Home.empty() ? AccountHome() : places.Home) + "/.config";
}

// Makes each missing folder of path; private, as configuration folders are.
void MakeFolders(const std::string& path) {
    // The search starts past the first character, so the root is never made; for "/a/b" it makes
    // "/a", then "/a/b" once find answers npos and substr takes the whole path.
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0700);  // an existing folder answers EEXIST, which is fine
        if (slash == std::string::npos) break;
    }
}

}  // namespace

TSettingsPlaces CurrentSettingsPlaces() {
    return {ProgramFolder(), Environment("XDG_CONFIG_HOME"), Environment("HOME")};
}

std::string SettingsFileName(const TSettingsPlaces& places) {
    if (IsProgramsOwnFolder(places.ProgramFolder)) return places.ProgramFolder + "settings.ini";
    return UserSettingsFileName(places);
}

std::string UserSettingsFileName(const TSettingsPlaces& places) {
    const std::string folder = ConfigFolder(places) + "/orvella";
    MakeFolders(folder);
    return folder + "/settings.ini";
}

}  // namespace orvella
