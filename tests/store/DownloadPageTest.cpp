#include "store/DownloadManWnd.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "devicelink/AdbPresence.h"
#include "pagebase/AppMessages.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessList.h"
#include "platform/ProfileFile.h"
#include "tests/support/HttpsStoreServer.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TabletRig.h"
#include "tools/storeserver/StoreServer.h"
#include "uitoolkit/PopupWindows.h"

namespace {

using store::CDownloadManWnd;
using uitoolkit::CTreeListCtrl;
using uitoolkit::CTreeListItem;

// The main window as the downloads page sees it: it writes down 1227 and 1230.
class RecordingMain : public gui::Window {
public:
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == pagebase::kMsgApkInstalled) events.push_back("1230 " + *reinterpret_cast<const std::string*>(lparam));
        if (message == pagebase::kMsgInstalledListReady) events.push_back("1227 " + std::to_string(wparam));
        return gui::Window::WindowProc(message, wparam, lparam);
    }
    std::vector<std::string> events;
};

std::string Apk(const std::string& name) { return std::string(TEST_APK_DIR) + "/" + name; }

class DownloadPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.SkinLoaded());
        rig.adb.Program().Install("aapt", "/usr/bin/aapt");
        rig.adb.Program().Install("7z", "/usr/bin/7z");
        std::filesystem::create_directories(downloads);
        platform::WritePrivateProfileString("download", "path", downloads, common::App().IniPath);
        for (const char* name : {"demo.apk", "notes.apk", "chess.apk"}) server.AddFile(std::string("/apk/") + name, Apk(name));
        main.resize(1020, 700);
        page = new CDownloadManWnd(&main);
        page->setGeometry(1, 87, 1018, 582);
        page->Initialise();
    }
    void TearDown() override { delete page; }

    std::unique_ptr<tabletsim::SimulatedTablet> StartTablet() {
        auto tablet = rig.Tablet("1-1", true);
        EXPECT_TRUE(tablet->Start());
        EXPECT_TRUE(rig.adb.WaitForDevices({tablet->Serial() + "\tdevice"}));
        EXPECT_TRUE(testsupport::ProcessUntil([] { return devicelink::CountAdbInterfaces() == 1; }));
        return tablet;
    }
    static std::vector<std::string> Column(CTreeListCtrl* list, int column) {
        std::vector<std::string> texts;
        for (int index = 0; index < list->GetCount(); ++index) texts.push_back(list->GetItem(index)->texts[static_cast<std::size_t>(column)]);
        return texts;
    }
    // Column-2 texts of the downloading rows as they change, until `done` holds.
    std::set<std::string> WatchStates(const std::function<bool()>& done, int limit_ms = 60000) {
        std::set<std::string> seen;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (const auto& text : Column(page->DownloadingList(), 2)) seen.insert(text.rfind("正在下载", 0) == 0 ? "正在下载" : text);
        });
        watch.start(5);
        EXPECT_TRUE(testsupport::ProcessUntil(done, limit_ms));
        return seen;
    }

    // From now on every question the page asks is answered with OK.
    void AnswerYes() {
        QObject::connect(&answer_, &QTimer::timeout, [] {
            if (auto* open = uitoolkit::CMessageWindow::Open(); open && open->InModalLoop())
                gui::PostMessage(open, platform::WM_COMMAND, uitoolkit::IDOK, 0);
        });
        answer_.start(20);
    }
    std::vector<std::uintmax_t> PartialSizes() const {
        std::vector<std::uintmax_t> sizes;
        for (const auto& entry : std::filesystem::directory_iterator(downloads))
            if (entry.path().string().ends_with(".df!")) sizes.push_back(entry.file_size());
        std::sort(sizes.begin(), sizes.end());
        return sizes;
    }

    QTimer answer_;
    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    testsupport::TabletRig rig;
    testsupport::HttpsStoreServer server;
    const std::string downloads = common::App().DataDir + "download/apk/";
    RecordingMain main;
    CDownloadManWnd* page = nullptr;
};

