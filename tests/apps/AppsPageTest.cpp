/*
 * Drives the app page inside a real main window against a simulated tablet and checks what the
 * user would see: rows, checks, texts, icons, dialogs and the messages that reach the main window.
 * Data goes from the tablet's state through adb or the companion's replies into the page's two
 * lists, so a test changes the tablet or its faults and then runs the event loop until the page
 * has caught up. Commands are sent as window messages or mouse clicks. Windows that wait for an
 * answer are answered from timers, which have to be armed before the command that opens the
 * window.
 */
#include "apps/AppsPage.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <chrono>
#include <mutex>
#include <thread>

#include "apps/ApkInstallWnd.h"
#include "common/AppValues.h"
#include "common/SizeFormat.h"
#include "common/StringTable.h"
#include "devicelink/ADBSocketMan.h"
#include "devicelink/AdbHost.h"
#include "devicelink/AppListReply.h"
#include "pagebase/AppMessages.h"
#include "platform/UsbAdbInterfaces.h"
#include "shell/VErurizAve.h"
#include "tests/support/Loopback.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/RealAdb.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TabletRig.h"
#include "tools/storeserver/StoreServer.h"
#include "tools/tabletsim/CompanionReplies.h"
#include "tools/tabletsim/GeneratedApps.h"
#include "tools/tabletsim/SimulatedTablet.h"
#include "uitoolkit/ListIcon.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"

namespace {

using apps::CAppsManageWnd;
using uitoolkit::CTreeListItem;

// Runs Qt's event loop until the condition holds or the limit passes, and returns whether it held.
// Timers, posted messages and replies are handled only while events run, so a plain sleep in a
// test would let nothing on the page move.
template <typename Condition>
bool ProcessUntil(Condition condition, int limit_ms = 30000) {
    return testsupport::ProcessUntil(condition, limit_ms);
}

// The app page's 安装应用 with this APK chosen in the file dialog: the install window's last
// message (it is closed then), and the dialogs the page opened.
std::pair<std::string, std::vector<std::string>> InstallFromThePc(CAppsManageWnd& page, const std::string& apk) {
    // The recorder has to exist, with its answer queued, before the install command is sent,
    // because the page asks for the file while it handles that command.
    testsupport::RecordingDialogs dialogs;
    dialogs.answers.push_back({apk});
    std::string message;
    QTimer watch;
    // Looks every 20 ms for the install window. Its buttons become enabled once the install has
    // ended, so the text read then is the result and not a progress line. OK is posted and not
    // sent, so this callback returns before the window starts to close.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        apps::CApkInstallWnd* open = apps::CApkInstallWnd::Open();
        if (open && open->ButtonsEnabled()) {
            message = open->MessageText();
            gui::PostMessage(open, platform::WM_COMMAND, apps::CApkInstallWnd::kOkCommand, 0);
        }
    });
    watch.start(20);
    gui::SendMessage(&page, platform::WM_COMMAND, CAppsManageWnd::kCmdInstall, 0);
    // The outcome of this wait is not checked: after a minute without a result the message is
    // returned empty, and the caller's comparison with the expected text fails.
    testsupport::ProcessUntil([&] { return !message.empty(); }, 60000);
    return {message, dialogs.calls};
}

// The main window with the app page, writing down what the page tells it.
class MainWindow : public shell::VErurizAve {
public:
    MainWindow() : VErurizAve(testsupport::ShortHomeTiming(), apps::MakeAppPages) {}
    // Writes the message down first and then hands it to the real window, so the page's behaviour
    // is unchanged. What lparam points to is copied into the vectors, and no pointer is kept after
    // the message has been handled.
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == pagebase::kMsgAppUninstalled) uninstalled.push_back(*reinterpret_cast<const std::string*>(lparam));
        if (message == pagebase::kMsgUninstallsDone) ++uninstalls_done;
        if (message == pagebase::kMsgAppSimpleList) ++simple_lists;
        if (message == pagebase::kMsgStoreDownload) downloads.push_back(reinterpret_cast<const storeclient::StoreAppInfo*>(lparam)->appName);
        return VErurizAve::WindowProc(message, wparam, lparam);
    }
    // The cast is unchecked: it relies on the page factory given in the constructor putting a
    // CAppsManageWnd at kAppsPageIndex.
    CAppsManageWnd& Apps() { return *static_cast<CAppsManageWnd*>(Page(pagebase::kAppsPageIndex)); }
    std::vector<std::string> uninstalled;
    // Counts finished batches, not apps: two apps uninstalled by one command raise it by one, and
    // the names of both are in `uninstalled`.
    int uninstalls_done = 0;
    int simple_lists = 0;
    std::vector<std::string> downloads;
};

// The row of a package, or -1.
int FindPackage(const uitoolkit::CTreeListCtrl* list, const std::string& package) {
    // A package listed twice gives its first row; tests about doubled packages use the page's
    // RowsOf instead.
    for (int row = 0; row < list->GetCount(); ++row)
        if (list->GetItem(row)->dataText == package) return row;
    return -1;
}

// The names come in row order, so comparing the result with a vector checks the order of the list
// as well as its content.
std::vector<std::string> Packages(const uitoolkit::CTreeListCtrl* list) {
    std::vector<std::string> names;
    for (int row = 0; row < list->GetCount(); ++row) names.push_back(list->GetItem(row)->dataText);
    return names;
}

// Answers the next message window with `answer` as soon as it shows (looking for ten
// seconds at most, so no look outlives its test for long).
void Answer(int answer, int tries = 333) {
    // Each look is a single 30 ms timer that arms the next one, so 333 further tries come to about
    // ten seconds. The lambda holds its values by copy because it runs after this function has
    // returned. It has to be called before the command that opens the window: that command does
    // not return until the window has been answered.
    QTimer::singleShot(30, [answer, tries] {
        if (uitoolkit::CMessageWindow* open = uitoolkit::CMessageWindow::Open())
            gui::PostMessage(open, platform::WM_COMMAND, static_cast<gui::WPARAM>(answer), 0);
        else if (tries > 0)
            Answer(answer, tries - 1);
    });
}

