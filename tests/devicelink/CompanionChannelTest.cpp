/*
 * Exercises the channel that fetches replies from the companion service on a tablet through an adb
 * forward. A cycle connects, sends a request word, stores the reply as a file in the temp folder,
 * hands its path to a callback and deletes the file. The tests set the simulated tablet's replies
 * and faults and compare what was stored, then try lost devices, deadlines, cancelling and several
 * threads. The last ones check the queries that turn the XML replies into device details and
 * storage figures, and the text conversion.
 */
#include "devicelink/ADBSocketMan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "devicelink/DeviceQueries.h"
#include "tests/support/RealAdb.h"
#include "tests/support/WaitUntil.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

using devicelink::ADBSocketMan;
using testsupport::ReadFile;

// How long, in milliseconds, the tablet may stay silent before the fixture's channel gives up. It
// is short because the test with a silent companion has to wait for it.
constexpr int kSilenceMs = 500;

// The real adb with one simulated tablet whose companion service is installed and running.
class CompanionChannelTest : public ::testing::Test {
protected:
    CompanionChannelTest() : tablet(Options(adb.ServerPort())), channel(adb.CompanionSocket(), kSilenceMs) {}
    static tabletsim::SimulatedTabletOptions Options(int port) {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = port;
        return options;
    }
    void SetUp() override {
        tablet.State().InstallCompanion(true);
        ASSERT_TRUE(tablet.Start());
        // A cycle started before adb lists the tablet could find no device.
        ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
    }
    // The bytes one whole cycle stored for the word, or the cycle's code as text.
    std::string Cycle(const std::string& word) {
        // The file is gone once the cycle ends, so its bytes are copied inside the callback. 912
        // is the code the cycle is to return when the request fails, which turns into the text
        // "code 912" here.
        std::string bytes;
        const int code = channel.RunRequestCycle(word, 912, [&](const std::string& path) {
            bytes = ReadFile(path);
            return 0;
        });
        return code == 0 ? bytes : "code " + std::to_string(code);
    }

    // The order of these members matters: the tablet needs the port of adb and the channel its
    // socket path, so adb is built first and destroyed last.
    testsupport::RealAdb adb;
    tabletsim::SimulatedTablet tablet;
    ADBSocketMan channel;
};

TEST_F(CompanionChannelTest, EveryRequestWordComesBackByteForByte) {
    // Content that a transfer made for short plain text would damage: multi-byte and markup
    // characters in the label, and an icon of the 8 signature bytes of a PNG followed by 30000
    // more.
    tabletsim::AppPackage app;
    app.package = "com.example.one";
    app.label = "第一 & <二>";
    app.icon_png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(30000, '\x42');
    tablet.State().AddPackage(app);
    // The same object is added again under another name and as a system package, so both kinds are
    // on the tablet.
    app.package = "com.android.settings";
    app.system = true;
    tablet.State().AddPackage(app);
    for (const char* word : {"LGetDeviceInfo", "LGetStorageInfo", "LGetAPKInfo", "LGetAPKInfo_sys", "LGetAPPSimpleList"}) {
        const auto expected = tablet.State().CompanionReply(word);
        ASSERT_TRUE(expected);
        EXPECT_EQ(Cycle(word), *expected) << word;
        // The channel ends the word with a newline when it sends it.
        EXPECT_EQ(tablet.State().CompanionRequests().back(), std::string(word) + "\n");
        EXPECT_FALSE(std::filesystem::exists(common::App().TempDir + "/" + word + ".xml"));  // deleted after the cycle
    }
}

TEST_F(CompanionChannelTest, TheReplyEndsAtItsLengthOrTheConnectionsEnd) {
    const std::string body1024(1024, 'a'), body1000(1000, 'b');
    struct Case {
        std::string body;
        int delta;  // announced minus true length
        std::size_t stored;
        std::size_t pieces;
    } cases[] = {
        {body1024, 0, 1024, 0},
        {body1000, 0, 1000, 0},
        {body1024, -24, 1000, 0},          // a short length cuts the reply
        {body1000, 5000, 1000, 0},         // a longer one ends with the connection
        {body1000, 0x7FFFFFFF - 1000, 1000, 0},  // absurd: bounded, ends with the connection
        {body1000, -2000, 0, 0},           // negative: nothing
        {std::string(20000, 'c'), 0, 20000, 700},  // short receives are pauses, not the end
    };
    // The announced length is the body's size plus delta. 1024 - 24 announces 1000, so the last 24
    // bytes are left out; 1000 + 5000 announces 6000, but only 1000 arrive before the connection
    // ends. The absurd row announces 0x7FFFFFFF, the largest signed 32-bit number. 1000 - 2000
    // gives -1000 and an empty file.
    for (const auto& c : cases) {
        tablet.State().SetCompanionReply("LGetDeviceInfo", c.body);
        tabletsim::TabletFaults faults;
        faults.reply_length_delta = c.delta;
        faults.reply_piece_bytes = c.pieces;
        tablet.State().SetFaults(faults);
        // A failed cycle would return "code ..." instead of bytes, so this also checks that a
        // wrong length still counts as success.
        EXPECT_EQ(Cycle("LGetDeviceInfo"), c.body.substr(0, c.stored)) << c.delta << " " << c.pieces;
    }
}