TEST(DownloadPageTexts, Percents) {
    const struct {
        std::int64_t have, total;
        int percent;
    } cases[] = {{25, 50, 50}, {50, 50, 100}, {10, 0, 0}, {60, 50, 100}, {3ll << 30, 4ll << 30, 75}, {0, 99, 0}};
    for (const auto& test : cases) EXPECT_EQ(CDownloadManWnd::ProgressPercent(test.have, test.total), test.percent) << test.have;
}

// Two packages from the store: downloaded, renamed after their packages, listed, installed;
// their downloading rows go, the main window hears of each install and then of the end.
TEST_F(DownloadPageTest, TwoPackagesDownloadedAndInstalled) {
    auto tablet = StartTablet();
    auto faults = tablet->State().Faults();
    faults.package_delay_ms = 400;
    tablet->State().SetFaults(faults);
    server.SetBytesPerSecond(4096);
    for (const char* name : {"demo.apk", "notes.apk"})
        ASSERT_EQ(page->TaskMan().AddTask(server.Url(std::string("/apk/") + name + "?clientId=3"), name, "", 1, true), 0);
    EXPECT_EQ(Column(page->DownloadingList(), 2), (std::vector<std::string>{"等待下载...", "等待下载..."}));
    EXPECT_TRUE(page->HasPendingWork());
    const auto seen = WatchStates([&] { return page->DownloadingList()->GetCount() == 0 && main.events.size() >= 3; });
    for (const char* state : {"正在下载", "安装中..."}) EXPECT_TRUE(seen.count(state)) << state;
    const std::string demo = downloads + "com.example.demo.apk", notes = downloads + "com.ruroz.notes.apk";
    EXPECT_TRUE(testsupport::ReadFile(demo) == testsupport::ReadFile(Apk("demo.apk")));
    EXPECT_TRUE(testsupport::ReadFile(notes) == testsupport::ReadFile(Apk("notes.apk")));
    EXPECT_FALSE(std::filesystem::exists(downloads + "demo.apk"));
    auto events = main.events;
    std::sort(events.begin(), events.end() - 1);
    EXPECT_EQ(events, (std::vector<std::string>{"1230 " + demo, "1230 " + notes, "1227 1"}));
    auto labels = Column(page->DownloadedList(), 0);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels.size(), 2u);
    // Installed by themselves after the download: their rows say so and offer no first install,
    // also after the folder is listed again.
    EXPECT_EQ(Column(page->DownloadedList(), 2), (std::vector<std::string>{"安装成功", "安装成功"}));
    for (int row = 0; row < 2; ++row) EXPECT_EQ(page->DownloadedList()->GetItem(row)->buttonText, "重新安装");
    // (One file taken away: its row goes at the listing's end, after every row it found.)
    const std::string demo_copy = downloads + "../demo-kept.apk";
    std::filesystem::rename(demo, demo_copy);
    page->RestartFolderScan();
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->DownloadedList()->GetCount() == 1; }));
    EXPECT_EQ(Column(page->DownloadedList(), 2), (std::vector<std::string>{"安装成功"}));
    std::filesystem::rename(demo_copy, demo);
    std::set<std::string> installed;
    for (const auto& package : tablet->State().Packages()) installed.insert(package.package);
    EXPECT_TRUE(installed.count("com.example.demo") && installed.count("com.ruroz.notes"));
    EXPECT_FALSE(page->HasPendingWork());

    store::CppSQLite3DB rows;
    rows.Open(common::App().DataDir + "dlinfo.db");
    EXPECT_EQ(rows.ExecuteScalar("select count(*) from t_dlInfo where status=2 and LocalPath=?", {demo}), 1);

    // The same package again: its file is replaced and its downloaded row reused.
    server.SetBytesPerSecond(0);
    ASSERT_EQ(page->TaskMan().AddTask(server.Url("/apk/demo.apk?again=1"), "demo.apk", "", 1, false), 0);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->DownloadingList()->GetCount() == 0 && main.events.size() >= 5; }, 60000));
    EXPECT_EQ(page->DownloadedList()->GetCount(), 2);
    EXPECT_TRUE(testsupport::ReadFile(demo) == testsupport::ReadFile(Apk("demo.apk")));
}

