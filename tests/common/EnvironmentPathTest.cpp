#include "common/EnvironmentPath.h"

#include <gtest/gtest.h>

#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/TempFolder.h"

namespace {

using common::EditUserPath;

TEST(EditUserPathTest, FollowsTheEditRules) {
    // The old reference and the literal folder text are both taken out, doubled colons are
    // reduced, and the reference goes last. "/a:/opt/rider/:/b" loses the folder and becomes
    // "/a::/b", then "/a:/b", then gets ":${DizevuDuru}".
    const std::string dir = "/opt/rider/";
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/x:${DizevuDuru}:/y", "/x:/y:${DizevuDuru}"},
        {"", "${DizevuDuru}"},
        {"  ", "${DizevuDuru}"},
        {"/x:", "/x:${DizevuDuru}"},
        {"${DizevuDuru}", "${DizevuDuru}"},
        {"/a:/opt/rider/:/b", "/a:/b:${DizevuDuru}"},
        {"/a/opt/rider/bin", "/abin:${DizevuDuru}"},  // the folder text goes wherever it occurs
        {"/a:::/b", "/a::/b:${DizevuDuru}"},         // one left-to-right pass, no overlap
        {"/a::::/b", "/a::/b:${DizevuDuru}"},
        {" /a ", "/a:${DizevuDuru}"},
    };
    for (const auto& c : cases) EXPECT_EQ(EditUserPath(c.path, dir), c.expected) << c.path;
}

TEST(SetEnvironmentPathTest, WritesTheEntryAndExtendsPath) {
    testsupport::TempFolder folder;
    const std::string file = folder / "environment.d/60-davira.conf";
    common::SetEnvironmentPathIn(file, "/opt/rider/");
    EXPECT_EQ(testsupport::ReadFile(file), "DizevuDuru=/opt/rider/\nPATH=${PATH}:${DizevuDuru}\n");

    // Again from another folder: the old entry is replaced, PATH is not extended twice.
    testsupport::WriteFile(file, "DizevuDuru=/opt/rider/\nPATH=${PATH}:/x:${DizevuDuru}:/y\n");
    common::SetEnvironmentPathIn(file, "/srv/r 2/");
    EXPECT_EQ(testsupport::ReadFile(file), "DizevuDuru=/srv/r 2/\nPATH=${PATH}:/x:/y:${DizevuDuru}\n");
}

TEST(SetEnvironmentPathTest, AFolderHoldingAColonIsRefused) {
    testsupport::TempFolder folder;
    const std::string file = folder / "60-davira.conf";
    testsupport::WriteFile(file, "DizevuDuru=/opt/rider/\nPATH=${PATH}:${DizevuDuru}\n");
    testsupport::DiagnosticsCapture diagnostics;
    common::SetEnvironmentPathIn(file, "/home/u/a:b/");
    EXPECT_EQ(testsupport::ReadFile(file), "DizevuDuru=/opt/rider/\nPATH=${PATH}:${DizevuDuru}\n");
    EXPECT_EQ(diagnostics.Text(), "The program folder holds ':' and is not added to the user path: /home/u/a:b/\n");
}

TEST(SetEnvironmentPathTest, AnUnusableFileIsSkippedQuietly) {
    testsupport::TempFolder folder;
    testsupport::WriteFile(folder / "file", "");
    common::SetEnvironmentPathIn(folder / "file/sub/60-davira.conf", "/opt/rider/");
    EXPECT_EQ(testsupport::ReadFile(folder / "file"), "");
}

}  // namespace