// A tablet with the companion, five generated user apps and two system apps; with the companion's
// own package it holds eight. The tablet is not started in SetUp, so a test can still change
// replies or faults before Connect, or leave the tablet out altogether. The window is declared
// last because it uses the tablet and the rig, and members are destroyed in reverse order.
class AppsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs on a window without
        // its skin.
        ASSERT_TRUE(rig.SkinLoaded());
        rig.adb.Program().Install("aapt", "/usr/bin/aapt");
        tablet = rig.Tablet("1-1", true);
        tabletsim::AddGeneratedApps(tablet->State(), 5);
        for (const char* name : {"com.android.settings", "com.android.camera"}) {
            tabletsim::AppPackage package;
            package.package = name;
            package.label = name;
            package.version_name = "4.4.2";
            package.version_code = 19;
            package.size = 2048;
            package.system = true;
            tablet->State().AddPackage(package);
        }
    }
    // The window goes first, while the tablet and the rig it talks to still exist.
    void TearDown() override { window.reset(); }
    // Starts the tablet and the main window and waits for both lists.
    void Connect(int user_rows = 5, int system_rows = 2, int limit_ms = 30000) {
        // An ASSERT leaves only the function it stands in, so callers wrap Connect in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well. The row counts are compared exactly: a
        // test that sets its own replies must pass the number of rows they give, as in Connect(8,
        // 2).
        ASSERT_TRUE(tablet->Start());
        window = std::make_unique<MainWindow>();
        window->Initialise();
        ASSERT_TRUE(ProcessUntil([&] {
            // The simple list is a separate message from the page. Waiting for it too lets a test
            // read AppsSimpleList straight after Connect.
            return Apps().UserList()->GetCount() == user_rows && Apps().SystemList()->GetCount() == system_rows && window->simple_lists > 0;
        }, limit_ms));
    }
    CAppsManageWnd& Apps() { return window->Apps(); }
    static bool TempDirEmpty() { return std::filesystem::is_empty(common::App().TempDir); }

    testsupport::TabletRig rig;
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;
    std::unique_ptr<MainWindow> window;
};

// A current tablet without the companion: both lists come from adb alone, with versions and
// sizes (base and splits) from the package manager and the files, then the labels and icons
// read from the APKs' parts (as aapt reads the whole APK); the store gets its list. A second
// connection takes labels and icons from the cache; an app updated meanwhile is read again.
class AppsPageModernTest : public ::testing::Test {
protected:
    // Unlike AppsPageTest, this fixture starts the tablet here and leaves only the window to
    // Connect, so a test can connect several times to the same running tablet. That is what makes
    // the second connection, the one served from the cache, possible.
    void SetUp() override {
        ASSERT_TRUE(rig.SkinLoaded());
        rig.adb.Program().Install("aapt", "/usr/bin/aapt");
        rig.adb.Program().Install("7z", "/usr/bin/7z");
        tablet = rig.Tablet("1-1", false, tabletsim::TabletProfile::kModern);
        tabletsim::AppPackage maps = RealApp("maps.apk", false);
        // The split's 300000 bytes are not part of maps.apk, so the size shown for the app is
        // right only when base and split are added up.
        maps.splits = {{"config.xhdpi", std::string(300000, 'x')}};
        tablet->State().AddPackage(maps);
        tablet->State().AddPackage(RealApp("notes.apk", false));
        tablet->State().AddPackage(RealApp("settings.apk", true));
        ASSERT_TRUE(tablet->Start());
    }
    // Takes package name and version from the APK itself, so the simulated package manager and the
    // file agree. The APK has to be one that ReadApkIdentity can read, because its result is used
    // without a check.
    static tabletsim::AppPackage RealApp(const char* file, bool system) {
        tabletsim::AppPackage package;
        package.apk_bytes = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/" + file);
        const auto identity = tabletsim::ReadApkIdentity(package.apk_bytes);
        package.package = identity->package;
        package.version_name = identity->version_name;
        package.version_code = identity->version_code;
        package.system = system;
        return package;
    }
    // Opens the main window and waits until every row shows its label.
    void Connect() {
        window = std::make_unique<MainWindow>();
        window->Initialise();
        // The order of the conditions matters: && stops at the row counts while the lists are
        // still empty, so Row is not dereferenced when it would give null. The labels come last
        // because they are filled in after the rows, when the APKs' parts have been read.
        ASSERT_TRUE(ProcessUntil([&] {
            return window->Apps().UserList()->GetCount() == 2 && window->Apps().SystemList()->GetCount() == 1 && window->simple_lists > 0 &&
                   Row("com.example.maps")->texts[0] == "Maps" && Row("com.ruroz.notes")->texts[0] == "Notes" &&
                   window->Apps().SystemList()->GetItem(0)->texts[0] == "设置";
        }));
    }
    // Searches the user list only, and afresh on each call, so a wait that calls it sees rows that
    // appear later. It gives null when the package has no row.
    const CTreeListItem* Row(const std::string& package) {
        for (int row = 0; row < window->Apps().UserList()->GetCount(); ++row)
            if (window->Apps().UserList()->GetItem(row)->dataText == package) return window->Apps().UserList()->GetItem(row);
        return nullptr;
    }
    // Counts the dd commands the tablet has been sent since it started. The number grows over all
    // connections, so tests compare it before and after a step and do not expect a fixed value.
    int RangeReads() const {
        const auto commands = tablet->State().ShellCommands();
        return static_cast<int>(std::count_if(commands.begin(), commands.end(), [](const std::string& c) { return c.starts_with("dd if="); }));
    }

    testsupport::TabletRig rig;
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;
    std::unique_ptr<MainWindow> window;
};

