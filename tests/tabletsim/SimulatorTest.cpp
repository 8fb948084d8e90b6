#include "tools/tabletsim/SimulatedTablet.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/support/RealAdb.h"
#include "tools/tabletsim/AdbDevice.h"

namespace {

using testsupport::RealAdb;

class SimulatorTest : public ::testing::Test {
protected:
    static tabletsim::SimulatedTabletOptions Options(int server_port) {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = server_port;
        return options;
    }
    SimulatorTest() : tablet(Options(adb.ServerPort())) {}
    void SetUp() override {
        ASSERT_TRUE(tablet.Start());
        ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
    }

    RealAdb adb;
    tabletsim::SimulatedTablet tablet;
};

TEST_F(SimulatorTest, AnswersTheClientLikeATablet) {
    auto state = adb.Run({"get-state"});
    EXPECT_EQ(state.out, "device\n");
    EXPECT_EQ(state.exit_code, 0);

    tablet.State().PutFile("/data/app/com.example.one-1.apk", "x");
    auto ls = adb.Run({"shell", "ls", "/data/app/"});
    EXPECT_EQ(ls.out, "com.example.one-1.apk\r\n");
}

}  // namespace
