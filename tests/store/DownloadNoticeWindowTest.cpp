#include "store/DownloadNoticeWindow.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/ProcessEvents.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScopedEnv.h"
#include "tools/storeserver/StoreServer.h"

namespace {

using store::CDownloadTaskMan;

// The download page as the notices see it: each one logged; an added task is looked up and
// paused from inside the handler, while the thread that added it waits for the handler.
class NoticeLog : public gui::Window {
public:
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message != download::WM_DLTASK_NOTIFY) return gui::Window::WindowProc(message, wparam, lparam);
        const auto id = static_cast<std::uint16_t>(wparam >> 16);
        const int code = static_cast<int>(wparam & 0xffff);
        codes.push_back(code);
        if (code == download::DLN_ADDED && pauseAdded) {
            EXPECT_NE(manager->FindTask(id), nullptr);
            manager->PauseTask(id);
            added.push_back(id);
        }
        return 0;
    }
    CDownloadTaskMan* manager = nullptr;
    bool pauseAdded = true;
    std::vector<int> codes;
    std::vector<std::uint16_t> added;
};

TEST(DownloadNoticeWindowTest, HandlersMayCallBackAndShutdownKeepsDelivering) {
    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    testsupport::ProgramFolder program;
    storeserver::StoreServer server;
    server.AddGenerated("/a.apk", 50000, 1);
    server.AddGenerated("/icon.png", 10, 2);  // not an image: the task goes on without it
    NoticeLog window;
    store::CDownloadNoticeWindow notices(&window);
    auto manager = std::make_unique<CDownloadTaskMan>(program / "dlinfo.db");
    window.manager = manager.get();
    manager->SetNotifyTarget(&notices);
    manager->SetDownloadDir(program / "apk");

    // Added from another thread (as the start-up loader does): no lock is held across the send.
    std::thread loader([&] {
        for (const char* name : {"/a.apk?x=1", "/a.apk?x=2", "/a.apk?x=3"})
            manager->AddTask(server.Url(name), name, server.Url("/icon.png"), 0, false);
    });
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return window.added.size() == 3; }));
    loader.join();
    for (const auto id : window.added) EXPECT_NE(manager->FindTask(id), nullptr);
    EXPECT_TRUE(manager->IsTaskPaused(server.Url("/a.apk?x=2")));

    // Resumed, a worker soon waits for this thread to take its sent notice; Shutdown, called
    // here without a pause, still lets it through and ends every worker.
    window.pauseAdded = false;
    for (const auto id : window.added) manager->ResumeTask(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the icons come; their sends wait
    manager->Shutdown();
    manager.reset();
    EXPECT_EQ(window.codes.front(), download::DLN_ADDED);
    EXPECT_NE(std::find(window.codes.begin(), window.codes.end(), download::DLN_ICON_READY), window.codes.end());
}

}  // namespace
