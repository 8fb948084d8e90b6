#include "updater/PackageCheck.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(PackageCheck, DigestsAndTheirCheck) {
    testsupport::TempFolder folder;
    testsupport::WriteFile(folder / "abc", "abc");
    EXPECT_EQ(updater::FileSha256(folder / "abc"), std::optional<std::string>(kAbc));
    EXPECT_EQ(updater::FileSha256(folder / "missing"), std::nullopt);
    std::string upper = kAbc;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<std::pair<std::string, bool>> cases = {
        {kAbc, true}, {upper, true}, {std::string(kAbc).replace(0, 1, "c"), false}, {"", false},
        {std::string(kAbc).substr(1), false}, {std::string(kAbc).replace(5, 1, "g"), false},
    };
    for (const auto& [digest, matches] : cases) EXPECT_EQ(updater::PackageMatches(folder / "abc", digest), matches) << digest;
    EXPECT_FALSE(updater::PackageMatches(folder / "missing", kAbc));
}

// The installer runs by itself: owner-only executable, in the given folder, in its own
// session, without arguments.
TEST(PackageCheck, TheInstallerStartsDetachedInItsFolder) {
    testsupport::TempFolder folder, elsewhere;
    const std::string record = folder / "record";
    testsupport::WriteFile(folder / "setup",
                           "#!/bin/sh\necho \"$(pwd) $# $(awk '{print $6}' /proc/$$/stat)\" > " + record + ".tmp && mv " + record +
                               ".tmp " + record + "\n");
    ASSERT_TRUE(updater::StartInstaller(folder / "setup", elsewhere.Path()));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return access(record.c_str(), F_OK) == 0; }, 10000));
    const std::string line = testsupport::ReadFile(record);
    EXPECT_EQ(line.substr(0, line.find(' ')), elsewhere.Path());
    EXPECT_NE(line.find(" 0 "), std::string::npos) << line;
    EXPECT_NE(std::stoll(line.substr(line.rfind(' ') + 1)), static_cast<long long>(::getsid(0)));
    struct stat info {};
    ASSERT_EQ(::stat((folder / "setup").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