TEST_F(AppsPageModernTest, ListsLabelsAndIconsComeFromAdbAloneAndTheCache) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    for (const char* package : {"com.example.maps", "com.ruroz.notes"}) {
        const CTreeListItem* item = Row(package);
        const bool is_maps = item->dataText == "com.example.maps";
        const std::string apk = testsupport::ReadFile(std::string(TEST_APK_DIR) + (is_maps ? "/maps.apk" : "/notes.apk"));
        // For maps the expected size is the file plus the 300000 bytes of its split, for notes the
        // file alone.
        EXPECT_EQ(item->texts[1], common::FormatListSize(apk.size() + (is_maps ? 300000 : 0))) << package;
        EXPECT_EQ(item->texts[2], is_maps ? "8.8" : "1.7") << package;
        EXPECT_EQ(item->image, uitoolkit::ListIconFromBytes(tabletsim::ReadApkIdentity(apk)->icon_png)) << package;
    }
    // The store's list carries the version code, 88, as a number, while the row shows the version
    // name, 8.8.
    EXPECT_NE(window->Apps().AppsSimpleList().find(R"({"packageName":"com.example.maps","packageVersion":88})"), std::string::npos)
        << window->Apps().AppsSimpleList();
    const int first_reads = RangeReads();
    EXPECT_GT(first_reads, 0);

    // Closing the old window first matters: Connect builds the new one before its assignment would
    // destroy the old, and two main windows would exist for a moment.
    window.reset();
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(RangeReads(), first_reads);  // all from the cache

    // Updated on the tablet: new files, a newer time; read again.
    tabletsim::AppPackage notes = RealApp("words.apk", false);
    // The content of another APK under the name of notes acts as its update. Only a fresh read of
    // the APK can bring the label "Words & More"; the cached looks would still say "Notes".
    notes.package = "com.ruroz.notes";
    tablet->State().AddPackage(notes);
    window.reset();
    window = std::make_unique<MainWindow>();
    window->Initialise();
    // Connect cannot be used here, since it waits for the old label "Notes". Row is tested for
    // null first because the list is empty when the window opens.
    EXPECT_TRUE(ProcessUntil([&] { return Row("com.ruroz.notes") && Row("com.ruroz.notes")->texts[0] == "Words & More"; }));
    EXPECT_GT(RangeReads(), first_reads);
}

// Uninstalling on a current Android (adb sends "cmd package uninstall" there).
TEST_F(AppsPageModernTest, UninstallWorksWithoutTheCompanion) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto* user = window->Apps().UserList();
    user->SetCheck(const_cast<CTreeListItem*>(Row("com.ruroz.notes")), true);
    // The answer has to be armed before the command, because the question is open while
    // SendMessage is still running.
    Answer(uitoolkit::IDOK);
    gui::SendMessage(&window->Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdUninstall, 0);
    ASSERT_TRUE(ProcessUntil([&] { return window->uninstalls_done == 1; }));
    EXPECT_EQ(window->uninstalled, std::vector<std::string>{"com.ruroz.notes"});
    EXPECT_EQ(Packages(user), std::vector<std::string>{"com.example.maps"});
    EXPECT_FALSE(tablet->State().Package("com.ruroz.notes"));
}

// Installing an APK from the PC on a current Android (adb streams it there): the install
// window's result, and the new row with its label and icon read from the tablet.
TEST_F(AppsPageModernTest, InstallingAnApkChosenFromThePc) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(InstallFromThePc(window->Apps(), std::string(TEST_APK_DIR) + "/chess.apk").first, "应用安装操作已经成功完成");
    ASSERT_TRUE(tablet->State().Package("com.example.chess"));
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
    // path starts with this text. Such a path shows that the APK went into the randomly named
    // folders a current Android uses.
    EXPECT_EQ(tablet->State().ApkPaths("com.example.chess").front().rfind("/data/app/~~", 0), 0u);
    // The row can appear before its label does, so the wait covers both; the icon is checked only
    // after that.
    ASSERT_TRUE(ProcessUntil([&] { return Row("com.example.chess") && Row("com.example.chess")->texts[0] == "国际象棋"; }));
    EXPECT_FALSE(Row("com.example.chess")->image.isNull());
    EXPECT_FALSE(window->Apps().HasPendingWork());
}

TEST_F(AppsPageTest, BothListsFillInTheRepliesOrderAndTheStoreGetsItsList) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const auto* user = Apps().UserList();
    EXPECT_EQ(Packages(user), (std::vector<std::string>{"com.generated.app0001", "com.generated.app0002", "com.generated.app0003",
                                                        "com.generated.app0004", "com.generated.app0005"}));
    // SetUp added settings before camera, so this order is the one of the tablet's reply and not
    // that of adding.
    EXPECT_EQ(Packages(Apps().SystemList()), (std::vector<std::string>{"com.android.camera", "com.android.settings"}));
    const CTreeListItem* first = user->GetItem(0);
    EXPECT_EQ(first->texts[0], "应用 0001");
    EXPECT_EQ(first->texts[1], common::FormatListSize(1048576ull + 4099));
    EXPECT_EQ(first->texts[2], "1.1");
    EXPECT_FALSE(first->image.isNull());  // its own icon
    EXPECT_EQ(Apps().Records().size(), 5u);

    Json::Value parsed;
    std::string errors;
    const std::string json = Apps().AppsSimpleList();
    // jsoncpp parses the list as the store's side would, so a quote or line break left unescaped
    // in a label or name would fail here and not pass as a plain text match.
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(json.data(), json.data() + json.size(), &parsed, &errors)) << json;
    ASSERT_EQ(parsed.size(), 5u);  // what the companion lists, never itself
    for (const auto& app : parsed) {
        EXPECT_NE(app["packageName"].asString(), devicelink::kCompanionPackage);
        EXPECT_TRUE(app["packageVersion"].isIntegral());
    }
    // The temporary files of the load may still be there when the rows show, so their removal is
    // waited for.
    EXPECT_TRUE(ProcessUntil([] { return TempDirEmpty(); }));
}

