/*
 * Checks the adb host client at two depths. The first tests feed plain strings to the functions
 * that decode shell v2 streams and search feature lists, so they need no server. The later ones
 * point a client at a port, first with nothing listening and then with a real adb server and two
 * simulated tablets. There the feature text queried for a serial is handed on to Shell, and the
 * result shows whether errors and exit code arrive separately.
 */
#include "devicelink/AdbHost.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Loopback.h"
#include "tests/support/RealAdb.h"
#include "tests/support/WaitUntil.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

using devicelink::AdbHostClient;

TEST(AdbHostTest, ShellV2StreamsDecode) {
    // Builds one shell v2 packet: an id byte, the data length in four bytes with the lowest first,
    // then the data. "oops\n" gives 05 00 00 00 as its length. Id 1 carries output, 2 errors and 3
    // the exit code.
    const auto packet = [](char id, const std::string& data) {
        std::string out(1, id);
        for (int i = 0; i < 4; ++i) out += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
        return out + data;
    };
    struct Case {
        std::string stream, out, err;
        int exit_code;
    } cases[] = {
        {packet(1, "a\n") + packet(2, "oops\n") + packet(1, "b\n") + packet(3, "\x01"), "a\nb\n", "oops\n", 1},
        {packet(3, std::string(1, '\0')), "", "", 0},
        {packet(1, "whole") + packet(1, "cut").substr(0, 6), "whole", "", -1},  // the device went mid-packet
        {std::string("\x01\xff\xff\xff\xff", 5), "", "", -1},                      // a length beyond the stream
        {"", "", "", -1},
    };
    // In the cut row the second packet has 8 bytes and keeps 6: its header and "c". The started
    // packet is dropped whole, so the output stays "whole" and not "wholec".
    for (const auto& c : cases) {
        const auto decoded = devicelink::DecodeShellV2(c.stream);
        EXPECT_EQ(decoded.output, c.out);
        EXPECT_EQ(decoded.errors, c.err);
        EXPECT_EQ(decoded.exit_code, c.exit_code);
        EXPECT_EQ(decoded.complete, c.exit_code >= 0) << "only the exit packet ends a reply";
    }
}

TEST(AdbHostTest, FeatureListsMatchWholeNames) {
    EXPECT_TRUE(devicelink::HasAdbFeature("shell_v2,cmd,stat_v2", "cmd"));
    EXPECT_TRUE(devicelink::HasAdbFeature("shell_v2", "shell_v2"));
    // "shell" is the beginning of "shell_v2", so a plain substring search would wrongly find it.
    EXPECT_FALSE(devicelink::HasAdbFeature("shell_v2,cmd", "shell"));
    EXPECT_FALSE(devicelink::HasAdbFeature("", "cmd"));
}

TEST(AdbHostTest, NoServerIsNoAnswer) {
    const AdbHostClient host(testsupport::UnusedPort(), 500);
    // No server shows as an empty version and as answered being false. A refusal by a running
    // server is different: answered is true and okay is false.
    EXPECT_FALSE(host.ServerVersion());
    EXPECT_FALSE(host.Query("host:devices").answered);
}

// The real adb server: its version as the adb program states it, its devices, each profile's
// shell, and the server's refusals with their reasons.
TEST(AdbHostTest, TalksToTheRealServer) {
    testsupport::RealAdb adb;
    const AdbHostClient host(adb.ServerPort());
    const std::string version = adb.Run({"version"}).out;
    const auto number = host.ServerVersion();
    ASSERT_TRUE(number);
    // The server states only the last part of the version. The newline in the searched text keeps
    // a 4 from matching "1.0.41".
    EXPECT_NE(version.find("version 1.0." + std::to_string(*number) + "\n"), std::string::npos) << version;

    tabletsim::SimulatedTabletOptions options;
    options.adb_server_port = adb.ServerPort();
    tabletsim::SimulatedTablet classic(options);
    options.profile = tabletsim::TabletProfile::kModern;
    tabletsim::SimulatedTablet modern(options);
    ASSERT_TRUE(classic.Start() && modern.Start());
    // Both listed, in either order.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        const std::string devices = host.Query("host:devices").text;
        return devices.find(classic.Serial() + "\tdevice\n") != std::string::npos && devices.find(modern.Serial() + "\tdevice\n") != std::string::npos;
    }));

    const std::string modern_features = host.Query("host-serial:" + modern.Serial() + ":features").text;
    EXPECT_TRUE(devicelink::HasAdbFeature(modern_features, "shell_v2"));
    const auto v2 = host.Shell(modern.Serial(), "getprop ro.product.model; ls /data/app", modern_features);
    EXPECT_EQ(v2.output, "Ruroz Pad 11\n");
    EXPECT_EQ(v2.errors, "ls: /data/app: Permission denied\n");
    EXPECT_EQ(v2.exit_code, 1);

    const std::string classic_features = host.Query("host-serial:" + classic.Serial() + ":features").text;
    // The classic tablet lists no features, so its shell reply has no exit code: -1 here means
    // unknown, while okay still reports success.
    EXPECT_EQ(classic_features, "");
    const auto legacy = host.Shell(classic.Serial(), "getprop ro.product.model", classic_features);
    EXPECT_TRUE(legacy.reply.okay);
    EXPECT_EQ(legacy.output, "SimTab 7\n");
    EXPECT_EQ(legacy.exit_code, -1);

    const auto unknown = host.Shell("NOSUCH", "true", "");
    EXPECT_TRUE(unknown.reply.answered);
    EXPECT_FALSE(unknown.reply.okay);
    EXPECT_NE(unknown.reply.text.find("not found"), std::string::npos) << unknown.reply.text;
    EXPECT_TRUE(host.Query("host-serial:" + classic.Serial() + ":get-state").text == "device");

    // A forward needs exactly one tablet (adb 29 refuses two with an empty reason).
    const auto two = host.Forward("tcp:" + std::to_string(testsupport::UnusedPort()), "tcp:20000");
    EXPECT_TRUE(two.answered && !two.okay);
    modern.Unplug();
    // The forward names no serial, so adb must have dropped the second tablet from its list before
    // it is asked again.
    ASSERT_TRUE(adb.WaitForDevices({classic.Serial() + "\tdevice"}));
    const int port = testsupport::UnusedPort();
    EXPECT_TRUE(host.Forward("tcp:" + std::to_string(port), "tcp:20000").okay);
    EXPECT_EQ(adb.Run({"forward", "--list"}).out, classic.Serial() + " tcp:" + std::to_string(port) + " tcp:20000\n\n");
}

}  // namespace
