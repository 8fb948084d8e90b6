/*
 * Reads and edits INI files with the rules of the Windows profile functions. Each fixture gets its
 * own temporary folder, and the tests compare raw bytes, so line ends, blanks and spelling count.
 * Reads take a default for what is missing and a buffer size that limits the result. Writes change
 * a single key or section, leave other lines as they were and put a new file in place of the old
 * one.
 */
#include "platform/ProfileFile.h"

#include <gtest/gtest.h>

#include <vector>
#include <sys/stat.h>

#include "tests/support/TempFolder.h"

namespace {

using platform::GetPrivateProfileInt;
using platform::GetPrivateProfileString;
using platform::WritePrivateProfileString;
using testsupport::ReadFile;
using testsupport::WriteFile;

class ProfileFileTest : public ::testing::Test {
protected:
    // Must stay above path, whose initializer uses it: members are initialized in the order of
    // their declaration.
    testsupport::TempFolder folder;
    std::string path = folder / "RiderIruv.ini";
};

TEST_F(ProfileFileTest, ReadsWithWindowsSemantics) {
    WriteFile(path,
              "\xEF\xBB\xBF; comment\r\n"
              "[URL]\r\n"
              "  Server =  http://store.example/  \r\n"
              "quoted=\"  spaced  \"\r\n"
              "single='x'\r\n"
              "half=\"open\n"
              "empty=\r\n"
              "[ Driver ]\n"
              "ADB = 1\n"
              "neg=-12abc\n"
              "junk=abc\n");
    // Section and key match without regard to case, and blanks around them are dropped. A matching
    // pair of quotes is removed and protects the blanks inside; a lone quote stays part of the
    // value.
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"url", "SERVER", "http://store.example/"},
        {"URL", "quoted", "  spaced  "},
        {"URL", "single", "x"},
        {"URL", "half", "\"open"},
        {"URL", "empty", ""},
        {"driver", "adb", "1"},
        {"URL", "missing", "def"},
        {"nosection", "Server", "def"},
    };
    // The default "def  " comes back as "def", without its trailing blanks. A key that is present
    // but empty gives an empty string, not the default.
    for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "def  ", 512, path), c.expected) << c.key;

    // A number is read up to the first character that does not fit: "-12abc" gives -12 and "abc"
    // gives 0. The default 7 is used only when the key, its value or the file is missing.
    EXPECT_EQ(GetPrivateProfileInt("driver", "adb", 7, path), 1);
    EXPECT_EQ(GetPrivateProfileInt("driver", "neg", 7, path), -12);
    EXPECT_EQ(GetPrivateProfileInt("driver", "junk", 7, path), 0);
    EXPECT_EQ(GetPrivateProfileInt("URL", "empty", 7, path), 7);
    EXPECT_EQ(GetPrivateProfileInt("driver", "missing", 7, path), 7);
    EXPECT_EQ(GetPrivateProfileInt("driver", "adb", 7, folder / "none.ini"), 7);
}

TEST_F(ProfileFileTest, CutsValuesToTheBuffer) {
    const std::string long_value(600, 'a');
    ASSERT_TRUE(WritePrivateProfileString("firmware", "path", long_value, path));
    // The size counts a terminator, so a buffer of 512 holds 511 of the 600 characters.
    EXPECT_EQ(GetPrivateProfileString("firmware", "path", "", 512, path).size(), 511u);
    EXPECT_EQ(GetPrivateProfileString("firmware", "path", "", 520, path).size(), 519u);
    // Counted in UTF-16 units, never splitting a character.
    std::string chinese;
    for (int i = 0; i < 600; ++i) chinese += "中";
    ASSERT_TRUE(WritePrivateProfileString("download", "path", chinese, path));
    // This character is one UTF-16 unit but three UTF-8 bytes, so 511 units come back as 1533
    // bytes.
    EXPECT_EQ(GetPrivateProfileString("download", "path", "", 512, path).size(), 511u * 3);
}

TEST_F(ProfileFileTest, WritesTheExactBytes) {
    ASSERT_TRUE(WritePrivateProfileString("driver", "adb", "1", path));
    EXPECT_EQ(ReadFile(path), "[driver]\r\nadb=1\r\n");

    ASSERT_TRUE(WritePrivateProfileString("firmware", "path", "/home/u/a.img", path));
    ASSERT_TRUE(WritePrivateProfileString("DRIVER", "ADB", "0", path));  // existing key keeps its spelling
    // Goes to the end of its own section, ahead of [firmware], and the blanks around the value are
    // stored.
    ASSERT_TRUE(WritePrivateProfileString("driver", "extra", " v ", path));
    EXPECT_EQ(ReadFile(path), "[driver]\r\nadb=0\r\nextra= v \r\n[firmware]\r\npath=/home/u/a.img\r\n");

    // No value deletes the key's line; no key, as in the next call, deletes the section with its
    // header.
    ASSERT_TRUE(WritePrivateProfileString("driver", "adb", std::nullopt, path));
    ASSERT_TRUE(WritePrivateProfileString("firmware", std::nullopt, std::nullopt, path));
    EXPECT_EQ(ReadFile(path), "[driver]\r\nextra= v \r\n");
}

