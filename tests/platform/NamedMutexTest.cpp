/*
 * Checks a mutex that processes share by name, and the lookup of the user folders behind it.
 * Create takes a hold and reports through its flag whether somebody else already had one, while
 * IsHeld only asks. The mutex lives as a file named after it in the runtime folder, but holders
 * decide whether it exists, not the file. The folder tests steer the lookup through environment
 * variables set for the length of a test.
 */
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ProgramPaths.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr const char* kName = "E1513390-B092-448d-949E-9ACEC74F33CE";

TEST(NamedMutexTest, ExistsWhileAnyHolderKeepsItOpen) {
    testsupport::PrivateRuntime runtime;
    // Starts as the opposite of the expected answer, so the check below fails if Create leaves the
    // flag alone.
    bool existed = true;
    auto first = platform::NamedMutex::Create(kName, &existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);

    auto second = platform::NamedMutex::Create(kName, &existed);
    ASSERT_TRUE(second);
    EXPECT_TRUE(existed);

    first.reset();
    auto third = platform::NamedMutex::Create(kName, &existed);
    EXPECT_TRUE(existed);  // the second still holds it
    second.reset();
    third.reset();
    // Both remaining holders had to go first; with either still alive this would report an
    // existing mutex.
    auto fourth = platform::NamedMutex::Create(kName, &existed);
    EXPECT_FALSE(existed);
}

// The probe sees a holder and holds nothing: a process creating the mutex while it probes
// is the first.
TEST(NamedMutexTest, AProbeHoldsNothing) {
    testsupport::PrivateRuntime runtime;
    EXPECT_FALSE(platform::NamedMutex::IsHeld(kName));  // no file yet
    bool existed = true;
    auto holder = platform::NamedMutex::Create(kName, &existed);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(platform::NamedMutex::IsHeld(kName));
    holder.reset();
    EXPECT_FALSE(platform::NamedMutex::IsHeld(kName));  // the file is left, nobody holds it
    auto again = platform::NamedMutex::Create(kName, &existed);
    EXPECT_FALSE(existed);
    EXPECT_FALSE(platform::NamedMutex::IsHeld("../escape"));
}

TEST(NamedMutexTest, AHolderThatDiesReleasesIt) {
    testsupport::PrivateRuntime runtime;
    // The pipe makes the parent wait until the child has tried to take the mutex; without it the
    // parent might create it first and see no holder.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        bool existed = false;
        auto mutex = platform::NamedMutex::Create(kName, &existed);
        char byte = mutex ? 1 : 0;
        // Sends 1 when the mutex was obtained and 0 when not, so a failure in the child shows up
        // in the parent instead of hanging its read.
        [[maybe_unused]] auto written = ::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    bool existed = false;
    // The result is a temporary, released at the end of the statement. Were it kept, the parent
    // itself would be the holder found after the child's death.
    EXPECT_TRUE(platform::NamedMutex::Create(kName, &existed));
    EXPECT_TRUE(existed);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The holder was killed by SIGKILL, so none of its own code could release anything, and
    // waitpid has returned, so the process is gone.
    EXPECT_TRUE(platform::NamedMutex::Create(kName, &existed));
    EXPECT_FALSE(existed);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(NamedMutexTest, RefusesUnsafeNamesAndForeignFolders) {
    testsupport::PrivateRuntime runtime;
    bool existed = false;
    EXPECT_FALSE(platform::NamedMutex::Create("../escape", &existed));
    EXPECT_FALSE(platform::NamedMutex::Create("", &existed));
    EXPECT_FALSE(platform::NamedMutex::Create(".hidden", &existed));
    // A runtime folder others may enter is not used; the private fallback in the user's
    // cache is.
    testsupport::TempFolder home;
    // With HOME redirected and the cache setting empty, the fallback resolves to .cache below the
    // temporary home.
    testsupport::ScopedEnv home_env("HOME", home.Path());
    testsupport::ScopedEnv cache_env("XDG_CACHE_HOME", "");
    ::chmod(runtime.Path().c_str(), 0777);
    auto mutex = platform::NamedMutex::Create(kName, &existed);
    ASSERT_TRUE(mutex);
    EXPECT_NE(::access((runtime.Path() + "/" + kName + ".mutex").c_str(), F_OK), 0);
    EXPECT_EQ(::access((home / ".cache/davira-run/" + kName + ".mutex").c_str(), F_OK), 0);
}

// Without XDG_RUNTIME_DIR (su, ssh) the runtime folder is no predictable name in /tmp that
// another user could create first, but a 0700 folder in the user's own cache.
TEST(NamedMutexTest, WithoutARuntimeFolderTheUsersCacheServes) {
    testsupport::TempFolder home;
    testsupport::ScopedEnv runtime_env("XDG_RUNTIME_DIR", "");
    testsupport::ScopedEnv home_env("HOME", home.Path());
    struct Case {
        std::string cache_setting;
        std::string expected;
    } cases[] = {{"", home / ".cache/davira-run"}, {home / "xdg-cache", home / "xdg-cache/davira-run"}};
    for (const auto& c : cases) {
        testsupport::ScopedEnv cache_env("XDG_CACHE_HOME", c.cache_setting);
        EXPECT_EQ(platform::UserRuntimeDirectory(), c.expected);
        struct stat st {};
        // The home folder is new and empty, so a successful stat shows that the lookup also
        // creates the folder it names.
        ASSERT_EQ(::stat(c.expected.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST(UserFoldersTest, TheDocumentsFolder) {
    testsupport::TempFolder home;
    testsupport::ScopedEnv home_env("HOME", home.Path());
    testsupport::ScopedEnv config_env("XDG_CONFIG_HOME", home / "config");
    struct Case {
        std::string dirs_file;  // empty: no such file
        std::string expected;
    } cases[] = {
        {"", home / "Documents"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n", home / "文档"},
        {"XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home / "Documents"},  // the home itself: the usual place
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", home / "Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/unclosed\n", home / "Documents"},
    };
    for (const auto& c : cases) {
        // Clears the file of the previous round; for a case with empty text the whole config
        // folder is then missing.
        std::filesystem::remove_all(home / "config");
        if (!c.dirs_file.empty()) {
            std::filesystem::create_directories(home / "config");
            testsupport::WriteFile(home / "config/user-dirs.dirs", c.dirs_file);
        }
        EXPECT_EQ(platform::UserDocumentsDirectory(), c.expected) << c.dirs_file;
    }
}

}  // namespace