// An install's ends: no tablet (a retry works once one is there), success, the tablet's
// refusal, and two tablets (not tried).
TEST_F(DownloadPageTest, InstallOutcomes) {
    std::filesystem::copy_file(Apk("chess.apk"), downloads + "chess.apk");
    page->RestartFolderScan();
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->DownloadedList()->GetCount() == 1; }));
    CTreeListItem* row = page->DownloadedList()->GetItem(0);
    EXPECT_EQ(row->texts[0], "国际象棋");  // the label in the desktop's language
    const auto install = [&](std::uint16_t button, const std::string& end) {
        gui::SendMessage(page, uitoolkit::WM_TREELIST_BUTTON, button, reinterpret_cast<gui::LPARAM>(row));
        return testsupport::ProcessUntil([&] { return row->texts[2] == end; }, 60000);
    };
    ASSERT_TRUE(install(CDownloadManWnd::kButtonInstall, "设备未连接，无法安装应用"));
    EXPECT_EQ(row->textColors[2], 0x0066FFu);
    EXPECT_EQ(row->buttonText, "重试");

    auto tablet = StartTablet();
    ASSERT_TRUE(install(CDownloadManWnd::kButtonReinstall, "安装成功"));
    EXPECT_EQ(row->buttonText, "重新安装");

    auto faults = tablet->State().Faults();
    faults.install_failure = "INSTALL_FAILED_INSUFFICIENT_STORAGE";
    tablet->State().SetFaults(faults);
    // The refusal in words.
    const std::string refused = "安装失败：平板的存储空间不足。请删除一些文件或不用的应用后重试。";
    ASSERT_TRUE(install(CDownloadManWnd::kButtonReinstall, refused));
    EXPECT_EQ(row->textColors[2], 0x0066FFu);
    EXPECT_EQ(row->buttonText, "重试");

    auto second = rig.Tablet("1-2", true);
    ASSERT_TRUE(second->Start());
    ASSERT_TRUE(testsupport::ProcessUntil([] { return devicelink::CountAdbInterfaces() == 2; }));
    tablet->State().SetFaults({});
    EXPECT_TRUE(install(CDownloadManWnd::kButtonReinstall, "设备未连接，无法安装应用"));
}