TEST_F(CompanionChannelTest, FailuresAreToldApart) {
    tabletsim::TabletFaults silent;
    silent.companion_silent = true;
    tablet.State().SetFaults(silent);
    EXPECT_EQ(Cycle("LGetDeviceInfo"), "code 912");

    // Clears the silence, so that the next failure comes from the stopped companion alone.
    tablet.State().SetFaults({});
    tablet.State().StopCompanion();  // adb accepts the connection, the tablet refuses it
    // Connecting reaches only as far as adb, so it succeeds without a companion. The refusal shows
    // in the request, as -1.
    EXPECT_EQ(channel.Connect(), ADBSocketMan::kConnected);
    EXPECT_EQ(channel.Request("LGetDeviceInfo", common::App().TempDir + "/reply.xml"), -1);
    channel.CloseSocket();
    EXPECT_EQ(channel.Request("", common::App().TempDir + "/reply.xml"), -1);

    tablet.Unplug();
    ASSERT_TRUE(adb.WaitForDevices({}));
    EXPECT_EQ(channel.Connect(), ADBSocketMan::kNoDevice);
}

TEST_F(CompanionChannelTest, TheForwardIsMadeAgainAfterTheTabletCameBack) {
    // The search is tied to position 0, so any other result means that the cycle brought bytes and
    // not a failure code. This first cycle also makes the forward that unplugging then takes away.
    ASSERT_NE(Cycle("LGetDeviceInfo").rfind("code", 0), 0u);
    tablet.Unplug();
    ASSERT_TRUE(adb.WaitForDevices({}));
    tablet.Plug();
    ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
    EXPECT_EQ(Cycle("LGetStorageInfo"), *tablet.State().CompanionReply("LGetStorageInfo"));
}

TEST_F(CompanionChannelTest, TheForwardEndsInAPrivateSocketAndTheReplyInTheTempFolder) {
    std::string reply_path;
    EXPECT_EQ(channel.RunRequestCycle("LGetDeviceInfo", 912,
                                      [&](const std::string& path) {
                                          reply_path = path;
                                          return 0;
                                      }),
              0);
    EXPECT_EQ(reply_path, common::App().TempDir + "/LGetDeviceInfo.xml");
    const auto forwards = adb.Run({"forward", "--list"});
    EXPECT_EQ(forwards.out.substr(0, forwards.out.find('\n')), tablet.Serial() + " localfilesystem:" + adb.CompanionSocket() + " tcp:20000");
    // The space matters: the tablet's port ends its line in the list, so "tcp:20000 " could only
    // be the near end of a forward.
    EXPECT_EQ(forwards.out.find("tcp:20000 "), std::string::npos) << forwards.out;  // no loopback port

    // A forward that adb dropped is made again.
    ASSERT_EQ(adb.Run({"forward", "--remove-all"}).exit_code, 0);
    EXPECT_EQ(Cycle("LGetStorageInfo"), *tablet.State().CompanionReply("LGetStorageInfo"));
}

TEST_F(CompanionChannelTest, ATricklingReplyEndsAtTheRequestDeadline) {
    // The third argument limits the whole request to 1500 ms. The silence limit cannot end this
    // reply, because every byte starts the silence anew.
    ADBSocketMan short_deadline(adb.CompanionSocket(), kSilenceMs, 1500);
    tablet.State().SetCompanionReply("LGetDeviceInfo", std::string(20000, 'd'));
    tabletsim::TabletFaults trickle;
    trickle.reply_piece_bytes = 1;  // one byte per pause, each pause far shorter than the silence limit
    tablet.State().SetFaults(trickle);
    // Differs from any run of "d", so the last check fails if the callback was never called.
    std::string stored = "none";
    EXPECT_EQ(short_deadline.RunRequestCycle("LGetDeviceInfo", 912,
                                             [&](const std::string& path) {
                                                 stored = ReadFile(path);
                                                 return 0;
                                             }),
              0);
    // The deadline ends the reply but not the cycle: it returns 0 and hands over what has arrived.
    // How much that is depends on timing, so only an upper bound and the content are checked.
    EXPECT_LT(stored.size(), 20000u);
    EXPECT_EQ(stored, std::string(stored.size(), 'd'));
}

