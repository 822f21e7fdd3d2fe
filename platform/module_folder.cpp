/*
 * Finds the folder of the running module and decides where a named folder beside it should live.
 * It goes beside the module only when the module sits in a CMake build tree and the user may write
 * there, otherwise under the user's state folder. folderBesideModule gathers the three facts, and
 * chooseFolderBesideModule only decides.
 */
#include "platform/module_folder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/home_folder.h"

namespace mirevo::platform {

std::filesystem::path moduleFolder() {
    std::error_code ec;
    Dl_info info{};
    // dladdr on this function's own address names the file that holds it, which may be a shared
    // library rather than the executable.
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) != 0 && info.dli_fname &&
        *info.dli_fname) {
        const std::filesystem::path module = std::filesystem::canonical(info.dli_fname, ec);
        if (!ec && module.has_parent_path()) return module.parent_path();
    }
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && program.has_parent_path()) return program.parent_path();
    return std::filesystem::current_path(ec);
}

bool inBuildTree(const std::filesystem::path& moduleFolder) {
    std::error_code ec;
    std::filesystem::path folder = moduleFolder.lexically_normal();
    for (;;) {
        // Walks upward, e.g. /b/build/lib, /b/build, /b, /; a CMakeCache.txt at any level gives
        // true, and reaching the root or an empty parent gives false.
        if (std::filesystem::is_regular_file(folder / "CMakeCache.txt", ec)) return true;
        const std::filesystem::path above = folder.parent_path();
        if (above.empty() || above == folder) return false;
        folder = above;
    }
}

bool userMayWriteBeside(const std::filesystem::path& moduleFolder, const std::string& name) {
    std::error_code ec;
    const std::filesystem::path target = moduleFolder / name;
    // An existing entry is checked itself, otherwise the folder it would be created in, which
    // needs write and search permission.
    const std::filesystem::path& checked = std::filesystem::exists(target, ec) ? target : moduleFolder;
    return access(checked.c_str(), W_OK | X_OK) == 0;
}

std::filesystem::path stateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // Only an absolute XDG_STATE_HOME counts; relative or empty values fall back to
    // ~/.local/state/mirevo.
    if (state != nullptr && *state == '/') return std::filesystem::path(state) / "mirevo";
    return homeFolder() / ".local" / "state" / "mirevo";
}

std::filesystem::path chooseFolderBesideModule(const std::filesystem::path& moduleFolder, const std::string& name,
                                               bool inBuildTree, bool userMayWrite,
                                               const std::filesystem::path& stateFolder) {
    if (inBuildTree && userMayWrite) return moduleFolder / name;
    return stateFolder / name;
}

std::filesystem::path folderBesideModule(const std::filesystem::path& moduleFolder, const std::string& name) {
    return chooseFolderBesideModule(moduleFolder, name, inBuildTree(moduleFolder),
                                    userMayWriteBeside(moduleFolder, name), stateFolder());
}

}  // namespace mirevo::platform
