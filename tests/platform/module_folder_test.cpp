// Where the folders written beside a module go: beside it in a build tree
// the user may write, in the user's state folder for a folder the user may
// not write (checked as an unprivileged user, since root may write anywhere)
// and for any install, whatever its prefix and however writable.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/module_folder.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using mirevo::platform::chooseFolderBesideModule;
using mirevo::platform::folderBesideModule;
using mirevo::platform::inBuildTree;

namespace {

constexpr uid_t kNobody = 65534;

// folderBesideModule(module, "logs") as the user nobody sees it, from a
// child process that gave up root.
std::string folderAsNobody(const fs::path& module) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        const std::string folder = folderBesideModule(module, "logs").string();
        const bool written = write(pipeEnds[1], folder.data(), folder.size()) == static_cast<ssize_t>(folder.size());
        _exit(written ? 0 : 3);
    }
    close(pipeEnds[1]);
    std::string folder;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;) folder.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the unprivileged child failed";
    return folder;
}

class ModuleFolderTest : public ::testing::Test {
protected:
    mirevo::test::TempDir root;
    const fs::path state = root.path() / "state";
    mirevo::test::ScopedEnv stateHome{"XDG_STATE_HOME", (root.path() / "state-home").string()};
};

}  // namespace

TEST_F(ModuleFolderTest, ChoosesBesideOnlyInABuildTreeTheUserMayWrite) {
    const struct {
        const char* module;
        bool inBuildTree;
        bool userMayWrite;
        bool beside;
    } cases[] = {
        {"/home/dev/mirevo/build/app", true, true, true},
        {"/work/build/tests/log", true, true, true},
        {"/usr/src/mirevo/build/app", true, true, true},    // a build tree is one wherever it lies
        {"/home/dev/mirevo/build/app", true, false, false},  // read-only build folder
        {"/home/dev/.local/bin", false, true, false},        // cmake --install --prefix ~/.local
        {"/home/dev/.local/lib/x86_64-linux-gnu", false, true, false},
        {"/home/dev/mirevo-install/bin", false, true, false},
        {"/usr/bin", false, true, false},
        {"/usr/local/bin", false, true, false},
        {"/opt/mirevo/bin", false, true, false},
        {"/usr/bin", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        const fs::path expected = c.beside ? fs::path(c.module) / "zpsdk" : state / "zpsdk";
        EXPECT_EQ(chooseFolderBesideModule(c.module, "zpsdk", c.inBuildTree, c.userMayWrite, state), expected);
    }
}

TEST_F(ModuleFolderTest, ABuildTreeHasTheBuildsCacheInTheModulesFolderOrAbove) {
    const fs::path build = root.path() / "build";
    fs::create_directories(build / "tests" / "platform");
    fs::create_directories(root.path() / "prefix" / "lib" / "x86_64-linux-gnu");
    std::ofstream(build / "CMakeCache.txt") << "# This is the CMakeCache file.\n";
    EXPECT_TRUE(inBuildTree(build));
    EXPECT_TRUE(inBuildTree(build / "tests"));
    EXPECT_TRUE(inBuildTree(build / "tests" / "platform"));
    EXPECT_FALSE(inBuildTree(root.path() / "prefix" / "lib" / "x86_64-linux-gnu"));
    EXPECT_FALSE(inBuildTree(root.path()));
    // Only a file counts.
    fs::create_directories(root.path() / "prefix" / "CMakeCache.txt");
    EXPECT_FALSE(inBuildTree(root.path() / "prefix" / "lib"));
}

TEST_F(ModuleFolderTest, DecidesFromTheRealFolders) {
    const fs::path stateFolder = root.path() / "state-home" / "mirevo";
    const fs::path build = root.path() / "build";
    const fs::path readOnly = build / "read-only";
    // An install into a prefix the user owns, as cmake --install --prefix
    // ~/.local makes it.
    const fs::path prefixBin = root.path() / "prefix" / "bin";
    fs::create_directories(readOnly);
    fs::create_directories(prefixBin);
    std::ofstream(build / "CMakeCache.txt") << "# This is the CMakeCache file.\n";
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // A build folder that only its owner may write: beside for the owner,
    // not for another user.
    fs::permissions(build, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);

    EXPECT_EQ(folderBesideModule(build, "logs"), build / "logs");
    EXPECT_EQ(folderAsNobody(build), (stateFolder / "logs").string());
    EXPECT_EQ(folderAsNobody(readOnly), (stateFolder / "logs").string());
    // Installed programs, whoever runs them and whoever may write their
    // folders (here root, who may write anywhere, and everybody for the
    // prefix); nothing is created by asking.
    fs::permissions(root.path() / "prefix", fs::perms::all);
    fs::permissions(prefixBin, fs::perms::all);
    EXPECT_EQ(folderBesideModule(prefixBin, "logs"), stateFolder / "logs");
    EXPECT_EQ(folderAsNobody(prefixBin), (stateFolder / "logs").string());
    EXPECT_FALSE(fs::exists(prefixBin / "logs"));
    EXPECT_EQ(folderBesideModule("/usr/bin", "logs"), stateFolder / "logs");
    EXPECT_FALSE(fs::exists("/usr/bin/logs"));
    // An existing folder beside the module that the user may not write
    // sends the files to the state folder even when the module folder is
    // writable.
    fs::create_directories(build / "logs");
    fs::permissions(build / "logs", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(build, fs::perms::owner_all | fs::perms::others_all);
    EXPECT_EQ(folderAsNobody(build), (stateFolder / "logs").string());
    fs::permissions(build / "logs", fs::perms::owner_all | fs::perms::others_all);
    EXPECT_EQ(folderAsNobody(build), (build / "logs").string());
}

TEST_F(ModuleFolderTest, TheStateFolderFollowsXdgStateHomeElseTheHome) {
    EXPECT_EQ(mirevo::platform::stateFolder(), root.path() / "state-home" / "mirevo");
    mirevo::test::ScopedEnv home("HOME", (root.path() / "home").string());
    for (const char* ignored : {"", "relative/state"}) {
        mirevo::test::ScopedEnv unusable("XDG_STATE_HOME", ignored);
        EXPECT_EQ(mirevo::platform::stateFolder(), root.path() / "home" / ".local" / "state" / "mirevo") << ignored;
    }
}
