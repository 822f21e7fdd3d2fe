/*
 * Takes a non-empty $HOME, else the password entry of the real user id, else the working folder,
 * which is an empty path if that also fails.
 */
#include "platform/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace mirevo::platform {

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    char buffer[4096];
    passwd entry{};
    passwd* found = nullptr;
    // A lookup failure, such as an entry too large for the buffer, falls through to the working
    // folder.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

}  // namespace mirevo::platform