TEST_F(AppsPageTest, SelectAllAndClicksDriveTheBoxAndTheUninstallButton) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_FALSE(Apps().UninstallEnabled());
    // The command toggles: with nothing checked it checks all five rows, and sent again further
    // down, when all are checked, it clears them.
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdSelectAllText, 0);
    EXPECT_TRUE(Apps().SelectAllChecked());
    EXPECT_EQ(Apps().UserList()->CountChecked(), 5);
    EXPECT_TRUE(Apps().UninstallEnabled());
    // Select all checks without highlighting: a row click turns that row off, the box goes off.
    const QPoint row_two(300, 1 + 30 + 50 + 25);
    QTest::mouseClick(Apps().UserList(), Qt::LeftButton, {}, row_two);
    EXPECT_FALSE(Apps().SelectAllChecked());
    EXPECT_EQ(Apps().UserList()->CountChecked(), 4);
    EXPECT_TRUE(Apps().UninstallEnabled());
    QTest::mouseClick(Apps().UserList(), Qt::LeftButton, {}, row_two);  // on again: all checked
    EXPECT_TRUE(Apps().SelectAllChecked());
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdSelectAllText, 0);
    EXPECT_EQ(Apps().UserList()->CountChecked(), 0);
    EXPECT_FALSE(Apps().UninstallEnabled());
    // The system list has its own choice, and no uninstall.
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdSystemTab, 0);
    EXPECT_FALSE(Apps().UninstallEnabled());
    EXPECT_FALSE(Apps().SelectAllChecked());
    for (int row = 0; row < 2; ++row) Apps().SystemList()->SetCheck(Apps().SystemList()->GetItem(row), true);
    // Tells the page by hand what the list tells it when a check changes: the two system rows were
    // checked by code. The record lives on the stack, which is enough because SendMessage returns
    // only after the page has handled it.
    uitoolkit::NMTREELIST record{{Apps().SystemList(), CAppsManageWnd::kSystemListId, uitoolkit::TLN_CHECKCHANGED}, nullptr};
    gui::SendMessage(&Apps(), platform::WM_NOTIFY, CAppsManageWnd::kSystemListId, reinterpret_cast<gui::LPARAM>(&record));
    EXPECT_TRUE(Apps().SelectAllChecked());
    // Uninstalling with the system list shown queues nothing.
    Answer(uitoolkit::IDOK);
    // An answer of OK is waiting, so if the page did ask, the uninstall would be accepted. The
    // empty queue therefore comes from the page's own refusal and not from an unanswered question.
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdUninstall, 0);
    EXPECT_EQ(Apps().QueuedUninstalls(), 0u);
}

// The words beside the icons click as the icons do: "卸载" asks to uninstall the checked apps
// (only while it is enabled), "刷新" reloads the list.
TEST_F(AppsPageTest, TheWordsBesideTheIconsAreButtonsToo) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const auto centre = [](const gui::RECT& rect) { return QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2); };
    bool asked = false;
    // Clicks the word and notes in `asked` whether a question opened, cancelling it if so. When
    // one opens, the timer fires inside mouseClick. When none does, the 100 ms wait lets the 30 ms
    // timer run out here, so it cannot answer the window of the next click.
    const auto click_uninstall_word = [&] {
        asked = false;
        QTimer::singleShot(30, [&] {
            if (uitoolkit::CMessageWindow* open = uitoolkit::CMessageWindow::Open()) {
                asked = true;
                gui::PostMessage(open, platform::WM_COMMAND, uitoolkit::IDCANCEL, 0);
            }
        });
        QTest::mouseClick(&Apps(), Qt::LeftButton, {}, centre(Apps().UninstallWordRect()));
        QTest::qWait(100);
    };
    click_uninstall_word();  // nothing checked: the word is disabled with its icon
    EXPECT_FALSE(asked);
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdSelectAllText, 0);
    click_uninstall_word();
    EXPECT_TRUE(asked);

    // The app is removed on the tablet behind the page's back. Its row can disappear only if the
    // click on the word really reloads the list.
    tablet->State().Uninstall("com.generated.app0002");
    QTest::mouseClick(&Apps(), Qt::LeftButton, {}, centre(Apps().RefreshWordRect()));
    EXPECT_TRUE(ProcessUntil([&] { return Apps().FindRow(Apps().UserList(), "com.generated.app0002") == nullptr; }));
}

// The uninstall question names what goes: up to three apps by their labels, then how many.
TEST_F(AppsPageTest, TheUninstallQuestionNamesTheApps) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto* user = Apps().UserList();
    // Opens the question, keeps its text, cancels it and returns the text. The local `text` may be
    // captured by reference because the window is answered before SendMessage returns. An empty
    // result means that no question was open when the timer fired.
    const auto question = [&] {
        std::string text;
        QTimer::singleShot(30, [&] {
            if (uitoolkit::CMessageWindow* open = uitoolkit::CMessageWindow::Open()) {
                text = open->MessageText();
                gui::PostMessage(open, platform::WM_COMMAND, uitoolkit::IDCANCEL, 0);
            }
        });
        gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdUninstall, 0);
        return text;
    };
    user->SetCheck(user->GetItem(0), true);
    user->SetCheck(user->GetItem(2), true);
    EXPECT_EQ(question(), std::string(common::LoadString(353)) + "\n" + user->GetItem(0)->texts[0] + "、" + user->GetItem(2)->texts[0]);
    user->SetCheck(nullptr, false);  // none checked (checking a checked row unchecks it)
    for (int row = 0; row < user->GetCount(); ++row) user->SetCheck(user->GetItem(row), true);
    const std::string many = question();
    // With five rows checked, the third label is followed by " 等 5 个应用", and the fourth label must
    // not appear at all.
    EXPECT_NE(many.find(user->GetItem(2)->texts[0] + " 等 " + std::to_string(user->GetCount()) + " 个应用"), std::string::npos) << many;
    EXPECT_EQ(many.find(user->GetItem(3)->texts[0]), std::string::npos) << many;
    // Five generated apps, two system apps and the companion make eight: neither question removed
    // anything.
    EXPECT_EQ(tablet->State().Packages().size(), 8u) << "declined: nothing uninstalled";
}

