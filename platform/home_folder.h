#pragma once
// The running user's home folder.
#include <filesystem>

namespace mirevo::platform {

// $HOME when set, else the user's entry in the password database, else the
// working folder.
std::filesystem::path homeFolder();

}  // namespace mirevo::platform