// A package fetched over plain HTTP waits for the user's word on what it is (its label, package
// and version read from the file): declined, it stays uninstalled with its button; confirmed,
// it installs. One that is not the package the store named is deleted and told, over any link;
// one far past the size the store gave is cut off.
TEST_F(DownloadPageTest, WhatTheStoreSaidAndTheLinkDecide) {
    auto tablet = StartTablet();
    storeserver::StoreServer plain;
    for (const char* name : {"demo.apk", "chess.apk"}) plain.AddFile(std::string("/apk/") + name, Apk(name));
    server.AddFile("/apk/large.apk", Apk("large.apk"));
    std::vector<std::string> asked;
    int answer = uitoolkit::IDCANCEL;
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        if (auto* open = uitoolkit::CMessageWindow::Open(); open && open->InModalLoop()) {
            asked.push_back(open->MessageText());
            gui::PostMessage(open, platform::WM_COMMAND, static_cast<gui::WPARAM>(answer), 0);
        }
    });
    answering.start(20);
    const auto row_state = [&](const std::string& text) {
        return testsupport::ProcessUntil([&] {
            for (int index = 0; index < page->DownloadingList()->GetCount(); ++index)
                if (page->DownloadingList()->GetItem(index)->texts[2] == text) return true;
            return false;
        }, 60000);
    };

    ASSERT_EQ(page->TaskMan().AddTask(plain.Url("/apk/demo.apk"), "demo.apk", "", 1, false), 0);
    ASSERT_TRUE(row_state("未安装"));
    ASSERT_EQ(asked.size(), 1u);
    for (const char* part : {"未加密", "名称：Demo", "包名：com.example.demo", "版本：1.2 beta"})
        EXPECT_NE(asked[0].find(part), std::string::npos) << asked[0];
    EXPECT_FALSE(tablet->State().Package("com.example.demo"));
    CTreeListItem* declined = page->DownloadingList()->GetItem(0);
    EXPECT_EQ(declined->buttonText, "安装");
    gui::SendMessage(page, uitoolkit::WM_TREELIST_BUTTON, CDownloadManWnd::kButtonReinstall, reinterpret_cast<gui::LPARAM>(declined));
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return tablet->State().Package("com.example.demo").has_value(); }, 60000));
    EXPECT_EQ(asked.size(), 1u);  // the user's own click is the word

    answer = uitoolkit::IDOK;
    ASSERT_EQ(page->TaskMan().AddTask(plain.Url("/apk/chess.apk"), "chess.apk", "", 1, false), 0);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return tablet->State().Package("com.example.chess").has_value(); }, 60000));
    EXPECT_EQ(asked.size(), 2u);

    // Over HTTPS: no question, but the store's word on the package and its size holds.
    ASSERT_EQ(page->TaskMan().AddTask(server.Url("/apk/notes.apk"), "notes.apk", "", 1, false, {"com.example.notes", 0}), 0);
    ASSERT_TRUE(row_state("下载到的是另一个应用（com.ruroz.notes），不是商店所说的，已删除，不会安装。"));
    EXPECT_FALSE(std::filesystem::exists(downloads + "com.ruroz.notes.apk"));
    EXPECT_FALSE(std::filesystem::exists(downloads + "notes.apk"));
    EXPECT_FALSE(tablet->State().Package("com.ruroz.notes"));
    ASSERT_EQ(page->TaskMan().AddTask(server.Url("/apk/large.apk"), "large.apk", "", 1, false, {"", 1000}), 0);
    ASSERT_TRUE(row_state("下载失败"));
    EXPECT_FALSE(std::filesystem::exists(downloads + "large.apk"));
    EXPECT_EQ(asked.size(), 2u);
}

// Pause by the row's button and by the bar on checked rows; remove a paused task and its row.
TEST_F(DownloadPageTest, PauseResumeAndRemove) {
    server.SetBytesPerSecond(2048);
    const std::string url = server.Url("/apk/demo.apk"), other = server.Url("/apk/notes.apk");
    ASSERT_EQ(page->TaskMan().AddTask(url, "Demo", "", 0, true), 0);
    ASSERT_EQ(page->TaskMan().AddTask(other, "Notes", "", 0, true), 0);
    CTreeListCtrl* list = page->DownloadingList();
    ASSERT_TRUE(testsupport::ProcessUntil([&] {
        return list->GetCount() == 2 && list->GetItem(0)->buttonShown && list->GetItem(1)->buttonShown;
    }));
    CTreeListItem* notes = list->GetItem(0);  // new rows go first
    // Both under way, with bytes on disk, before anything is paused (a loaded machine may show
    // the rows before the first bytes come).
    ASSERT_TRUE(testsupport::ProcessUntil([&] {
        const auto sizes = PartialSizes();
        return sizes.size() == 2 && std::all_of(sizes.begin(), sizes.end(), [](auto size) { return size > 0; });
    }));
    gui::SendMessage(page, uitoolkit::WM_TREELIST_BUTTON, CDownloadManWnd::kButtonPause, reinterpret_cast<gui::LPARAM>(notes));
    EXPECT_EQ(notes->texts[2], "已暂停下载");
    EXPECT_EQ(notes->buttonText, "继续");
    EXPECT_TRUE(page->TaskMan().IsTaskPaused(other));

    // The bar: check the other row, pause it; the remove button follows the checks.
    EXPECT_FALSE(page->RemoveEnabled());
    gui::SendMessage(page, platform::WM_COMMAND, CDownloadManWnd::kCmdSelectAllText, 0);
    EXPECT_TRUE(page->SelectAllChecked());
    EXPECT_TRUE(page->RemoveEnabled());
    gui::SendMessage(page, platform::WM_COMMAND, CDownloadManWnd::kCmdPause, 0);
    EXPECT_TRUE(page->TaskMan().IsTaskPaused(url));
    EXPECT_FALSE(page->HasPendingWork());  // everything paused, nothing to install

    // Paused: no bytes flow.
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->TaskMan().ActiveTaskCount() == 0 && PartialSizes().size() == 2; }));
    const auto paused_sizes = PartialSizes();
    ASSERT_GT(paused_sizes.front(), 0u);
    testsupport::ProcessUntil([] { return false; }, 600);
    EXPECT_EQ(PartialSizes(), paused_sizes);
    // Reports the transfers posted before the pause took hold do not undo what it shows.
    for (int row = 0; row < 2; ++row) EXPECT_EQ(list->GetItem(row)->texts[2], "已暂停下载") << row;

    gui::SendMessage(page, uitoolkit::WM_TREELIST_BUTTON, CDownloadManWnd::kButtonResume, reinterpret_cast<gui::LPARAM>(notes));
    EXPECT_EQ(notes->texts[2], "正在恢复下载，请稍候...");
    EXPECT_FALSE(page->TaskMan().IsTaskPaused(other));
    EXPECT_TRUE(page->HasPendingWork());
    // It goes on from its partial file.
    EXPECT_TRUE(testsupport::ProcessUntil([&] {
        const auto heads = server.RequestHeads();
        return std::any_of(heads.begin(), heads.end(), [](const std::string& head) {
            return head.rfind("GET /apk/notes.apk", 0) == 0 && head.find("Range: bytes=") != std::string::npos &&
                   head.find("Range: bytes=0-") == std::string::npos;
        });
    }));

    // Remove both (answering the question): tasks and rows go.
    AnswerYes();
    gui::SendMessage(page, platform::WM_COMMAND, CDownloadManWnd::kCmdSelectAll, 0);
    gui::SendMessage(page, platform::WM_COMMAND, CDownloadManWnd::kCmdRemove, 0);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_FALSE(page->RemoveEnabled());
    EXPECT_FALSE(page->SelectAllChecked());
    store::CppSQLite3DB rows;
    rows.Open(common::App().DataDir + "dlinfo.db");
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return rows.ExecuteScalar("select count(*) from t_dlInfo") == 0; }));
}