TEST_F(AppsPageTest, UninstallingTwoCheckedAppsAndAFailure) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto* user = Apps().UserList();
    user->SetCheck(user->GetItem(0), true);
    user->SetCheck(user->GetItem(2), true);
    Answer(uitoolkit::IDOK);
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdUninstall, 0);
    EXPECT_TRUE(Apps().HasPendingWork());
    // Closing now asks first; declined, the uninstalls go on.
    bool asked = false;
    // This look is armed only after the first question has been answered, so it meets the closing
    // question. Cancel keeps the window open and the queue running, which the next wait relies on.
    QTimer::singleShot(30, [&] {
        if (uitoolkit::CMessageWindow* open = uitoolkit::CMessageWindow::Open()) {
            asked = true;
            gui::PostMessage(open, platform::WM_COMMAND, uitoolkit::IDCANCEL, 0);
        }
    });
    gui::SendMessage(window.get(), platform::WM_COMMAND, pagebase::kCmdClose, 0);
    EXPECT_TRUE(asked);
    // The count reaches one only after both apps of the batch are done, so the names and rows can
    // be checked together.
    ASSERT_TRUE(ProcessUntil([&] { return window->uninstalls_done == 1; }));
    EXPECT_EQ(window->uninstalled, (std::vector<std::string>{"com.generated.app0001", "com.generated.app0003"}));
    EXPECT_EQ(Packages(user), (std::vector<std::string>{"com.generated.app0002", "com.generated.app0004", "com.generated.app0005"}));
    EXPECT_EQ(tablet->State().Packages().size(), 3u + 2u + 1u);  // users, system, companion
    EXPECT_FALSE(Apps().HasPendingWork());

    // The faults are read, changed in one field and set again, which keeps any others that were
    // set before.
    auto faults = tablet->State().Faults();
    faults.uninstall_failure = "DELETE_FAILED_INTERNAL_ERROR";
    tablet->State().SetFaults(faults);
    // The rows left are app0002, app0004 and app0005, so index 1 is app0004, the row looked up
    // below.
    user->SetCheck(user->GetItem(1), true);
    Answer(uitoolkit::IDOK);
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdUninstall, 0);
    ASSERT_TRUE(ProcessUntil([&] { return window->uninstalls_done == 2; }));
    const CTreeListItem* failed = Apps().FindRow(user, "com.generated.app0004");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->texts[2], "卸载失败，请稍后重试...");
    EXPECT_EQ(failed->textColors[2], gui::RGB(255, 102, 0));
}

// A reload while slow uninstalls are queued: the queue holds names, so nothing is lost.
TEST_F(AppsPageTest, RefreshWhileUninstallsAreQueued) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto faults = tablet->State().Faults();
    // The delay of 700 ms keeps the first uninstall running while the refresh is sent right behind
    // it, so the reload really falls into a filled queue.
    faults.package_delay_ms = 700;
    tablet->State().SetFaults(faults);
    auto* user = Apps().UserList();
    user->SetCheck(user->GetItem(3), true);
    user->SetCheck(user->GetItem(4), true);
    Answer(uitoolkit::IDOK);
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdUninstall, 0);
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdRefresh, 0);
    ASSERT_TRUE(ProcessUntil([&] { return window->uninstalls_done == 1; }));
    // The end of the queue and the arrival of the reloaded list are separate events, so each has
    // its own wait.
    ASSERT_TRUE(ProcessUntil([&] { return Packages(user).size() == 3u; }));
    EXPECT_EQ(Packages(user), (std::vector<std::string>{"com.generated.app0001", "com.generated.app0002", "com.generated.app0003"}));
}

TEST_F(AppsPageTest, InstallingAnApkChosenFromThePc) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const auto [message, dialogs] = InstallFromThePc(Apps(), std::string(TEST_APK_DIR) + "/chess.apk");
    EXPECT_EQ(message, "应用安装操作已经成功完成");
    // Exactly one dialog was opened, the file chooser, and no message window or other dialog was
    // recorded beside it.
    EXPECT_EQ(dialogs, std::vector<std::string>{"file 安装应用 "});
    ASSERT_TRUE(ProcessUntil([&] { return Apps().FindRow(Apps().UserList(), "com.example.chess") != nullptr; }));
    EXPECT_EQ(Apps().FindRow(Apps().UserList(), "com.example.chess")->texts[0], "国际象棋");
    EXPECT_FALSE(Apps().HasPendingWork());
}

TEST_F(AppsPageTest, HostileRepliesDoNoHarm) {
    const std::string big_icon(3 * 1024 * 1024, 'P');
    const std::string huge_png = tabletsim::SolidPng(1, 0);  // its header then claims 20000 x 20000 below
    std::string claimed = huge_png;
    // A PNG starts with 8 signature bytes, then 4 for the chunk length and 4 for its type, so the
    // width stands at offset 16 and the height at 20. 0x00004e20 is 20000. The length 8 has to be
    // given to std::string, because the text begins with a zero byte and would otherwise end
    // there.
    claimed.replace(16, 8, std::string("\x00\x00\x4e\x20\x00\x00\x4e\x20", 8));
    // Puts its arguments into the XML without escaping them, so callers write entities such as
    // &quot; or &#10; themselves. The size, 5368709120, is above 4294967296 and does not fit in 32
    // bits.
    auto app = [](const std::string& package, const std::string& label, const std::string& icon = "", const std::string& code = "3") {
        return "<app packageName=\"" + package + "\" versionCode=\"" + code + "\" versionName=\"v\" size=\"5368709120\" label=\"" +
               label + "\">" + (icon.empty() ? "" : "<icon>" + icon + "</icon>") + "</app>";
    };
    std::string apps_xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><appsList>";
    apps_xml += app("a.quote", "say &quot;hi&quot; &lt;b&gt;", tabletsim::EncodeBase64(big_icon));
    apps_xml += app("a.lf", "two&#10;lines", "!!not base64!!");
    apps_xml += app("a.junk", std::string(10000, 'x'), tabletsim::EncodeBase64("plain text, no picture"));
    apps_xml += app("a.huge", "huge", tabletsim::EncodeBase64(claimed));
    apps_xml += app("bad&quot;name", "q", "", "12abc");
    apps_xml += app("-rf", "dash");
    apps_xml += app("a/../b", "path");
    apps_xml += app("it's.app", "apostrophe");
    apps_xml += "</appsList>";
    tablet->State().SetCompanionReply("LGetAPKInfo", apps_xml);
    // The same reply serves the page's list and the store's list, so both ways of reading it meet
    // the same odd names and labels.
    tablet->State().SetCompanionReply("LGetAPPSimpleList", apps_xml);
    ASSERT_NO_FATAL_FAILURE(Connect(8, 2));
    auto* user = Apps().UserList();
    EXPECT_EQ(user->GetItem(0)->texts[0], "say \"hi\" <b>");
    // 5368709120 / 1048576 = 5120. A size cut to 32 bits would show 1024.00M.
    EXPECT_EQ(user->GetItem(0)->texts[1], "5120.00M");
    for (int row = 0; row < 8; ++row) EXPECT_TRUE(user->GetItem(row)->image.isNull()) << row;  // default icons
    EXPECT_TRUE(ProcessUntil([] { return TempDirEmpty(); }));

    Json::Value parsed;
    std::string errors;
    const std::string json = Apps().AppsSimpleList();
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(json.data(), json.data() + json.size(), &parsed, &errors)) << json;
    // The list must remain valid JSON with all eight apps in it, although a label holds quotes,
    // another a line break and one package name a quote.
    EXPECT_EQ(parsed.size(), 8u);

    // Uninstalling the rows with malformed names never reaches adb.
    for (int row = 4; row < 8; ++row) user->SetCheck(user->GetItem(row), true);
    Answer(uitoolkit::IDOK);
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdUninstall, 0);
    ASSERT_TRUE(ProcessUntil([&] { return window->uninstalls_done == 1; }));
    // The batch still ends and is reported, with each row marked as failed; the tablet's record of
    // commands shows that the refusal came before anything was sent.
    for (const auto& command : tablet->State().ShellCommands()) EXPECT_EQ(command.find("pm uninstall"), std::string::npos) << command;
    for (int row = 4; row < 8; ++row) EXPECT_EQ(user->GetItem(row)->texts[2], "卸载失败，请稍后重试...");
}

