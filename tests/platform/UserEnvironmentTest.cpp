/*
 * Edits a file of environment assignments through a key with named values, which is opened,
 * queried, set and closed. The tests compare the file's bytes after Close, since escaping, the
 * order of lines and the inherited PATH matter there.
 */
#include "platform/UserEnvironment.h"

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

namespace {

using Kind = platform::UserEnvironmentKey::ValueKind;
using platform::UserEnvironmentKey;
using testsupport::ReadFile;
using testsupport::WriteFile;

class UserEnvironmentTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
    // Neither parent folder exists at first, so saving has to create them.
    std::string file = folder / "config/environment.d/60-davira.conf";
};

TEST_F(UserEnvironmentTest, PathAlwaysExtendsTheInheritedOne) {
    auto key = UserEnvironmentKey::Open(file);
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->QueryValue("path"));
    ASSERT_TRUE(key->SetValue("Tool", "/opt/t/", Kind::Literal));
    ASSERT_TRUE(key->SetValue("path", "/x:${Tool}", Kind::Expandable));
    ASSERT_TRUE(key->Close());
    // The value "/x:${Tool}" is stored behind "${PATH}:", and QueryValue below takes that prefix
    // off again.
    EXPECT_EQ(ReadFile(file), "Tool=/opt/t/\nPATH=${PATH}:/x:${Tool}\n");

    auto again = UserEnvironmentKey::Open(file);
    EXPECT_EQ(again->QueryValue("PATH"), "/x:${Tool}");
    EXPECT_EQ(again->QueryValue("tool"), "/opt/t/");
}

TEST_F(UserEnvironmentTest, NewEntriesGoBeforeTheirFirstUserAndOtherLinesStay) {
    WriteFile(folder / "env.conf", "# mine\nEDITOR=vi\nPATH=$PATH:/a:${Tool}\n");
    auto key = UserEnvironmentKey::Open(folder / "env.conf");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->QueryValue("path"), "$PATH:/a:${Tool}");  // already refers to the inherited PATH
    // Literal text gets a backslash before $, quotes and backslashes. Tool lands above PATH
    // because PATH refers to it.
    ASSERT_TRUE(key->SetValue("Tool", "/my $dir/'q'\\", Kind::Literal));
    ASSERT_TRUE(key->SetValue("path", "$PATH:/a:${Tool}", Kind::Expandable));
    ASSERT_TRUE(key->Close());
    EXPECT_EQ(ReadFile(folder / "env.conf"),
              "# mine\nEDITOR=vi\nTool=/my \\$dir/\\'q\\'\\\\\nPATH=$PATH:/a:${Tool}\n");
}

TEST_F(UserEnvironmentTest, RefusesWhatTheFileCannotHold) {
    auto key = UserEnvironmentKey::Open(file);
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->SetValue("Tool", "a\nPATH=/evil", Kind::Literal));
    EXPECT_FALSE(key->SetValue("bad name", "x", Kind::Literal));
    EXPECT_FALSE(key->SetValue("A=B", "x", Kind::Literal));
    ASSERT_TRUE(key->Close());
    EXPECT_FALSE(testsupport::ReadFile(file).size());
    // A plain file stands where a folder would be needed, so Open cannot succeed.
    WriteFile(folder / "blocker", "");
    EXPECT_FALSE(UserEnvironmentKey::Open(folder / "blocker/sub/x.conf"));
}

}  // namespace