// A finished row (here a file that is no package, so it stays in the downloading list) is no
// download to pause: pausing all checked rows leaves it as it is, with no "继续" that could
// never resume anything.
TEST_F(DownloadPageTest, AFinishedRowIsNotPaused) {
    server.AddGenerated("/plain.apk", 3000, 5);
    ASSERT_EQ(page->TaskMan().AddTask(server.Url("/plain.apk"), "Plain", "", 0, true), 0);
    CTreeListCtrl* list = page->DownloadingList();
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return list->GetCount() == 1 && list->GetItem(0)->texts[2] == "100%"; }));
    gui::SendMessage(page, platform::WM_COMMAND, CDownloadManWnd::kCmdSelectAllText, 0);
    ASSERT_TRUE(list->GetItem(0)->Checked());
    gui::SendMessage(page, platform::WM_COMMAND, CDownloadManWnd::kCmdPause, 0);
    EXPECT_EQ(list->GetItem(0)->texts[2], "100%");
    EXPECT_NE(list->GetItem(0)->buttonText, "继续");
}

// Hostile names from the server and from a package: every file stays in the download folder,
// a crafted package name is never used as a path, and odd lengths show a sane percent.
TEST_F(DownloadPageTest, HostileDownloadsStayInTheFolder) {
    const std::string root = rig.adb.Program().Dir();
    const auto files_outside = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (!entry.is_symlink() && entry.is_regular_file() && entry.path().parent_path() != std::filesystem::path(downloads).parent_path() &&
                entry.path().parent_path() != common::App().TempDir)
                found.insert(entry.path().filename());
        return found;
    };
    testsupport::WriteFile(root + "page.html", "<html><body>Not found</body></html>");
    const auto before = files_outside();
    const std::string long_name(300, 'n');
    for (const std::string& path : std::vector<std::string>{"/", "/apk/", "/apk/" + long_name + ".apk"}) server.AddFile(path, Apk("demo.apk"));
    server.AddFile("/apk/hostile.apk", Apk("hostile.apk"));
    server.AddFile("/apk/page.apk", root + "page.html");
    server.AddGenerated("/apk/tiny.apk", 50, 7);

    std::vector<std::string> percents;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (const auto& text : Column(page->DownloadingList(), 2))
            if (text.rfind("正在下载", 0) == 0) percents.push_back(text);
    });
    watch.start(2);
    // Rows by task name: not-APKs stay finished, packages end failing to install (no tablet).
    const auto settled = [&](const std::map<std::string, std::string>& ends) {
        if (page->TaskMan().ActiveTaskCount() != 0 || page->DownloadingList()->GetCount() != static_cast<int>(ends.size())) return false;
        for (int index = 0; index < page->DownloadingList()->GetCount(); ++index) {
            const auto& texts = page->DownloadingList()->GetItem(index)->texts;
            if (texts[2] != ends.at(texts[0])) return false;
        }
        return true;
    };
    const std::string finished = "100%", no_tablet = "设备未连接，无法安装应用";
    // A reply without a length first, on its own: the fault goes to the next request.
    server.QueueFault({storeserver::Fault::NoLength});
    ASSERT_EQ(page->TaskMan().AddTask(server.Url("/apk/tiny.apk"), "tiny", "", 1, false), 0);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return settled({{"tiny", finished}}); }, 30000));
    server.SetBytesPerSecond(20000);
    const std::map<std::string, std::string> ends{{"tiny", finished}, {"dots", no_tablet}, {"empty", no_tablet},
                                                  {"long", no_tablet}, {"hostile", no_tablet}, {"page", finished}};
    const std::pair<const char*, std::string> tasks[] = {
        {"dots", "/apk/.."}, {"empty", "/apk/"}, {"long", "/apk/" + long_name + ".apk"}, {"hostile", "/apk/hostile.apk"}, {"page", "/apk/page.apk"}};
    for (const auto& [name, path] : tasks) ASSERT_EQ(page->TaskMan().AddTask(server.Url(path), name, "", 1, false), 0) << path;
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return settled(ends); }, 60000)) << testing::PrintToString(Column(page->DownloadingList(), 2));

    for (const auto& text : percents) {
        const int percent = std::stoi(text.substr(std::string("正在下载").size()));
        EXPECT_TRUE(percent >= 0 && percent <= 100 && text.back() == '%') << text;
    }
    EXPECT_EQ(files_outside(), before);
    // The crafted package keeps its file name and is listed and installable; not-APKs are not listed.
    EXPECT_TRUE(std::filesystem::exists(downloads + "hostile.apk"));
    auto labels = Column(page->DownloadedList(), 0);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Hostile"), 1);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Demo App"), 1);  // the three demo copies share one name
    for (const auto& entry : std::filesystem::directory_iterator(downloads))
        EXPECT_LE(entry.path().filename().string().size(), 255u) << entry.path();
}