// A reply that lists a package twice: both rows are that package's. Checking either queues one
// uninstall, both rows show its state and both go when it is uninstalled.
TEST_F(AppsPageTest, APackageListedTwiceIsOneApp) {
    auto app = [](const std::string& package, const std::string& label) {
        return "<app packageName=\"" + package + "\" versionCode=\"1\" versionName=\"1.0\" size=\"4096\" label=\"" + label + "\"></app>";
    };
    // The package listed twice stands in rows 0 and 2 with another one between them, so its rows
    // cannot be found by looking at neighbours alone.
    const std::string apps_xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><appsList>" + app("com.generated.app0001", "one") +
                                 app("com.generated.app0002", "two") + app("com.generated.app0001", "one again") + "</appsList>";
    tablet->State().SetCompanionReply("LGetAPKInfo", apps_xml);
    ASSERT_NO_FATAL_FAILURE(Connect(3, 2));
    auto* user = Apps().UserList();
    ASSERT_EQ(Apps().RowsOf(user, "com.generated.app0001").size(), 2u);
    auto faults = tablet->State().Faults();
    // Without the delay the uninstall could be over before the queue and the two rows' texts are
    // looked at.
    faults.package_delay_ms = 500;
    tablet->State().SetFaults(faults);
    user->SetCheck(user->GetItem(0), true);
    user->SetCheck(user->GetItem(2), true);
    Answer(uitoolkit::IDOK);
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdUninstall, 0);
    EXPECT_EQ(Apps().QueuedUninstalls(), 1u);
    for (const CTreeListItem* row : Apps().RowsOf(user, "com.generated.app0001")) EXPECT_EQ(row->texts[2], "正在卸载，请稍候...");
    ASSERT_TRUE(ProcessUntil([&] { return window->uninstalls_done == 1; }));
    EXPECT_EQ(window->uninstalled, std::vector<std::string>{"com.generated.app0001"});
    EXPECT_EQ(Packages(user), std::vector<std::string>{"com.generated.app0002"});
    // A check left behind by a removed row would show here, as the count would not return to zero.
    EXPECT_EQ(user->CountChecked(), 0);
}

TEST_F(AppsPageTest, NoTabletNoInstall) {
    // The tablet is deliberately not started, and Connect is not used because it would start it
    // and wait for rows.
    window = std::make_unique<MainWindow>();
    window->Initialise();
    testsupport::RecordingDialogs dialogs;
    bool told = false;
    QTimer::singleShot(30, [&] {
        if (uitoolkit::CMessageWindow* open = uitoolkit::CMessageWindow::Open()) {
            told = true;
            gui::PostMessage(open, platform::WM_COMMAND, uitoolkit::IDOK, 0);
        }
    });
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdInstall, 0);
    EXPECT_TRUE(told);  // "找不到设备！"
    // The page looks for a tablet before it asks for a file, so the user does not choose an APK in
    // vain.
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_EQ(Apps().UserList()->GetCount(), 0);
}

}  // namespace