TEST_F(ProfileFileTest, KeepsForeignLinesAndInsertsBeforeBlankSeparators) {
    WriteFile(path, "; kept\n[a]\nx = 1 ; not a comment\n\n[b]\ny=2");
    ASSERT_TRUE(WritePrivateProfileString("a", "z", "3", path));
    // The file ends in "y=2" without a line end, so one must be added or the new key would run
    // into that value.
    ASSERT_TRUE(WritePrivateProfileString("b", "w", "4", path));
    // Added lines take the file's own line end (LF here); the last line gets one before them.
    EXPECT_EQ(ReadFile(path), "; kept\n[a]\nx = 1 ; not a comment\nz=3\n\n[b]\ny=2\nw=4\n");
    EXPECT_EQ(GetPrivateProfileString("a", "x", "", 512, path), "1 ; not a comment");
}

// Bare CR (old Mac-made or hand-converted files), LF, CR LF and a mix: each reads as the
// CR LF file does.
TEST_F(ProfileFileTest, EveryKindOfLineEndReadsTheSame) {
    const std::string lines[] = {"[Settings]", "plain = value one ", "quoted=\"  spaced  \"", "MixedCase=yes",
                                 "[second]", "key=22", "cut=abcdefgh"};
    // Line i gets ends[i % ends.size()], so three kinds alternate over the seven lines. No line is
    // empty, so a CR never meets the LF of a following line by accident.
    const auto joined = [&](const std::vector<std::string>& ends) {
        std::string text;
        for (std::size_t i = 0; i < std::size(lines); ++i) text += lines[i] + ends[i % ends.size()];
        return text;
    };
    struct Read {
        const char* section;
        const char* key;
        std::size_t buffer;
    } reads[] = {{"settings", "plain", 512}, {"Settings", "quoted", 512}, {"SETTINGS", "mixedcase", 512},
                 {"second", "KEY", 512}, {"second", "cut", 4}, {"second", "cut", 5}};
    WriteFile(path, joined({"\r\n"}));
    std::vector<std::string> expected;
    for (const auto& r : reads) expected.push_back(GetPrivateProfileString(r.section, r.key, "default", r.buffer, path));
    // Fixes the reference results themselves, since the later rounds only compare against them.
    // The buffers of 4 and 5 cut "abcdefgh" to "abc" and "abcd".
    EXPECT_EQ(expected, (std::vector<std::string>{"value one", "  spaced  ", "yes", "22", "abc", "abcd"}));
    for (const auto& ends : std::vector<std::vector<std::string>>{{"\n"}, {"\r"}, {"\r", "\n", "\r\n"}}) {
        WriteFile(path, joined(ends));
        for (std::size_t i = 0; i < std::size(reads); ++i)
            EXPECT_EQ(GetPrivateProfileString(reads[i].section, reads[i].key, "default", reads[i].buffer, path), expected[i])
                << reads[i].key << " with " << ends.size() << " kinds";
        EXPECT_EQ(GetPrivateProfileInt("second", "key", 0, path), 22);
    }
}

// Writing into a bare-CR file: one copy of each section, untouched lines byte for byte, added
// lines ending in CR like the rest.
TEST_F(ProfileFileTest, WritingIntoABareCrFileKeepsItsForm) {
    WriteFile(path, "; old Mac file\r[driver]\radb=0\r[firmware]\rpath=/a.img\r");
    // The three writes cover the different edits: replacing a value, adding a key to the last
    // section and appending a new section.
    ASSERT_TRUE(WritePrivateProfileString("driver", "adb", "1", path));
    ASSERT_TRUE(WritePrivateProfileString("firmware", "added", "x", path));
    ASSERT_TRUE(WritePrivateProfileString("backup", "path", "/b", path));
    EXPECT_EQ(ReadFile(path), "; old Mac file\r[driver]\radb=1\r[firmware]\rpath=/a.img\radded=x\r[backup]\rpath=/b\r");
    EXPECT_EQ(GetPrivateProfileString("driver", "adb", "", 512, path), "1");
    EXPECT_EQ(GetPrivateProfileString("firmware", "added", "", 512, path), "x");
}

TEST_F(ProfileFileTest, RefusesTextThatWouldBreakTheFile) {
    WriteFile(path, "[firmware]\r\npath=old\r\n");
    // Written out as is, this value would end its line early and add a [driver] section with a key
    // of its own.
    EXPECT_FALSE(WritePrivateProfileString("firmware", "path", "x\r\n[driver]\r\nadb=1", path));
    // The line would be "name=1=x", which reads back as the key "name" with the value "1=x".
    EXPECT_FALSE(WritePrivateProfileString("backup", "name=1", "x", path));
    EXPECT_FALSE(WritePrivateProfileString("a]b", "k", "x", path));
    EXPECT_FALSE(WritePrivateProfileString("", "k", "x", path));
    EXPECT_EQ(ReadFile(path), "[firmware]\r\npath=old\r\n");
}

TEST_F(ProfileFileTest, ReplacesTheFileWholeAndKeepsItsMode) {
    WriteFile(path, "[a]\r\nk=1\r\n");
    ::chmod(path.c_str(), 0640);
    struct stat before {};
    ::stat(path.c_str(), &before);
    ASSERT_TRUE(WritePrivateProfileString("a", "k", "2", path));
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino);  // renamed over, never rewritten in place
    // The replacement is a new file, so the old mode has to be carried over to it.
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_FALSE(WritePrivateProfileString("a", "k", "3", folder / "missing-dir/x.ini"));
}

}  // namespace