// Closing while a slow install runs: the page has work to ask about, and it ends without
// waiting for the install, leaving no adb install or aapt behind.
TEST_F(DownloadPageTest, ClosingDuringAnInstall) {
    auto tablet = StartTablet();
    auto faults = tablet->State().Faults();
    faults.package_delay_ms = 6000;
    tablet->State().SetFaults(faults);
    std::filesystem::copy_file(Apk("chess.apk"), downloads + "chess.apk");
    page->RestartFolderScan();
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->DownloadedList()->GetCount() == 1; }));
    EXPECT_FALSE(page->HasPendingWork());
    CTreeListItem* row = page->DownloadedList()->GetItem(0);
    gui::SendMessage(page, uitoolkit::WM_TREELIST_BUTTON, CDownloadManWnd::kButtonInstall, reinterpret_cast<gui::LPARAM>(row));
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return row->texts[2] == "安装中..."; }));
    EXPECT_TRUE(page->HasPendingWork());
    // This test's own children only: other suites run aapt and adb at the same time.
    const auto ours_running = [] {
        for (const auto& process : platform::ListOwnProcesses()) {
            if (process.parent != platform::CurrentProcessId()) continue;
            const std::string line = testsupport::ReadFile("/proc/" + std::to_string(process.pid) + "/cmdline");
            if (process.name == "aapt" || (process.name == "adb" && line.find(std::string("install") + '\0') != std::string::npos)) return true;
        }
        return false;
    };
    ASSERT_TRUE(testsupport::ProcessUntil(ours_running));
    delete page;
    page = nullptr;
    EXPECT_FALSE(ours_running());
    // Ended before the tablet finished: the close did not wait the install out.
    for (const auto& package : tablet->State().Packages()) EXPECT_NE(package.package, "com.example.chess");
}