namespace {

// An empty list is done and not asked again; a broken reply is asked again until mended.
TEST_F(AppsPageTest, EmptyListsAreDoneBrokenRepliesAreAskedAgain) {
    // Both replies give no rows, but the first is complete XML and the second breaks off inside an
    // element. The page has to tell them apart by whether they parse, not by the number of apps.
    tablet->State().SetCompanionReply("LGetAPKInfo", "<?xml version=\"1.0\"?><appsList></appsList>");
    tablet->State().SetCompanionReply("LGetAPKInfo_sys", "<?xml version=\"1.0\"?><appsList><app packageName=\"x\"");
    ASSERT_TRUE(tablet->Start());
    window = std::make_unique<MainWindow>();
    window->Initialise();
    // Compares the whole request with its line end, so counting "LGetAPKInfo" leaves out the
    // "LGetAPKInfo_sys" requests, which begin with the same text.
    auto count = [&](const std::string& word) {
        const auto requests = tablet->State().CompanionRequests();
        return std::count(requests.begin(), requests.end(), word + "\n");
    };
    // Three requests for the broken list prove the repetition and also give the page time in which
    // it could wrongly have asked for the empty list again.
    ASSERT_TRUE(ProcessUntil([&] { return count("LGetAPKInfo_sys") >= 3; }));
    EXPECT_EQ(count("LGetAPKInfo"), 1);
    EXPECT_EQ(Apps().SystemList()->GetCount(), 0);
    tablet->State().SetCompanionReply(
        "LGetAPKInfo_sys", "<?xml version=\"1.0\"?><appsList><app packageName=\"com.android.settings\" label=\"设置\"/></appsList>");
    ASSERT_TRUE(ProcessUntil([&] { return Apps().SystemList()->GetCount() == 1; }));
    EXPECT_EQ(Apps().UserList()->GetCount(), 0);
    EXPECT_EQ(count("LGetAPKInfo"), 1);
}

// While a large list loads slowly the page goes on answering clicks.
// A refresh while the user is down the list with a row checked: the rows stay while the new
// list loads (clicks are handled meanwhile), then only what changed changes: an app gone
// above the view is taken out, a new one goes in, and the row at the top, the checked row
// and the check stay by package.
TEST_F(AppsPageTest, ARefreshKeepsTheUsersPlaceAndClicksAreHandledMeanwhile) {
    tabletsim::AddGeneratedApps(tablet->State(), 400);  // the fixture's five among them
    ASSERT_NO_FATAL_FAILURE(Connect(400, 2));
    uitoolkit::CTreeListCtrl* list = Apps().UserList();
    // The icons are made on several threads: each row still has its own app's colour.
    for (int row = 0; row < list->GetCount(); ++row) {
        const std::string& package = list->GetItem(row)->dataText;
        // Works out the colour expected for an app: the last four digits of its name, read as a
        // decimal number, times 2654435761, of which the lower 24 bits are kept. For app0001 that
        // is 0x9E3779B1 and so 0x3779B1, for app0002 it is 0x6EF362. The cast to 32 bits makes the
        // product wrap around. The mask on the pixel removes its alpha.
        const auto colour = static_cast<QRgb>((static_cast<std::uint32_t>(std::stoi(package.substr(package.size() - 4))) * 2654435761u) & 0xFFFFFF);
        ASSERT_EQ(list->GetItem(row)->image.pixel(20, 20) & 0xFFFFFF, colour) << package;
    }
    list->ShowAtTop(list->GetItem(200));
    // Names are remembered, not row pointers or numbers, since the refresh may replace or move the
    // rows.
    const std::string top = list->GetItem(200)->dataText, checked = list->GetItem(205)->dataText;
    list->SetCheck(list->GetItem(205), true);
    tablet->State().Uninstall("com.generated.app0003");
    tabletsim::AppPackage added;
    added.package = "com.generated.app0150b";
    added.label = "新应用";
    added.size = 1000;
    tablet->State().AddPackage(added);
    // Another request holds the companion channel for a while: the page's load waits for it.
    std::thread holder([] {
        devicelink::CompanionChannel->RunRequestCycle("LGetDeviceInfo", 1, [](const std::string&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return 0;
        });
    });
    // Gives the thread time to take the channel before the refresh asks for it; otherwise the load
    // could get there first and would not be held up.
    QTest::qWait(100);
    gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdRefresh, 0);
    QTest::mouseClick(&Apps(), Qt::LeftButton, {}, QPoint(85, 82));  // "系统应用"
    // The limit of 1000 ms is shorter than what is left of the 1500 ms hold, so the click must
    // have been handled while the load was still waiting.
    ASSERT_TRUE(ProcessUntil([&] { return !Apps().UserListShown(); }, 1000));
    EXPECT_EQ(list->GetCount(), 400);  // still the rows the user saw
    holder.join();
    ASSERT_TRUE(ProcessUntil([&] { return FindPackage(list, "com.generated.app0150b") >= 0; }));
    // One app out and one in leave 400, so the count alone would not show the change; the lookups
    // by name do.
    EXPECT_EQ(list->GetCount(), 400);
    EXPECT_LT(FindPackage(list, "com.generated.app0003"), 0);
    // The new app stands directly behind app0150, its place in the tablet's reply, and is not
    // added at the end of the list.
    EXPECT_EQ(FindPackage(list, "com.generated.app0150b"), FindPackage(list, "com.generated.app0150") + 1);
    EXPECT_EQ(list->GetItem(list->TopRow())->dataText, top);
    EXPECT_EQ(list->CountChecked(), 1);
    EXPECT_TRUE(list->GetItem(FindPackage(list, checked))->Checked());
}

// Adds an install helper that can act while an install is running. The dialog recorder is a member
// here, so it stays in place for the whole test and takes one answer for each Install.
class AppsPageInstallTest : public AppsPageTest {
protected:
    // Chooses `apk`, runs the install window and returns its last message (OK pressed).
    std::string Install(const std::string& apk, const std::function<void()>& while_running = {}) {
        dialogs.answers.push_back({apk});
        std::string message;
        bool acted = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            apps::CApkInstallWnd* open = apps::CApkInstallWnd::Open();
            if (!open) return;
            // Disabled buttons mean that the install is running. `acted` lets the callback run
            // once, although the timer comes back every 20 ms for as long as the install takes.
            if (!open->ButtonsEnabled() && while_running && !acted) {
                acted = true;
                while_running();
            }
            // Once a message has been taken, later ticks leave the window alone, so OK is posted a
            // single time even if the window needs a while to close.
            if (open->ButtonsEnabled() && message.empty()) {
                message = open->MessageText();
                gui::PostMessage(open, platform::WM_COMMAND, apps::CApkInstallWnd::kOkCommand, 0);
            }
        });
        watch.start(20);
        gui::SendMessage(&Apps(), platform::WM_COMMAND, CAppsManageWnd::kCmdInstall, 0);
        // Waits for the window to be gone as well as for the message, so the next step does not
        // meet an install window that is still closing.
        EXPECT_TRUE(ProcessUntil([&] { return !message.empty() && !apps::CApkInstallWnd::Open(); }, 60000));
        return message;
    }
    testsupport::RecordingDialogs dialogs;
};

// The result line decides, whatever the APK is called.
TEST_F(AppsPageInstallTest, AFailedInstallOfSuccessApk) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto faults = tablet->State().Faults();
    faults.install_failure = "INSTALL_FAILED_INSUFFICIENT_STORAGE";
    tablet->State().SetFaults(faults);
    testsupport::TempFolder folder;
    std::filesystem::copy_file(std::string(TEST_APK_DIR) + "/demo.apk", folder / "Success.apk");
    // The file name contains the very word adb prints for a successful install. The message names
    // the storage as the reason, so it was made from the result code and not from the name.
    EXPECT_EQ(Install(folder / "Success.apk"), "应用安装失败，请重试\n平板的存储空间不足。请删除一些文件或不用的应用后重试。");
    EXPECT_EQ(Apps().FindRow(Apps().UserList(), "com.example.demo"), nullptr);
}

