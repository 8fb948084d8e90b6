#include "apkinspect/DumpApk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "common/SizeFormat.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ProgramRuns.h"
#include "tests/support/TempFolder.h"

namespace {

using apkinspect::CDumpApk;

// The real aapt and 7z in a program folder of the test's own.
class DumpApkTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a test may delete or replace its aapt
    // without affecting the next one.
    DumpApkTest() {
        program.Install("aapt", "/usr/bin/aapt");
        program.Install("7z", "/usr/bin/7z");
    }
    static std::string Apk(const std::string& name) { return std::string(TEST_APK_DIR) + "/" + name; }

    testsupport::ProgramFolder program;
};

// Zip bombs: an icon past its ceiling is not extracted (the rest of the identity still comes),
// and a resource table past its ceiling keeps aapt from the APK at all. The entries are zeros
// that inflate from a few kilobytes.
TEST_F(DumpApkTest, EntriesPastTheirCeilingsAreNeverInflated) {
    testsupport::TempFolder work;
    const auto bomb = [&](const std::string& entry, std::uint64_t bytes) {
        const std::string apk = work / (std::to_string(bytes) + ".apk");
        std::filesystem::copy_file(Apk("demo.apk"), apk, std::filesystem::copy_options::overwrite_existing);
        const std::string file = work / ("tree/" + entry);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        testsupport::WriteFile(file, "");
        std::filesystem::resize_file(file, bytes);
        platform::SpawnRequest request;
        request.argv = {"/usr/bin/7z", "a", "-tzip", "-bso0", "-bsp0", apk, entry};
        request.working_directory = work / "tree";
        const auto zipper = platform::ChildProcess::Spawn(request);
        EXPECT_TRUE(zipper && zipper->Wait(60000) && testsupport::ExitCodeOf(*zipper) == 0);
        std::filesystem::remove_all(work / "tree");
        return apk;
    };
    CDumpApk dump;
    dump.apkPath = bomb("res/drawable/ic.png", devicelink::kMaxApkIconBytes + 1);
    EXPECT_FALSE(dump.Inspect());
    EXPECT_EQ(dump.packageName, "com.example.demo");
    EXPECT_TRUE(dump.iconFile.empty());
    EXPECT_TRUE(std::filesystem::is_empty(common::App().TempDir));

    dump.apkPath = bomb("resources.arsc", devicelink::kMaxApkPartBytes + 1);
    EXPECT_FALSE(dump.Inspect());
    EXPECT_EQ(dump.packageName, "");
    EXPECT_FALSE(dump.RunBadging(CDumpApk::kInspectTimeoutMs));
}

