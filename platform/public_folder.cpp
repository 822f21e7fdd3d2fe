/*
 * Finds the program's public data folder and makes sure it exists: $PUBLIC first, then
 * $XDG_DATA_HOME/mirevo, then ~/.local/share/mirevo.
 */
#include "platform/public_folder.h"

#include <cstdlib>
#include <system_error>

#include "platform/home_folder.h"

namespace mirevo::platform {
namespace {

// An unset variable and an empty one both give null, so an empty value falls through to the next
// choice.
const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

std::filesystem::path locate_public_folder() {
    if (const char* folder = non_empty_env("PUBLIC")) return folder;
    if (const char* data_home = non_empty_env("XDG_DATA_HOME")) {
        return std::filesystem::path(data_home) / "mirevo";
    }
    return homeFolder() / ".local" / "share" / "mirevo";
}

}  // namespace

std::filesystem::path public_folder() {
    std::filesystem::path folder = locate_public_folder();
    std::error_code ignored;
    // A failure to create is ignored: the path is returned whether or not it exists.
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

}  // namespace mirevo::platform
