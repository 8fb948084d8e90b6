/*
 * Drives SyncSession, which lists, stats, pulls and pushes files over one adb sync connection. The
 * first two tests go through a real adb server to a simulated tablet and compare the results with
 * the tablet's own state. The others put the session on one end of a socket pair and write the
 * reply bytes by hand, to give it names and replies that a proper tablet would not send.
 * Throughout, a refusal is kept apart from a broken or cancelled exchange, after which the session
 * is no longer usable.
 */
#include "devicelink/SyncSession.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "devicelink/AdbHost.h"
#include "tests/support/ProfileTablet.h"
#include "tests/support/RealAdb.h"
#include "tests/support/WaitUntil.h"
#include "tools/storeserver/StoreServer.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

using devicelink::RemoteEntry;
using devicelink::SyncEnd;
using devicelink::SyncSession;
using tabletsim::TabletProfile;

// List hands over entries in batches, and this gathers them into one map by name. A failed listing
// is recorded as a test failure, but the caller still gets what had arrived.
std::map<std::string, RemoteEntry> Listing(SyncSession& session, const std::string& folder) {
    std::map<std::string, RemoteEntry> entries;
    EXPECT_TRUE(session.List(folder, [&](std::vector<RemoteEntry>&& batch) {
        for (auto& entry : batch) entries[entry.name] = entry;
        return true;
    })) << folder;
    return entries;
}

// Names a user's files have: spaces, quotes, a line break, other scripts, the longest a name may be.
const std::vector<std::string> kOddNames = {"holiday photo.jpg", "it's \"quoted\".txt", "two\nlines.txt", "照片 2026.png",
                                            std::string(251, 'n') + ".txt"};

