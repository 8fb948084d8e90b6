/*
 * Runs the updater's package checks on real files, processes and signatures: comparing digests,
 * starting an installer, and verifying the signature over a package's description. An installer
 * starts in two steps: CheckInstaller gets the expected digest, and StartInstaller gets what it
 * returned. The scripts used as installers write a file, since that is how the tests see a
 * detached process run. Signatures are made with the sample private key and verified with the
 * public key in PROGRAM_DIR, so the two must be a pair.
 */
#include "updater/PackageCheck.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/storeserver/SampleUpdate.h"
#include "updater/UpdateSignature.h"

namespace {

// SHA-256 of the three bytes "abc" in lower-case hex, so a file compared with it must have no
// trailing newline. The signature test uses it only as text to sign.
constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(PackageCheck, DigestsAndTheirCheck) {
    testsupport::TempFolder folder;
    testsupport::WriteFile(folder / "abc", "abc");
    EXPECT_EQ(updater::FileSha256(folder / "abc"), std::optional<std::string>(kAbc));
    // A file that can't be read gives no digest at all, which keeps it apart from an empty file.
    EXPECT_EQ(updater::FileSha256(folder / "missing"), std::nullopt);
    std::string upper = kAbc;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Besides the two spellings that match, each digest is wrong in one way: first digit changed
    // ("ca78..."), empty, 63 digits long, or holding a 'g', which is no hex digit ("ba781g...").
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
    // The script records its working folder, argument count and session id (field 6 of its stat
    // line), as in "/tmp/x 0 4242". It writes to a .tmp name and then renames, so once the record
    // exists it is complete.
    testsupport::WriteFile(folder / "setup",
                           "#!/bin/sh\necho \"$(pwd) $# $(awk '{print $6}' /proc/$$/stat)\" > " + record + ".tmp && mv " + record +
                               ".tmp " + record + "\n");
    const auto installer = updater::CheckInstaller(folder / "setup", *updater::FileSha256(folder / "setup"));
    ASSERT_TRUE(installer);
    ASSERT_TRUE(updater::StartInstaller(*installer, elsewhere.Path()));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return access(record.c_str(), F_OK) == 0; }, 10000));
    const std::string line = testsupport::ReadFile(record);
    EXPECT_EQ(line.substr(0, line.find(' ')), elsewhere.Path());
    EXPECT_NE(line.find(" 0 "), std::string::npos) << line;
    // A session id equal to this process's own would mean the installer was still tied to the
    // session that started it.
    EXPECT_NE(std::stoll(line.substr(line.rfind(' ') + 1)), static_cast<long long>(::getsid(0)));
    struct stat info {};
    ASSERT_EQ(::stat((folder / "setup").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Only the file that was checked runs: another content at the path, a link or anything but a
// regular file of ours is refused and nothing starts.
TEST(PackageCheck, OnlyTheCheckedInstallerStarts) {
    testsupport::TempFolder folder;
    const std::string marker = folder / "ran";
    const std::string script = "#!/bin/sh\ntouch " + marker + "\n";
    testsupport::WriteFile(folder / "setup", script);
    const std::string digest = *updater::FileSha256(folder / "setup");
    // A runnable script like the first, so its different bytes are the only ground for refusing
    // it.
    testsupport::WriteFile(folder / "other", "#!/bin/sh\ntouch " + marker + "-other\n");
    ASSERT_EQ(::symlink((folder / "setup").c_str(), (folder / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // The link leads to the file whose digest matches, so it is refused for being a link. The fifo
    // has no writer: a plain blocking open for reading would hang here.
    const struct {
        const char* name;
        int error;
    } refused[] = {{"other", EBADMSG}, {"link", ELOOP}, {"fifo", EPERM}, {"missing", ENOENT}};
    for (const auto& c : refused) {
        // Cleared so that an error left by the previous case can't pass for this one's.
        errno = 0;
        EXPECT_FALSE(updater::CheckInstaller(folder / c.name, digest)) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
    }
    // Only root can give a file away, so other accounts skip this case.
    if (::geteuid() == 0) {  // a file of another account, though its bytes match
        testsupport::WriteFile(folder / "theirs", script);
        ASSERT_EQ(::chown((folder / "theirs").c_str(), 65534, 65534), 0);
        errno = 0;
        EXPECT_FALSE(updater::CheckInstaller(folder / "theirs", digest));
        EXPECT_EQ(errno, EPERM);
    }
    ::usleep(300000);
    // The pause before this gives a script started by mistake time to leave its marker; without it
    // the absence would prove little.
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(std::filesystem::exists(marker + "-other"));
    // Checked, then the file at the path is swapped: what starts is the file that was checked.
    const auto checked = updater::CheckInstaller(folder / "setup", digest);
    ASSERT_TRUE(checked);
    // The rename puts other content at the path after the check, so a start that simply went by
    // the path would leave the "-other" marker.
    std::filesystem::rename(folder / "other", folder / "setup");
    ASSERT_TRUE(updater::StartInstaller(*checked, folder.Path()));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(marker); }, 10000));
    EXPECT_FALSE(std::filesystem::exists(marker + "-other"));
}

// The update key vouches for a package's digest, version, address, size and expiry together.
TEST(PackageCheck, SignaturesOfTheUpdateKey) {
    testsupport::TempFolder folder;
    const std::string key = std::string(PROGRAM_DIR) + "/update-key.pub";
    const updater::SignedPackage signed_{kAbc, "2.4.0", "http://127.0.0.1:1/setup", 3, 1900000000};
    const std::string good = storeserver::SignPackage(storeserver::SampleUpdateKeyPath(), signed_);
    // An Ed25519 signature is 64 bytes, written here as 128 hex digits.
    ASSERT_EQ(good.size(), 128u);
    std::string upper = kAbc;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string flipped = good;
    // Picks a digit that differs from the present one, whatever the signature holds.
    flipped[10] = flipped[10] == '0' ? '1' : '0';
    testsupport::WriteFile(folder / "not-a-key.pub", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
    // Changes a copy, so each case departs from the signed package in one field and signed_ stays
    // intact for the rest.
    const auto with = [&](auto change) {
        updater::SignedPackage package = signed_;
        change(package);
        return package;
    };
    const struct {
        std::string key;
        updater::SignedPackage package;
        std::string signature;
        bool valid;
    } cases[] = {
        {key, signed_, good, true},
        {key, with([&](auto& p) { p.sha256 = upper; }), good, true},  // the digest's case does not matter
        {key, with([](auto& p) { p.version = "2.4.1"; }), good, false},
        {key, with([](auto& p) { p.sha256.replace(0, 1, "c"); }), good, false},
        {key, with([](auto& p) { p.url = "http://127.0.0.1:2/setup"; }), good, false},
        {key, with([](auto& p) { p.size = 4; }), good, false},
        {key, with([](auto& p) { p.expires += 1; }), good, false},
        {key, signed_, flipped, false},
        {key, signed_, good.substr(2), false},
        {key, signed_, "", false},
        {key, signed_, std::string(128, 'z'), false},
        {folder / "missing.pub", signed_, good, false},
        {folder / "not-a-key.pub", signed_, good, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updater::PackageSignatureValid(c.key, c.package, c.signature), c.valid) << c.key << " " << updater::SignedPackageText(c.package);

    // The same key where another account could have written it vouches for nothing: a key
    // others may write, one in a folder others may write, one reached through a link.
    testsupport::TempFolder keys;
    // Gives each case its own folder with a copy of the real key. The modes are set explicitly
    // afterwards because the umask affects what creating a folder or file yields.
    const auto place = [&](const std::string& name, mode_t file_mode, mode_t folder_mode) {
        const std::string dir = keys / name;
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(key, dir + "/update-key.pub");
        ::chmod((dir + "/update-key.pub").c_str(), file_mode);
        ::chmod(dir.c_str(), folder_mode);
        return dir + "/update-key.pub";
    };
    // The accepted baseline: the next three each loosen one mode from here, so a refusal can be
    // put down to that mode.
    EXPECT_TRUE(updater::PackageSignatureValid(place("own", 0644, 0755), signed_, good));
    EXPECT_FALSE(updater::PackageSignatureValid(place("writable-key", 0666, 0755), signed_, good));
    EXPECT_FALSE(updater::PackageSignatureValid(place("group-key", 0664, 0755), signed_, good));
    EXPECT_FALSE(updater::PackageSignatureValid(place("writable-folder", 0644, 0777), signed_, good));
    // Points at the copy just accepted, leaving the link itself as the only difference.
    ASSERT_EQ(::symlink((keys / "own/update-key.pub").c_str(), (keys / "linked.pub").c_str()), 0);
    EXPECT_FALSE(updater::PackageSignatureValid(keys / "linked.pub", signed_, good));
    ::chmod((keys / "writable-folder").c_str(), 0755);
}

}  // namespace