// A new folder is listed while an install and a preparation go on; every row keeps its own
// icon, and the download is renamed in the folder it went to.
// A rescan of the folder keeps the rows of packages still there (their checks too): a file
// gone takes its row with it, a new file gets one.
TEST_F(DownloadPageTest, ARescanKeepsTheRowsOfPackagesStillThere) {
    auto tablet = StartTablet();
    for (const char* name : {"chess.apk", "maps.apk"}) std::filesystem::copy_file(Apk(name), downloads + name);
    page->RestartFolderScan();
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->DownloadedList()->GetCount() == 2; }));
    CTreeListItem* chess = page->DownloadedList()->GetItem(0);
    ASSERT_EQ(chess->texts[0], "国际象棋");
    page->DownloadedList()->SetCheck(chess, true);
    std::filesystem::remove(downloads + "maps.apk");
    std::filesystem::copy_file(Apk("paint.apk"), downloads + "paint.apk");
    page->RestartFolderScan();
    EXPECT_EQ(page->DownloadedList()->GetCount(), 2);  // nothing cleared while the folder is read
    ASSERT_TRUE(testsupport::ProcessUntil([&] {
        const auto* list = page->DownloadedList();
        return list->GetCount() == 2 && list->GetItem(1)->texts[0] == "画板";
    }));
    EXPECT_EQ(page->DownloadedList()->GetItem(0), chess);
    EXPECT_TRUE(chess->Checked());
}

TEST_F(DownloadPageTest, NewFolderListedWhileInstallAndPreparationRun) {
    auto tablet = StartTablet();
    auto faults = tablet->State().Faults();
    faults.package_delay_ms = 1500;
    tablet->State().SetFaults(faults);
    for (const char* name : {"chess.apk", "maps.apk"}) std::filesystem::copy_file(Apk(name), downloads + name);
    const std::string other = common::App().DataDir + "other/";
    std::filesystem::create_directories(other);
    for (const char* name : {"music.apk", "video.apk", "paint.apk"}) std::filesystem::copy_file(Apk(name), other + name);
    page->RestartFolderScan();
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->DownloadedList()->GetCount() == 2; }));
    CTreeListItem* chess = page->DownloadedList()->GetItem(0);
    ASSERT_EQ(chess->texts[0], "国际象棋");
    gui::SendMessage(page, uitoolkit::WM_TREELIST_BUTTON, CDownloadManWnd::kButtonInstall, reinterpret_cast<gui::LPARAM>(chess));
    ASSERT_EQ(page->TaskMan().AddTask(server.Url("/apk/demo.apk"), "Demo", "", 1, false), 0);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return chess->texts[2] == "安装中..."; }));

    platform::WritePrivateProfileString("download", "path", other, common::App().IniPath);
    page->RestartFolderScan();
    EXPECT_EQ(page->DownloadDir(), other);
    ASSERT_TRUE(testsupport::ProcessUntil([&] {
        std::set<std::string> packages;
        for (const auto& package : tablet->State().Packages()) packages.insert(package.package);
        return page->DownloadingList()->GetCount() == 0 && packages.count("com.example.chess") && packages.count("com.example.demo");
    }, 60000));
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->DownloadedList()->GetCount() >= 3; }));
    EXPECT_TRUE(std::filesystem::exists(downloads + "com.example.demo.apk"));

    // Each package's icon is the square of its own colour, scaled to the rows' 40-pixel box
    // (the packages hold 72-pixel icons).
    const std::map<std::string, QColor> colours{
        {"音乐", QColor("#9b59b6")}, {"Video", QColor("#34495e")}, {"画板", QColor("#d35400")}, {"Demo App", QColor("#5b8def")}};
    std::set<std::string> listed;
    for (int index = 0; index < page->DownloadedList()->GetCount(); ++index) {
        const CTreeListItem* row = page->DownloadedList()->GetItem(index);
        listed.insert(row->texts[0]);
        ASSERT_TRUE(colours.count(row->texts[0])) << row->texts[0];
        ASSERT_FALSE(row->image.isNull()) << row->texts[0];
        EXPECT_EQ(row->image.size(), QSize(40, 40)) << row->texts[0];
        const QColor pixel = row->image.pixelColor(row->image.width() / 12, row->image.height() / 2);
        EXPECT_LE(std::abs(pixel.red() - colours.at(row->texts[0]).red()) + std::abs(pixel.blue() - colours.at(row->texts[0]).blue()), 12)
            << row->texts[0] << " " << pixel.name().toStdString();
    }
    for (const char* label : {"音乐", "Video", "画板"}) EXPECT_TRUE(listed.count(label)) << label;
}