// Through the real adb server, on every profile: what is listed is what the tablet holds (kinds,
// sizes, times), a pull and a push are byte for byte, one connection carries them all, and the
// v2 forms are used exactly where the tablet offers them.
TEST(SyncSessionTest, ListStatPullAndPushOnEveryProfile) {
    testsupport::RealAdb adb;
    const devicelink::AdbHostClient host(adb.ServerPort());
    // 3145745 bytes: 48 full chunks of 64 KiB and 17 bytes over, so the transfer needs many chunks
    // and ends with a short one.
    const std::string big = storeserver::GeneratedResource(5, (3 << 20) + 17);
    for (const TabletProfile profile : {TabletProfile::kClassic, TabletProfile::kLegacy, TabletProfile::kNougat, TabletProfile::kModern}) {
        const auto started = testsupport::StartTabletOn(adb, profile);
        ASSERT_TRUE(started);
        tabletsim::SimulatedTablet& tablet = *started;
        auto& state = tablet.State();
        // Each file holds its own name, so the size expected below is simply the length of the
        // name.
        for (const auto& name : kOddNames) state.PutFile("/sdcard/Pictures/" + name, name);
        state.PutFile("/sdcard/Pictures/big.bin", big);
        state.SetFileTime("/sdcard/Pictures/big.bin", 1767225600);
        state.MakeFolder("/sdcard/Pictures/empty");
        state.PutFile("/sdcard/Pictures/deep/er/file.txt", "x");
        // The server's feature list for this tablet is what the session goes by when it chooses
        // between the v1 and v2 requests.
        const std::string features = host.Query("host-serial:" + tablet.Serial() + ":features").text;
        const std::string what = std::string(tabletsim::TraitsOf(profile).name);

        SyncSession session(host.OpenSync(tablet.Serial()), features);
        ASSERT_TRUE(session.Usable()) << what;
        EXPECT_EQ(session.UsesV2List(), profile == TabletProfile::kModern) << what;
        const auto entries = Listing(session, "/sdcard/Pictures");
        // The three others are big.bin, empty and deep. The file inside deep is not counted, as a
        // listing covers one folder only, and "." and ".." must not appear.
        EXPECT_EQ(entries.size(), kOddNames.size() + 3) << what;
        for (const auto& name : kOddNames) {
            ASSERT_TRUE(entries.count(name)) << what << " " << name;
            EXPECT_TRUE(entries.at(name).IsFile()) << what << " " << name;
            EXPECT_EQ(entries.at(name).size, name.size()) << what << " " << name;
        }
        EXPECT_TRUE(entries.at("empty").IsFolder()) << what;
        EXPECT_TRUE(entries.at("deep").IsFolder()) << what;
        EXPECT_EQ(entries.at("big.bin").size, big.size()) << what;
        EXPECT_EQ(entries.at("big.bin").mtime, 1767225600) << what;

        const auto stat = session.Stat("/sdcard/Pictures/big.bin");
        ASSERT_TRUE(stat) << what;
        EXPECT_TRUE(stat->IsFile());
        EXPECT_EQ(stat->size, big.size());
        const auto missing = session.Stat("/sdcard/Pictures/none");
        // A missing file is still an answer: Stat returns a value whose Exists() is false. An
        // empty optional means that no answer was had.
        ASSERT_TRUE(missing) << what;
        EXPECT_FALSE(missing->Exists());

        std::string pulled;
        const auto pull = session.Pull("/sdcard/Pictures/big.bin", [&](std::string_view piece) {
            pulled += piece;
            return true;
        });
        EXPECT_EQ(pull.end, SyncEnd::Done) << what;
        EXPECT_EQ(pull.bytes, big.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes.
        EXPECT_TRUE(pulled == big) << what;

        std::string left = big;
        // The source is called until it returns an empty piece, which marks the end of the file:
        // here 31 pieces of 100000 bytes, one of 45745, then the empty one. Pieces may be larger
        // than a 64 KiB chunk, so the session has to split them.
        const auto push = session.Push("/sdcard/Download/copy of big.bin", 0644, 1767225601, [&]() -> std::optional<std::string> {
            std::string piece = left.substr(0, 100000);
            left.erase(0, piece.size());
            return piece;
        });
        EXPECT_EQ(push.end, SyncEnd::Done) << what << " " << push.message;
        EXPECT_TRUE(state.File("/sdcard/Download/copy of big.bin") == big) << what;
        // One second later than the time of big.bin, so the two cannot be mixed up.
        EXPECT_EQ(state.FileTime("/sdcard/Download/copy of big.bin"), 1767225601) << what;
        // Still the same connection.
        EXPECT_EQ(Listing(session, "/sdcard/Download").count("copy of big.bin"), 1u) << what;
    }
}

// A cancelled push leaves nothing on the tablet; a missing file is the tablet's refusal; a path
// that cannot travel (a NUL, too long) is refused before anything is sent.
TEST(SyncSessionTest, CancelsRefusalsAndPathsThatCannotTravel) {
    testsupport::RealAdb adb;
    const devicelink::AdbHostClient host(adb.ServerPort());
    const auto started = testsupport::StartTabletOn(adb, TabletProfile::kModern);
    ASSERT_TRUE(started);
    tabletsim::SimulatedTablet& tablet = *started;
    const std::string features = host.Query("host-serial:" + tablet.Serial() + ":features").text;

    std::atomic<bool> cancel{false};
    int pieces = 0;
    {
        SyncSession session(host.OpenSync(tablet.Serial()), features);
        // This source never ends, so only the flag set at its third piece can stop the push.
        const auto push = session.Push("/sdcard/half.bin", 0644, 0, [&]() -> std::optional<std::string> {
            if (++pieces == 3) cancel = true;
            return std::string(65536, 'h');
        }, &cancel);
        EXPECT_EQ(push.end, SyncEnd::Cancelled);
        // The connection was left in the middle of a file, so no other request can follow on it.
        EXPECT_FALSE(session.Usable());
    }
    // The tablet drops the partial file in its own time, after the session above has gone out of
    // scope, hence the wait.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !tablet.State().File("/sdcard/half.bin"); }, 2000));
    EXPECT_FALSE(tablet.State().IsFolder("/sdcard/half.bin"));

    SyncSession session(host.OpenSync(tablet.Serial()), features);
    const auto refused = session.Pull("/sdcard/none.bin", [](std::string_view) { return true; });
    EXPECT_EQ(refused.end, SyncEnd::Refused);
    EXPECT_NE(refused.message.find("No such file"), std::string::npos) << refused.message;

    SyncSession fresh(host.OpenSync(tablet.Serial()), features);
    // A path with a NUL, given its length of 11 so the NUL survives, an empty path, and one of
    // 1108 bytes, over the limit of 1024.
    for (const std::string& bad : {std::string("/sdcard/a\0b", 11), std::string(), "/sdcard/" + std::string(1100, 'x')}) {
        EXPECT_FALSE(fresh.Stat(bad));
        EXPECT_EQ(fresh.Pull(bad, [](std::string_view) { return true; }).end, SyncEnd::Refused);
    }
    // Since nothing was sent, the connection is still in step and the next request gets its proper
    // reply. This differs from a cancelled push, although a bad path is also reported as Refused.
    EXPECT_TRUE(fresh.Usable());
    EXPECT_TRUE(fresh.Stat("/sdcard")->IsFolder());
}

// A name that is no name of one entry (a slash, a NUL) never reaches the caller; it is kept,
// made printable, for the job's report. The listing goes on.
TEST(SyncSessionTest, NamesOfNoEntryAreSetAside) {
    // The protocol's numbers are four bytes, lowest first: 8 becomes 08 00 00 00.
    const auto word = [](std::uint32_t value) {
        std::string out(4, '\0');
        for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
        return out;
    };
    // A v1 entry: the id, then mode, size, time and name length, then the name without an end
    // mark. The mode 0100644 is octal for a regular file.
    const auto dent = [&](const std::string& name) { return "DENT" + word(0100644) + word(1) + word(0) + word(static_cast<std::uint32_t>(name.size())) + name; };
    // DONE is followed by the same four words an entry has, here all zero. They belong to the
    // reply and have to be read with it.
    const std::string reply = dent("../../etc/passwd") + dent(std::string("a\0b", 3)) + dent("..") + dent("fine.txt") + "DONE" + std::string(16, '\0');
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    platform::UniqueFd tablet(pair[1]);
    // The whole reply is queued before the session asks. It must fit in the socket's buffer, as
    // nobody reads yet.
    ASSERT_EQ(::send(tablet.Get(), reply.data(), reply.size(), MSG_NOSIGNAL), static_cast<ssize_t>(reply.size()));
    SyncSession session{platform::UniqueFd(pair[0]), "", 500};
    std::vector<std::string> names;
    EXPECT_TRUE(session.List("/sdcard", [&](std::vector<RemoteEntry>&& batch) {
        for (const auto& entry : batch) names.push_back(entry.name);
        return true;
    }));
    EXPECT_EQ(names, std::vector<std::string>{"fine.txt"});
    // Each slash and NUL becomes "?". The entry ".." is left out of both lists: it is not handed
    // over, but it is not reported either.
    EXPECT_EQ(session.DroppedNames(), (std::vector<std::string>{"..?..?etc?passwd", "a?b"}));
}

// Files sent one after another get their words in order; nothing else is asked while a word is
// still to come, since it would be read as that request's reply.
TEST(SyncSessionTest, SentFilesGetTheirWordsInOrder) {
    // OKAY with a length of 0, then FAIL with 0x0b, the 11 bytes of "no space!!!". The length is
    // built with an explicit size because its zero bytes would end a plain literal.
    const std::string words = "OKAY" + std::string(4, '\0') + "FAIL" + std::string("\x0b\0\0\0", 4) + "no space!!!";
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    platform::UniqueFd tablet(pair[1]);
    SyncSession session{platform::UniqueFd(pair[0]), "", 500};
    // Makes a source that gives its text once and then the empty piece that ends the file. The
    // flag lives in the lambda, so each file needs a source of its own.
    const auto one_piece = [](std::string text) {
        return [text, given = false]() mutable -> std::optional<std::string> {
            if (given) return std::string();
            given = true;
            return text;
        };
    };
    EXPECT_EQ(session.SendFile("/sdcard/a", 0644, 0, one_piece("aaa")).end, SyncEnd::Done);
    // Done means only that the file was sent. This one is refused below, so a caller must not
    // count it as stored until its word has come.
    EXPECT_EQ(session.SendFile("/sdcard/b", 0644, 0, one_piece("bbb")).end, SyncEnd::Done);
    EXPECT_EQ(session.Unacknowledged(), 2u);
    // With false the call does not wait for a word; with true, as below, it does.
    EXPECT_FALSE(session.TakeAcknowledgement(false));  // nothing came yet
    // Refused by the session itself while two words are outstanding. The connection is not harmed,
    // as the words are still read correctly afterwards.
    EXPECT_FALSE(session.Stat("/sdcard/a"));
    ASSERT_EQ(::send(tablet.Get(), words.data(), words.size(), MSG_NOSIGNAL), static_cast<ssize_t>(words.size()));
    // A word carries no path. The first belongs to /sdcard/a and the second to /sdcard/b only by
    // the order of sending, so the caller has to remember that order.
    const auto first = session.TakeAcknowledgement(true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->end, SyncEnd::Done);
    const auto second = session.TakeAcknowledgement(true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->end, SyncEnd::Refused);
    EXPECT_EQ(second->message, "no space!!!");
    // Both words are taken, so there is nothing left even for a call that may wait.
    EXPECT_FALSE(session.TakeAcknowledgement(true));
}

// Replies no tablet should send end the session, never more than the protocol's bounds is
// taken: a chunk past 64 KiB, a name past 1024 bytes, an unknown id, a reply cut short.
TEST(SyncSessionTest, HostileRepliesEndTheSession) {
    const auto word = [](std::uint32_t value) {
        std::string out(4, '\0');
        for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
        return out;
    };
    // Each row breaks one rule. The short one announces 100 bytes and brings 3. The DNT2 row is
    // well formed in itself, 68 bytes of fields before the name length, but is not the DENT this
    // listing is answered with.
    const struct {
        const char* what;
        std::string reply;
        bool listing;  // else a pull
    } cases[] = {
        {"a chunk past 64 KiB", "DATA" + word(70000) + std::string(70000, 'x'), false},
        {"an unknown id", "JUNK" + word(0), false},
        {"cut short", "DATA" + word(100) + "abc", false},
        {"a name past 1024 bytes", "DENT" + word(0100644) + word(1) + word(0) + word(5000) + std::string(5000, 'n'), true},
        {"an entry of another kind", "DNT2" + std::string(68, '\0') + word(1) + "x", true},
        {"an empty name", "DENT" + word(0100644) + word(1) + word(0) + word(0), true},
    };
    for (const auto& c : cases) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        platform::UniqueFd tablet(pair[1]);
        // The bytes are queued before the write side is shut, so the session reads them first and
        // then meets the end of the stream instead of waiting for more.
        ASSERT_EQ(::send(tablet.Get(), c.reply.data(), c.reply.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.reply.size()));
        ::shutdown(tablet.Get(), SHUT_WR);
        SyncSession session{platform::UniqueFd(pair[0]), "", 500};
        if (c.listing) {
            bool handed = false;
            // The assignment is meant: it notes that a batch was handed over and returns true to
            // go on.
            EXPECT_FALSE(session.List("/sdcard", [&](std::vector<RemoteEntry>&&) { return handed = true; })) << c.what;
            EXPECT_FALSE(handed) << c.what;
        } else {
            std::size_t taken = 0;
            EXPECT_EQ(session.Pull("/sdcard/x", [&](std::string_view piece) {
                taken += piece.size();
                return true;
            }).end, SyncEnd::Broken) << c.what;
            // Not even the 3 bytes of the short chunk reach the caller, so a chunk is handed on
            // only when it is complete.
            EXPECT_EQ(taken, 0u) << c.what;
        }
        // After a reply that cannot be followed, the place where the next one starts is unknown,
        // so the session must not be used again.
        EXPECT_FALSE(session.Usable()) << c.what;
    }
}

}  // namespace