TEST_F(DumpApkTest, InspectReadsTheIdentityAndExtractsTheIconPrivately) {
    CDumpApk dump;
    dump.apkPath = Apk("demo.apk");
    ASSERT_TRUE(dump.Inspect());
    EXPECT_EQ(dump.packageName, "com.example.demo");
    EXPECT_EQ(dump.versionCode, 12);
    EXPECT_EQ(dump.versionName, "1.2 beta");
    EXPECT_EQ(dump.label, "Demo App");
    EXPECT_EQ(dump.iconEntry, "res/drawable/ic.png");
    EXPECT_EQ(dump.fileSize, std::filesystem::file_size(Apk("demo.apk")));
    EXPECT_EQ(dump.sizeText, common::FormatListSize(dump.fileSize));
    // Never in the program folder: a fresh private folder under TempDir.
    EXPECT_EQ(dump.iconFile.rfind(common::App().TempDir + "/icon", 0), 0u) << dump.iconFile;
    EXPECT_EQ(testsupport::ReadFile(dump.iconFile).substr(1, 3), "PNG");
    EXPECT_FALSE(std::filesystem::exists(program / "ic.png"));
    struct stat st {};
    ASSERT_EQ(::stat(std::filesystem::path(dump.iconFile).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    CDumpApk brief;
    EXPECT_TRUE(brief.InspectBrief(Apk("reader.apk")));
    EXPECT_EQ(brief.label, "阅读");
    EXPECT_EQ(brief.versionCode, 40);
    EXPECT_EQ(brief.iconFile, "");
    EXPECT_EQ(brief.ReadLabel(Apk("words.apk")), "Words & More");
}

// The builder's inputs for each corner of aapt's output come back whole.
TEST_F(DumpApkTest, LabelsVersionsAndIconPlacesComeBackWhole) {
    struct Case {
        const char* apk;
        const char* package;
        int code;
        const char* name;
        const char* label;
        const char* icon_entry;  // "" for none
    } cases[] = {
        {"quotes.apk", "com.example.quotes", 9, "It's 2", "It's \"Time\"", "res/drawable/ic.png"},
        {"locales.apk", "com.example.weather", 31, "3.1", "天气 预报", "res/drawable/ic.png"},  // past 4 KB
        {"hdpi.apk", "com.example.hdpi", 4, "1.4", "Hdpi Icon", "res/drawable-hdpi-v4/icon.png"},
        {"rawicon.apk", "com.example.rawicon", 2, "1.0", "Raw Icon", "res/raw/adb"},
        {"chess.apk", "com.example.chess", 3, "0.3", "国际象棋", "res/drawable/ic.png"},
        {"noicon.apk", "com.example.noicon", 1, "1.0", "No Icon", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apk);
        CDumpApk dump;
        dump.apkPath = Apk(c.apk);
        // The expected result follows from the icon: for noicon.apk Inspect returns false, yet
        // package, version and label must still be filled in. InspectBrief below succeeds for the
        // same file because it does not depend on an icon.
        const bool with_icon = *c.icon_entry != '\0';
        EXPECT_EQ(dump.Inspect(), with_icon);
        EXPECT_EQ(dump.packageName, c.package);
        EXPECT_EQ(dump.versionCode, c.code);
        EXPECT_EQ(dump.versionName, c.name);
        EXPECT_EQ(dump.label, c.label);
        EXPECT_EQ(dump.iconEntry, c.icon_entry);
        EXPECT_EQ(!dump.iconFile.empty(), with_icon);
        // A second object, so that the label cannot be left over from the Inspect above.
        CDumpApk brief;
        EXPECT_TRUE(brief.InspectBrief(Apk(c.apk)));
        EXPECT_EQ(brief.label, c.label);
        EXPECT_EQ(brief.ReadLabel(Apk(c.apk)), c.label);
    }
}

// An icon named like our own adb lands beside nothing of ours.
TEST_F(DumpApkTest, AnIconNamedAdbLeavesTheProgramsAdbAlone) {
    testsupport::WriteFile(program / "adb", "our adb");
    CDumpApk dump;
    dump.apkPath = Apk("rawicon.apk");
    ASSERT_TRUE(dump.Inspect());
    EXPECT_EQ(testsupport::ReadFile(program / "adb"), "our adb");
    EXPECT_EQ(std::filesystem::path(dump.iconFile).filename(), "adb");
    EXPECT_EQ(testsupport::ReadFile(dump.iconFile).substr(1, 3), "PNG");

    // The next APK has no icon: its iconFile names nothing, never the last APK's icon.
    dump.apkPath = Apk("noicon.apk");
    // Reusing the same object is the point here: a new one would start with an empty iconFile and
    // prove nothing.
    EXPECT_FALSE(dump.Inspect());
    EXPECT_EQ(dump.iconFile, "");
}

// A label whose characters straddle a 4095-byte read of aapt's output.
TEST_F(DumpApkTest, OutputIsDecodedWhole) {
    const std::string head = "package: name='com.example.split' versionCode='1' versionName='1.0'\n";
    const std::string label_start = "application: label='";
    // Filler lines put the second byte of the label's first character at offset 4095.
    std::string filler;
    while (head.size() + filler.size() + label_start.size() < 4094) filler += "x\n";
    // The head is 68 bytes and the label start 20, so the filler is cut to 4005 bytes and the line
    // end makes it 4006. The label then begins at offset 4094, and a first read of 4095 bytes ends
    // after one byte of its three-byte character. The closing line end also matters because
    // "application:" must start a line.
    filler.resize(4094 - head.size() - label_start.size() - 1);
    filler += "\n";
    testsupport::WriteFile(program / "badging.txt", head + filler + label_start + "天气 预报' icon=''\n");
    // The script ignores its arguments and prints the prepared text. demo.apk's own label is "Demo
    // App", so the expected label can only come from that text.
    testsupport::WriteFile(program / "aapt", "#!/bin/sh\nexec cat \"" + program / "badging.txt" + "\"\n");
    ::chmod((program / "aapt").c_str(), 0755);
    CDumpApk dump;
    EXPECT_EQ(dump.ReadLabel(Apk("demo.apk")), "天气 预报");
}

// Two threads whose APKs name the same icon file each get their own.
TEST_F(DumpApkTest, SameIconNamesNeverMeet) {
    // Whether the two threads really overlap is up to the scheduler, so several rounds give a
    // clash more chances to show.
    for (int round = 0; round < 3; ++round) {
        CDumpApk first, second;
        first.apkPath = Apk("demo.apk");
        second.apkPath = Apk("reader.apk");
        // Each thread writes only its own flag and object, and the main thread reads them after
        // both joins, so no lock is needed.
        bool first_ok = false, second_ok = false;
        std::thread a([&] { first_ok = first.Inspect(); });
        std::thread b([&] { second_ok = second.Inspect(); });
        a.join();
        b.join();
        // Both must have succeeded before the icons are compared, since a failed Inspect has no
        // icon file to read.
        ASSERT_TRUE(first_ok && second_ok);
        EXPECT_NE(first.iconFile, second.iconFile);
        EXPECT_NE(testsupport::ReadFile(first.iconFile), testsupport::ReadFile(second.iconFile));  // other colours
    }
}

TEST_F(DumpApkTest, WhatIsNoApkAndWhatIsMissing) {
    testsupport::WriteFile(program / "notes.txt", "not an apk");
    {
        // Each block has its own capture, so the text compared in it holds no messages from the
        // block before.
        testsupport::DiagnosticsCapture diagnostics;
        CDumpApk dump;
        EXPECT_EQ(dump.ReadLabel(program / "notes.txt"), "");
        dump.apkPath = program / "notes.txt";
        EXPECT_FALSE(dump.Inspect());
        EXPECT_EQ(diagnostics.Text().rfind("dump info: ", 0), 0u) << diagnostics.Text();
        EXPECT_NE(diagnostics.Text().find("ERROR: dump failed"), std::string::npos);
        EXPECT_TRUE(diagnostics.Text().ends_with("\r\n"));
    }
    {
        testsupport::DiagnosticsCapture diagnostics;
        CDumpApk dump;
        dump.apkPath = program / "missing.apk";
        EXPECT_FALSE(dump.Inspect());
        // The whole text is compared: the missing file is reported once, with code 2 for "not
        // found", and no aapt message may follow.
        EXPECT_EQ(diagnostics.Text(), "CreateFile " + program / "missing.apk" + " Failed, ErrorCode = 2\r\n");
    }
    // The system still has its aapt in /usr/bin, so the failure expected next also shows that only
    // the program folder's copy is used.
    std::filesystem::remove(program / "aapt");
    {
        testsupport::DiagnosticsCapture diagnostics;
        CDumpApk dump;
        dump.apkPath = Apk("demo.apk");
        EXPECT_FALSE(dump.Inspect());
        EXPECT_EQ(diagnostics.Text(), "Run aapt :\r\n\"" + program.Dir() + "aapt\" d badging \"" + Apk("demo.apk") +
                                          "\"\r\n\rFailed\r\nRunAaptPipe Failed\r\n");
    }
    // An aapt that never ends is killed at the time limit and the call returns.
    testsupport::WriteFile(program / "aapt", "#!/bin/sh\nexec sleep 60\n");
    ::chmod((program / "aapt").c_str(), 0755);
    // The script's exec turns the shell itself into the sleep, so the process that gets killed is
    // the one that hangs and no child outlives it.
    CDumpApk hung;
    EXPECT_FALSE(hung.InspectBrief(Apk("demo.apk")));
}

// An inspection that fails after the icon came out (here: no label) leaves no icon folder
// behind (a folder scan meets such a package every time).
TEST_F(DumpApkTest, AFailedInspectionLeavesNoIconFolder) {
    std::filesystem::remove(program / "aapt");
    testsupport::WriteFile(program / "aapt", "#!/bin/sh\necho \"package: name='com.example.demo' versionCode='12' versionName='1.2'\"\n"
                                             "echo \"application: label='' icon='res/drawable/ic.png'\"\n");
    ::chmod((program / "aapt").c_str(), 0755);
    CDumpApk dump;
    dump.apkPath = Apk("demo.apk");
    EXPECT_FALSE(dump.Inspect());
    EXPECT_TRUE(dump.iconFile.empty());
    for (const auto& entry : std::filesystem::directory_iterator(common::App().TempDir))
        EXPECT_FALSE(entry.path().filename().string().starts_with("icon")) << entry.path();
}

TEST(ArchiveEntryTest, OnlyPlainRelativeNamesReach7z) {
    struct Case {
        const char* entry;
        bool plain;
    } cases[] = {
        {"res/drawable/ic.png", true}, {"res/raw/adb", true},     {"icon.png", true},          {"", false},
        {"/etc/passwd", false},        {"../ic.png", false},      {"res/../../x", false},      {"-oX", false},
        {"@list.txt", false},          {"res/*.png", false},      {"res/ic?.png", false},      {"res//ic.png", false},
        {"res/./ic.png", false},       {"res\\ic.png", false},    {"res/ic\n.png", false},     {"res/[ab].png", false},
    };
    for (const auto& c : cases) EXPECT_EQ(apkinspect::IsPlainArchiveEntry(c.entry), c.plain) << c.entry;
}

}  // namespace