// Removing on the downloaded tab deletes the checked files, but not those waiting for or in
// an install.
TEST_F(DownloadPageTest, RemovingDownloadedFilesSparesQueuedInstalls) {
    auto tablet = StartTablet();
    auto faults = tablet->State().Faults();
    faults.package_delay_ms = 1500;
    tablet->State().SetFaults(faults);
    for (const char* name : {"chess.apk", "maps.apk", "paint.apk"}) std::filesystem::copy_file(Apk(name), downloads + name);
    page->RestartFolderScan();
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->DownloadedList()->GetCount() == 3; }));
    CTreeListCtrl* list = page->DownloadedList();
    for (const int index : {0, 1})  // chess and maps, in name order
        gui::SendMessage(page, uitoolkit::WM_TREELIST_BUTTON, CDownloadManWnd::kButtonInstall, reinterpret_cast<gui::LPARAM>(list->GetItem(index)));
    gui::SendMessage(page, platform::WM_COMMAND, CDownloadManWnd::kCmdDownloadedTab, 0);
    gui::SendMessage(page, platform::WM_COMMAND, CDownloadManWnd::kCmdSelectAllText, 0);
    EXPECT_TRUE(page->RemoveEnabled());
    AnswerYes();
    gui::SendMessage(page, platform::WM_COMMAND, CDownloadManWnd::kCmdRemove, 0);
    EXPECT_FALSE(std::filesystem::exists(downloads + "paint.apk"));
    EXPECT_TRUE(std::filesystem::exists(downloads + "chess.apk"));
    EXPECT_TRUE(std::filesystem::exists(downloads + "maps.apk"));
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"国际象棋", "Maps"}));
    EXPECT_FALSE(page->RemoveEnabled());
    // A rescan meanwhile: the queued rows keep saying so and offer no second install.
    page->RestartFolderScan();
    testsupport::ProcessUntil([] { return false; }, 500);
    for (int row = 0; row < list->GetCount(); ++row)
        if (list->GetItem(row)->texts[2] != "安装成功") {
            EXPECT_FALSE(list->GetItem(row)->buttonShown) << row;
        }
    // Both installs still end well, each once.
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return Column(list, 2) == std::vector<std::string>{"安装成功", "安装成功"}; }, 30000))
        << testing::PrintToString(Column(list, 2));
    const auto commands = tablet->State().ShellCommands();
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const std::string& c) { return c.starts_with("pm 'install'"); }), 2)
        << testing::PrintToString(commands);

    // Everything removed: the emptied list's select-all box is cleared with it.
    gui::SendMessage(page, platform::WM_COMMAND, CDownloadManWnd::kCmdSelectAllText, 0);
    EXPECT_TRUE(page->SelectAllChecked());
    for (const char* name : {"chess.apk", "maps.apk"}) std::filesystem::remove(downloads + name);
    page->RestartFolderScan();
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return list->GetCount() == 0; }));
    EXPECT_FALSE(page->SelectAllChecked());
}

}  // namespace
