#pragma once
// The folder of the module (shared library or program) this code was linked
// into, and where the folders that belong beside it (the program's "logs",
// the interface's "zpsdk" run log and dumps) are written: beside it only
// where the running user may write and it is no installed system folder,
// otherwise in the user's state folder, so an installed program never writes
// into its install folders.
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
// when userMayWrite and the folder lies under no system prefix, else
// stateFolder / name.
std::filesystem::path chooseFolderBesideModule(const std::filesystem::path& moduleFolder, const std::string& name,
                                               bool userMayWrite, const std::filesystem::path& stateFolder);

// True for a folder under /usr, /opt, /bin or /lib (whole path components:
// /usr/local/bin is, /usr2 is not).
bool underSystemPrefix(const std::filesystem::path& folder);

// Whether the running user may create and write files in `name` beside the
// module: the folder itself when it exists, else the module folder.
bool userMayWriteBeside(const std::filesystem::path& moduleFolder, const std::string& name);

// $XDG_STATE_HOME/mirevo when that is an absolute path, else
// ~/.local/state/mirevo.
std::filesystem::path stateFolder();

}  // namespace mirevo::platform