TEST_F(CompanionChannelTest, CancelEndsARequestInProgressAndEveryLaterOne) {
    // With a silence limit of a minute, a prompt end can only come from Cancel.
    ADBSocketMan patient(adb.CompanionSocket(), 60000);
    tabletsim::TabletFaults silent;
    silent.companion_silent = true;
    tablet.State().SetFaults(silent);
    // Counted before the thread starts. One more request then means that the tablet has received
    // the word and the channel is waiting for the reply, so the cancel hits a request in progress.
    const std::size_t before = tablet.State().CompanionRequests().size();
    std::thread canceller([&] {
        testsupport::WaitUntil([&] { return tablet.State().CompanionRequests().size() > before; });
        patient.Cancel();
    });
    EXPECT_EQ(patient.RunRequestCycle("LGetDeviceInfo", 912, [](const std::string&) { return 0; }), 912);
    canceller.join();
    tablet.State().SetFaults({});
    // The tablet would answer again, but a cancelled channel stays cancelled and refuses to
    // connect.
    EXPECT_EQ(patient.Connect(), ADBSocketMan::kConnectFailed);
}

TEST_F(CompanionChannelTest, CyclesFromSeveralThreadsDoNotInterleave) {
    // The threads only count mismatches, and the total is judged after all have joined. Three
    // words with five cycles each make 15 cycles on one shared channel; if they mixed, a thread
    // would get another word's reply or a failure code.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (const char* word : {"LGetDeviceInfo", "LGetStorageInfo", "LGetAPPSimpleList"})
        threads.emplace_back([&, word] {
            for (int i = 0; i < 5; ++i)
                if (Cycle(word) != *tablet.State().CompanionReply(word)) ++wrong;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(CompanionChannelTest, DeviceAndStorageQueries) {
    devicelink::DeviceDetails details;
    ASSERT_EQ(devicelink::GetDeviceInfo(channel, details), 0);
    EXPECT_EQ(details.mode, tablet.State().model);
    EXPECT_EQ(details.android_version, tablet.State().android_version);
    EXPECT_EQ(details.mac_address, tablet.State().mac_address);
    EXPECT_EQ(channel.GetDeviceInformation().manufacturer, tablet.State().manufacturer);

    devicelink::StorageFigures figures;
    ASSERT_EQ(devicelink::GetStorageInfo(channel, figures), 0);
    EXPECT_EQ(figures.internal_total, tablet.State().internal_total_kb);
    EXPECT_EQ(figures.sd_free, tablet.State().sd_free_kb);

    // "Data" before "Extern0": after finding "Extern0" the forward search finds no "Data".
    tablet.State().SetCompanionReply("LGetStorageInfo",
                                     "<StorageInfo><Data totalSize=\"4294967396\" curUnusedSize=\"7\"/>"
                                     "<Extern0 totalSize=\"1\" curUnusedSize=\"2\"/></StorageInfo>");
    // Values that no reply contains, so a figure the query did not write can be recognized.
    devicelink::StorageFigures kept{11, 12, 13, 14};
    ASSERT_EQ(devicelink::GetStorageInfo(channel, kept), 0);
    EXPECT_EQ(kept.sd_total, 1u);
    EXPECT_EQ(kept.internal_total, 11u);  // unchanged

    tablet.State().SetCompanionReply("LGetStorageInfo", "<StorageInfo><Data totalSize=\"4294967396\"/></StorageInfo>");
    ASSERT_EQ(devicelink::GetStorageInfo(channel, kept), 0);
    // 4294967396 is 2^32 + 100, so 100 remains. The reply has no "Extern0" either, and the query
    // still succeeds.
    EXPECT_EQ(kept.internal_total, 100u);  // the low 32 bits

    tablet.State().SetCompanionReply("LGetDeviceInfo", "<DeviceInfo mode=\"X\"/>");
    ASSERT_EQ(devicelink::GetDeviceInfo(channel, details), 0);
    EXPECT_EQ(details.mode, "X");
    // An attribute missing from the reply comes out as empty text, whereas a storage figure whose
    // element is not found keeps its earlier value.
    EXPECT_EQ(details.kernel_version, "");
    // The element is never closed, so this is not well-formed XML and cannot be loaded. "<Other/>"
    // below is well formed but lacks the expected element, which has a code of its own.
    tablet.State().SetCompanionReply("LGetDeviceInfo", "<DeviceInfo mode=\"X\">");
    EXPECT_EQ(devicelink::GetDeviceInfo(channel, details), devicelink::kDeviceInfoNotLoaded);
    tablet.State().SetCompanionReply("LGetStorageInfo", "<Other/>");
    EXPECT_EQ(devicelink::GetStorageInfo(channel, kept), devicelink::kStorageNoElement);

    tablet.Unplug();
    ASSERT_TRUE(adb.WaitForDevices({}));
    EXPECT_EQ(devicelink::GetDeviceInfo(channel, details), devicelink::kDeviceInfoConnectFailed);
    EXPECT_EQ(devicelink::GetStorageInfo(channel, kept), devicelink::kStorageConnectFailed);
}

TEST(WideToUtf8Test, RefusesInvalidText) {
    EXPECT_EQ(devicelink::WideToUtf8("LGetDeviceInfo\n"), "LGetDeviceInfo\n");
    // The byte 0xFF never occurs in valid UTF-8. The result is then empty, not a text with the bad
    // byte dropped or replaced.
    EXPECT_FALSE(devicelink::WideToUtf8("bad\xFF"));
}

}  // namespace
