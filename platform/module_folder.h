#pragma once
// The folder of the module (shared library or program) this code was linked
// into, and where the folders that belong beside it (the program's "logs",
// the interface's "zpsdk" run log and dumps) are written: beside it only
// while it runs from its build tree and the running user may write there,
// otherwise in the user's state folder, so an installed program never writes
// into its install folders, whatever the prefix and whoever may write it.
#include <filesystem>
#include <string>

namespace mirevo::platform {

// The folder of the loaded module holding this function; else the folder of
// the running program; else the working folder.
std::filesystem::path moduleFolder();

// The folder `name` for files that belong beside the module in moduleFolder.
// Nothing is created: the writer creates it when it first writes.
std::filesystem::path folderBesideModule(const std::filesystem::path& moduleFolder, const std::string& name);

// The decision of folderBesideModule with its facts given: beside the module
// when it runs from its build tree and userMayWrite, else stateFolder / name.
std::filesystem::path chooseFolderBesideModule(const std::filesystem::path& moduleFolder, const std::string& name,
                                               bool inBuildTree, bool userMayWrite,
                                               const std::filesystem::path& stateFolder);

// True when a build's CMakeCache.txt lies in the folder or in one of the
// folders above it: the module runs from where it was built, not from an
// install.
bool inBuildTree(const std::filesystem::path& moduleFolder);

// Whether the running user may create and write files in `name` beside the
// module: the folder itself when it exists, else the module folder.
bool userMayWriteBeside(const std::filesystem::path& moduleFolder, const std::string& name);

// $XDG_STATE_HOME/mirevo when that is an absolute path, else
// ~/.local/state/mirevo.
std::filesystem::path stateFolder();

}  // namespace mirevo::platform