// Unplugged during a slow install: the install is dropped, the window says the tablet did not
// answer (no refusal came), both lists empty.
TEST_F(AppsPageInstallTest, UnpluggingDuringAnInstall) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    auto faults = tablet->State().Faults();
    faults.package_delay_ms = 4000;
    tablet->State().SetFaults(faults);
    // The unplugging is timed from the moment the install is seen running: 300 ms later, well
    // within the 4000 ms the package manager takes, so no result can have come yet.
    const std::string message = Install(std::string(TEST_APK_DIR) + "/demo.apk", [&] {
        QTimer::singleShot(300, [&] { tablet->Unplug(); });
    });
    EXPECT_EQ(message, "平板或adb服务没有响应，请检查平板的连接后重试。");
    ASSERT_TRUE(ProcessUntil([&] { return Apps().UserList()->GetCount() == 0 && Apps().SystemList()->GetCount() == 0; }));
    EXPECT_FALSE(Apps().HasPendingWork());
}

}  // namespace

namespace {

// An upgrade asks the store first; only an answer starts a download, else the row is as before.
TEST_F(AppsPageTest, AnUpgradeAsksTheStoreFirst) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    CTreeListItem* row = Apps().UserList()->GetItem(0);
    // The button is put on the row by the test, so no store has to offer an upgrade first. The
    // click is then sent as the list would send it, with the row as lparam.
    Apps().UserList()->SetItemButton(row, "升级", CAppsManageWnd::kButtonUpgrade);
    // Rewrites the settings file with the store's address. It is called again between the two
    // clicks with the window still open, so the second lookup has to use the new address without a
    // restart.
    auto point_store_at = [](int port) {
        testsupport::WriteFile(common::App().CfgPath, "[URL]\r\nServer=http://127.0.0.1:" + std::to_string(port) + "\r\ngetAPI=/api/getApp\r\n");
    };
    point_store_at(testsupport::UnusedPort());  // the store is down
    gui::SendMessage(&Apps(), uitoolkit::WM_TREELIST_BUTTON, CAppsManageWnd::kButtonUpgrade, reinterpret_cast<gui::LPARAM>(row));
    EXPECT_EQ(row->texts[2], "升级中，请稍候...");
    // "1.1" is the version the row showed before the click; the failed lookup must put it back, or
    // the row would say "upgrading" for good.
    ASSERT_TRUE(ProcessUntil([&] { return row->texts[2] == "1.1"; }));
    EXPECT_TRUE(window->downloads.empty());

    const std::string body = R"({"info":{"packUrl":"http://127.0.0.1/a.apk","appName":"应用 0001","boxPicUrl":"http://127.0.0.1/a.png"}})";
    // Content-Length counts bytes, and so does body.size(): the Chinese characters of the UTF-8
    // text count three each.
    testsupport::RawHttpServer store_server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                            "\r\nConnection: close\r\n\r\n" + body);
    point_store_at(store_server.Port());
    gui::SendMessage(&Apps(), uitoolkit::WM_TREELIST_BUTTON, CAppsManageWnd::kButtonUpgrade, reinterpret_cast<gui::LPARAM>(row));
    ASSERT_TRUE(ProcessUntil([&] { return window->downloads.size() == 1; }));
    EXPECT_EQ(window->downloads[0], "应用 0001");
    // After an answer the row keeps the upgrading text, because the download has only begun; just
    // the failed lookup restores the version.
    EXPECT_EQ(row->texts[2], "升级中，请稍候...");
}

// A store that hangs on one row's lookup holds up nothing: another row's upgrade goes through
// meanwhile, a second click on the hanging row is the same click, and adb is left alone.
TEST_F(AppsPageTest, AHangingUpgradeLookupHoldsUpNothing) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    storeserver::StoreServer store_server;
    testsupport::WriteFile(common::App().DataDir + "reply.json",
                           R"({"info":{"packUrl":"http://127.0.0.1/a.apk","appName":"应用 0002","boxPicUrl":"http://127.0.0.1/a.png"}})");
    store_server.AddFile("/api/getApp", common::App().DataDir + "reply.json");
    testsupport::WriteFile(common::App().CfgPath, "[URL]\r\nServer=" + store_server.Url("") + "\r\ngetAPI=/api/getApp\r\n");
    // The fault is queued for one request to this path, so the first lookup hangs and later ones
    // are answered normally.
    store_server.QueueFaultFor("/api/getApp", {storeserver::Fault::Stall, 5});
    const auto server_version = devicelink::AdbHostClient().ServerVersion();
    ASSERT_TRUE(server_version);
    const auto upgrade = [&](int index) {
        CTreeListItem* row = Apps().UserList()->GetItem(index);
        Apps().UserList()->SetItemButton(row, "升级", CAppsManageWnd::kButtonUpgrade);
        gui::SendMessage(&Apps(), uitoolkit::WM_TREELIST_BUTTON, CAppsManageWnd::kButtonUpgrade, reinterpret_cast<gui::LPARAM>(row));
    };
    const auto lookups = [&] { return static_cast<int>(store_server.RequestHeads().size()); };
    upgrade(0);
    // Row 0's request must have reached the server before anything else is clicked. Otherwise row
    // 1 could take the queued fault, and the wrong lookup would hang.
    ASSERT_TRUE(ProcessUntil([&] { return lookups() == 1; }));
    upgrade(0);
    upgrade(1);
    ASSERT_TRUE(ProcessUntil([&] { return window->downloads.size() == 1; }, 10000));
    EXPECT_EQ(window->downloads[0], "应用 0002");
    // Three clicks made two requests, one for each row: the second click on row 0 added none while
    // its first lookup was still open.
    EXPECT_EQ(lookups(), 2);
    EXPECT_EQ(Apps().UserList()->GetItem(0)->texts[2], "升级中，请稍候...");
    EXPECT_EQ(devicelink::AdbHostClient().ServerVersion(), server_version) << "adb was ended for a store request";
}

}  // namespace
