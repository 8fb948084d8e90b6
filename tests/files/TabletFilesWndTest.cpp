/*
 * Drives the tablet file window as a user would, with commands, keys, double clicks, drops and
 * answers to its boxes, against a real adb server and a simulated tablet. Work goes on while the
 * event loop turns, so a test starts an action, waits in Settled until nothing runs, and then
 * compares the rows, the status text, the PC folder and the tablet's state. Answers to dialogs and
 * boxes must be prepared before the command that opens them. The two later fixtures derive from
 * the first to run special cases on fewer profiles.
 */
#include "files/TabletFilesWnd.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/AppValues.h"
#include "platform/ProfileFile.h"
#include "tests/support/ModalAnswers.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/ProfileTablet.h"
#include "tests/support/RealAdb.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tools/storeserver/StoreServer.h"
#include "tools/tabletsim/SimulatedTablet.h"
#include "uitoolkit/SkinImages.h"
#include "uitoolkit/TextInputWnd.h"

namespace {

namespace fs = std::filesystem;
using files::CTabletFilesWnd;
using files::TabletStorage;
using tabletsim::TabletProfile;

// Seven bytes over 1 MiB: large enough to show as "1.00M" in the size column and to sort after the
// pictures of three bytes.
const std::string kPhoto = storeserver::GeneratedResource(5, (1 << 20) + 7);

// Gives the waits a default limit of 30 seconds, so that work which never ends fails its test
// instead of hanging it.
template <typename Condition>
bool ProcessUntil(Condition condition, int limit_ms = 30000) {
    return testsupport::ProcessUntil(condition, limit_ms);
}

// Types `text` into the open name box and presses OK (and OK again with `then` if the first
// is refused).
void AnswerName(const std::string& text, std::string* refusal = nullptr, const std::string& then = {}) {
    // This returns before the box opens. The capture by value therefore copies both texts, but of
    // `refusal` only the pointer is copied: the caller's string must live until the box has been
    // answered.
    testsupport::AnswerWhenOpen<uitoolkit::CTextInputWnd>(uitoolkit::CTextInputWnd::Open, [=](uitoolkit::CTextInputWnd& window) {
        window.SetText(text);
        // SendMessage has handled the OK by the time it returns, so the refusal can be read on the
        // next line.
        gui::SendMessage(&window, platform::WM_COMMAND, uitoolkit::IDOK, 0);
        if (refusal) *refusal = window.Refusal();
        if (!then.empty()) {
            window.SetText(then);
            gui::SendMessage(&window, platform::WM_COMMAND, uitoolkit::IDOK, 0);
        }
    });
}

// A real adb server, a simulated tablet of a profile with photos, documents and a deep folder,
// and the file window of its shared storage.
class TabletFilesWndTest : public ::testing::TestWithParam<TabletProfile> {
protected:
    void SetUp() override {
        // The skin library is opened before any window is made and closed in TearDown after the
        // window is gone.
        ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
        tablet = testsupport::StartTabletOn(adb, GetParam());
        ASSERT_TRUE(tablet);
        auto& state = tablet->State();
        state.PutFile("/sdcard/DCIM/Camera/IMG_0001.jpg", kPhoto);
        state.SetFileTime("/sdcard/DCIM/Camera/IMG_0001.jpg", 1767225600);
        state.PutFile("/sdcard/DCIM/Camera/IMG_0010.jpg", "ten");
        state.PutFile("/sdcard/DCIM/Camera/IMG_0002.jpg", "two");
        state.PutFile("/sdcard/Documents/it's a \"report\" 报告.pdf", "pdf");
        state.PutFile("/sdcard/Documents/deep/a/b/c/d.txt", "deep");
        // The ini path belongs to the whole application. It points into a temporary folder during
        // the test, so that remembered folders do not end up in the real file, and is put back in
        // TearDown.
        saved_ini = common::App().IniPath;
        common::App().IniPath = data / "RiderIruv.ini";
    }
    void TearDown() override {
        if (window) window->CloseForGood();
        // Qt destroys an object given to deleteLater only when its event is handled, and no event
        // loop runs here. Sending these events by hand lets the check below prove that the window
        // really went away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
        common::App().IniPath = saved_ini;
        uitoolkit::CloseSkinLibrary();
    }

    // Files a test needs in the first listing have to be on the tablet before this call. A failed
    // assertion inside ends only this helper, not the test that called it; the same holds for Tick
    // and DoubleClick.
    void Open(TabletStorage storage = TabletStorage::Shared) {
        files::TabletAccess access{devicelink::AdbHostClient(adb.ServerPort()), tablet->Serial(),
                                   devicelink::AdbHostClient(adb.ServerPort()).Query("host-serial:" + tablet->Serial() + ":features").text};
        // The window has no parent and the fixture holds it only through a QPointer, so it is
        // CloseForGood in TearDown that ends it.
        window = new CTabletFilesWnd(nullptr, std::move(access), storage);
        window->Initialise();
        window->show();
        ASSERT_TRUE(Settled());
    }
    // Nothing runs: no listing, no transfer, no change.
    bool Settled(int limit_ms = 30000) {
        // True at once when nothing runs, so call it after the action it is to wait for.
        return ProcessUntil([&] { return !window->Listing() && !window->Transferring() && !window->Changing(); }, limit_ms);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : window->ShownEntries()) names.push_back(entry.name);
        return names;
    }
    // Relies on row i of the list being entry i of ShownEntries(). Gives null for a name that is
    // not shown, whether it is absent or filtered out.
    uitoolkit::CTreeListItem* Row(const std::string& name) {
        const auto names = Names();
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? nullptr : window->List().GetItem(static_cast<int>(at - names.begin()));
    }
    void Tick(const std::string& name) {
        auto* row = Row(name);
        ASSERT_NE(row, nullptr) << name;
        window->List().SetCheck(row, true);
    }
    void Command(int command) { gui::SendMessage(window, platform::WM_COMMAND, static_cast<gui::WPARAM>(command), 0); }
    // Keys go to the list, not to the window, as they would with the focus on the rows.
    void Key(Qt::Key key) { QTest::keyClick(&window->List(), key); }
    void DoubleClick(const std::string& name) {
        // The notification the list would send, built by hand. The record lives on the stack,
        // which works because SendMessage is done with it on return.
        uitoolkit::NMTREELIST record;
        record.hdr.code = uitoolkit::TLN_DBLCLK;
        record.item = Row(name);
        ASSERT_NE(record.item, nullptr) << name;
        gui::SendMessage(window, platform::WM_NOTIFY, CTabletFilesWnd::kListId, reinterpret_cast<gui::LPARAM>(&record));
    }

    testsupport::RealAdb adb;
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;
    // `data` holds the ini file, `pc` plays the PC's side, and `temp` becomes TMPDIR. `temp` has
    // to stand before `temp_env`, which reads its path when it is built.
    testsupport::TempFolder data, pc, temp;
    testsupport::ScopedEnv temp_env{"TMPDIR", temp.Path()};
    testsupport::RecordingDialogs dialogs;
    std::string saved_ini;
    QPointer<CTabletFilesWnd> window;
};

// Folders first, names as people read them; Enter and a double click open a folder, Backspace
// goes up; a caption click sorts, the filter box filters.
TEST_P(TabletFilesWndTest, BrowsingSortingAndFiltering) {
    Open();
    EXPECT_EQ(window->Folder(), "/sdcard");
    const auto top = Names();
    // At least two and not exactly two: folders the tablet has by itself may follow.
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(top[0], "DCIM");
    EXPECT_EQ(top[1], "Documents");
    DoubleClick("DCIM");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(window->Folder(), "/sdcard/DCIM");
    window->List().SetFocus();
    Key(Qt::Key_Down);  // the first row has the focus
    Key(Qt::Key_Return);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(window->Folder(), "/sdcard/DCIM/Camera");
    EXPECT_EQ(Names(), (std::vector<std::string>{"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0010.jpg"}));
    // Column 1 is the size: 1,048,583 bytes are shown as 1.00M.
    EXPECT_EQ(window->List().GetItemText(1, window->List().GetItem(0)).value_or(""), "1.00M");
    // The status text says that there are 3 items in all.
    EXPECT_NE(window->StatusText().find("共 3 项"), std::string::npos) << window->StatusText();

    uitoolkit::NMTREELIST caption;
    caption.hdr.code = uitoolkit::TLN_COLUMNCLICK;
    caption.column = 1;
    gui::SendMessage(window, platform::WM_NOTIFY, CTabletFilesWnd::kListId, reinterpret_cast<gui::LPARAM>(&caption));
    EXPECT_EQ(Names(), (std::vector<std::string>{"IMG_0002.jpg", "IMG_0010.jpg", "IMG_0001.jpg"}));  // 3, 3, then 1 MiB
    // A second click on the same caption turns the order round, and the two files of 3 bytes
    // change places as well.
    gui::SendMessage(window, platform::WM_NOTIFY, CTabletFilesWnd::kListId, reinterpret_cast<gui::LPARAM>(&caption));
    EXPECT_EQ(Names(), (std::vector<std::string>{"IMG_0001.jpg", "IMG_0010.jpg", "IMG_0002.jpg"}));

    // The rows are compared without a wait: filtering works on the entries already listed.
    window->FilterBox().setText("0001");
    EXPECT_EQ(Names(), (std::vector<std::string>{"IMG_0001.jpg"}));
    EXPECT_NE(window->StatusText().find("显示 1 项"), std::string::npos) << window->StatusText();
    window->FilterBox().clear();

    Key(Qt::Key_Backspace);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(window->Folder(), "/sdcard/DCIM");
}

// Ticked files and folders come to the chosen PC folder whole (which is remembered); an
// existing name asks, and "keep both" keeps both.
TEST_P(TabletFilesWndTest, ExportingToThePc) {
    Open();
    Tick("DCIM");
    Tick("Documents");
    // One queued entry answers one dialog. It must be there before the command is sent.
    dialogs.answers.push_back({pc.Path()});
    Command(CTabletFilesWnd::kCmdPull);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(testsupport::ReadFile(pc / "DCIM/Camera/IMG_0001.jpg"), kPhoto);
    EXPECT_EQ(testsupport::ReadFile(pc / "Documents/it's a \"report\" 报告.pdf"), "pdf");
    EXPECT_EQ(testsupport::ReadFile(pc / "Documents/deep/a/b/c/d.txt"), "deep");
    // Five files exported: three pictures, the PDF and d.txt.
    EXPECT_EQ(window->StatusText(), "已导出 5 个文件。");
    // The chosen folder is kept in the ini file under "files", "pull".
    EXPECT_EQ(platform::GetPrivateProfileString("files", "pull", "", 512, common::App().IniPath), pc.Path());

    DoubleClick("Documents");
    ASSERT_TRUE(Settled());
    Tick("it's a \"report\" 报告.pdf");
    // The PDF is already in this folder from the first export, so this pull must ask. The third
    // choice in the box is "keep both", and the new copy gets " (2)" before its extension.
    dialogs.answers.push_back({pc / "Documents"});
    testsupport::AnswerNextMessage(uitoolkit::CMessageWindow::kThirdChoice);
    Command(CTabletFilesWnd::kCmdPull);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(testsupport::ReadFile(pc / "Documents/it's a \"report\" 报告 (2).pdf"), "pdf");
    EXPECT_EQ(dialogs.calls.back(), "folder 选择导出到的文件夹");

    // The camera folder again: one question, answered for all three pictures.
    Command(CTabletFilesWnd::kCmdUp);
    ASSERT_TRUE(Settled());
    DoubleClick("DCIM");
    ASSERT_TRUE(Settled());
    Tick("Camera");
    dialogs.answers.push_back({pc / "DCIM"});
    // Each question that opens is answered "skip, the same for the others", and counted.
    int questions = 0;
    // Remembers the box already answered, so that a later tick does not count it twice. A QPointer
    // becomes null when the box is destroyed, so a new box at the same address is still seen as
    // new.
    QPointer<uitoolkit::CMessageWindow> answered;
    // The box runs its own modal loop inside the transfer, where the test's code cannot go on; a
    // timer still fires there.
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
        auto* box = uitoolkit::CMessageWindow::Open();
        // A box that is open but not yet in its modal loop is left for the next tick.
        if (!box || !box->InModalLoop() || box == answered) return;
        answered = box;
        ++questions;
        // First sets the option that applies the answer to the others, then answers; IDCANCEL
        // means "skip" in this box. The answer is posted, so the box closes only after this
        // handler has returned.
        gui::SendMessage(box, platform::WM_COMMAND, uitoolkit::CMessageWindow::kOptionCommand, 0);
        gui::PostMessage(box, platform::WM_COMMAND, uitoolkit::IDCANCEL, 0);
    });
    answering.start(10);
    // The earlier export left "two" here, the same as on the tablet. Other content is needed to
    // tell a skipped file from a replaced one.
    testsupport::WriteFile(pc / "DCIM/Camera/IMG_0002.jpg", "mine");
    Command(CTabletFilesWnd::kCmdPull);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(testsupport::ReadFile(pc / "DCIM/Camera/IMG_0002.jpg"), "mine");
    EXPECT_FALSE(fs::exists(pc / "DCIM/Camera/IMG_0001 (2).jpg"));
    // The status text says that 3 items were skipped, although only one question was asked.
    EXPECT_NE(window->StatusText().find("略过了 3 项"), std::string::npos) << window->StatusText();
}

// Files chosen in the dialog, a folder, and files dropped from the desktop arrive in the
// folder shown, which then shows them.
TEST_P(TabletFilesWndTest, ImportingFromThePc) {
    testsupport::WriteFile(pc / "note.txt", "note");
    fs::create_directories(pc / "album/empty");
    testsupport::WriteFile(pc / "album/p 1.jpg", "p1");
    testsupport::WriteFile(pc / "dropped.bin", "drop");
    Open();
    dialogs.answers.push_back({pc / "note.txt"});
    Command(CTabletFilesWnd::kCmdPushFiles);
    ASSERT_TRUE(Settled());
    dialogs.answers.push_back({pc / "album"});
    Command(CTabletFilesWnd::kCmdPushFolder);
    ASSERT_TRUE(Settled());

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(pc / "dropped.bin"))});
    // A drag is played by two events sent straight to the window, the enter first as Qt does it.
    // Both point to `mime`, which must outlive them.
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(tablet->State().File("/sdcard/note.txt").value_or(""), "note");
    EXPECT_EQ(tablet->State().File("/sdcard/album/p 1.jpg").value_or(""), "p1");
    // An empty folder holds no file that would bring it along, so it has to be made on the tablet
    // explicitly.
    EXPECT_TRUE(tablet->State().IsFolder("/sdcard/album/empty"));
    EXPECT_EQ(tablet->State().File("/sdcard/dropped.bin").value_or(""), "drop");
    const auto names = Names();
    // No refresh is asked for: the window must list the folder again by itself after an import.
    for (const char* name : {"album", "note.txt", "dropped.bin"}) EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The count is that of the last import alone, not of all three. Only the start is compared, as
    // more text may follow.
    EXPECT_EQ(window->StatusText().rfind("已导入 1 个文件。", 0), 0u) << window->StatusText();
}

// New folder (a name that exists or has a '/' is refused in the box), rename with F2, delete
// with the Delete key after a question that names what goes.
TEST_P(TabletFilesWndTest, NewFolderRenameAndDelete) {
    Open();
    std::string refusal;
    // The first name exists and is refused with the box still open, then the second is tried in
    // the same box. The quotes and spaces in it also have to get through the tablet's shell.
    AnswerName("DCIM", &refusal, "新的 'x' 文件夹");
    Command(CTabletFilesWnd::kCmdNewFolder);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(refusal, "这里已经有叫这个名称的文件或文件夹了。");
    EXPECT_TRUE(tablet->State().IsFolder("/sdcard/新的 'x' 文件夹"));
    ASSERT_NE(Row("新的 'x' 文件夹"), nullptr);

    Tick("Documents");
    AnswerName("a/b", &refusal, "Papers");
    Key(Qt::Key_F2);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(refusal, "名称不能为空，不能是“.”或“..”，也不能含有“/”。");
    // The content moves along with the renamed folder, down to its deepest file.
    EXPECT_EQ(tablet->State().File("/sdcard/Papers/deep/a/b/c/d.txt").value_or(""), "deep");
    EXPECT_FALSE(tablet->State().IsFolder("/sdcard/Documents"));

    Tick("Papers");
    Tick("新的 'x' 文件夹");
    std::string question;
    // The text is copied out before the box is answered, for the box may be gone when the checks
    // run.
    testsupport::AnswerWhenOpen<uitoolkit::CMessageWindow>(uitoolkit::CMessageWindow::Open, [&](uitoolkit::CMessageWindow& box) {
        question = box.MessageText();
        gui::PostMessage(&box, platform::WM_COMMAND, uitoolkit::IDCANCEL, 0);
    });
    Key(Qt::Key_Delete);
    ASSERT_TRUE(Settled());
    EXPECT_NE(question.find("这 2 项"), std::string::npos) << question;
    EXPECT_NE(question.find("Papers"), std::string::npos) << question;
    EXPECT_TRUE(tablet->State().IsFolder("/sdcard/Papers"));  // declined: nothing goes

    testsupport::AnswerNextMessage(uitoolkit::IDOK);
    // Nothing is ticked again: the ticks must survive the declined question.
    Key(Qt::Key_Delete);
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(tablet->State().IsFolder("/sdcard/Papers"));
    EXPECT_FALSE(tablet->State().IsFolder("/sdcard/新的 'x' 文件夹"));
    EXPECT_EQ(Row("Papers"), nullptr);
    EXPECT_NE(Row("DCIM"), nullptr);
}

// A file opens with the PC's program from a private copy of it; copies older than a day go
// when a window opens.
TEST_P(TabletFilesWndTest, OpeningAFileGivesThePcProgramACopy) {
    // The folder for copies lies under TMPDIR and carries the user's id, so two users of one PC do
    // not share it. The name has to match the one the window uses.
    const std::string copies = temp / ("davira-files-" + std::to_string(::getuid()));
    fs::create_directories(copies + "/open-old");
    fs::create_directories(copies + "/open-recent");
    fs::permissions(copies, fs::perms::owner_all);
    // 25 hours is just past the limit of a day; open-recent keeps its fresh time and must survive
    // the same cleaning.
    fs::last_write_time(copies + "/open-old", fs::file_time_type::clock::now() - std::chrono::hours(25));
    Open();
    EXPECT_FALSE(fs::exists(copies + "/open-old"));
    EXPECT_TRUE(fs::exists(copies + "/open-recent"));
    DoubleClick("Documents");
    ASSERT_TRUE(Settled());
    DoubleClick("it's a \"report\" 报告.pdf");
    ASSERT_TRUE(Settled());
    ASSERT_FALSE(dialogs.calls.empty());
    const std::string call = dialogs.calls.back();
    ASSERT_EQ(call.rfind("open ", 0), 0u) << call;
    // "open " has five characters; what follows is the path given to the PC's program.
    const std::string copy = call.substr(5);
    // Each copy sits in a folder of its own named "open-…", which lets it keep the file's real
    // name.
    EXPECT_EQ(copy.rfind(copies + "/open-", 0), 0u) << copy;
    EXPECT_TRUE(copy.ends_with("/it's a \"report\" 报告.pdf")) << copy;
    EXPECT_EQ(testsupport::ReadFile(copy), "pdf");
    // Two steps up, from the file past its open-… folder to the folder for all copies, which only
    // its owner may enter.
    EXPECT_EQ(fs::status(fs::path(copy).parent_path().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    // Plays a PC without a program for this file; the window must say so in its status text.
    dialogs.desktop_opens = false;
    DoubleClick("it's a \"report\" 报告.pdf");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(window->StatusText(), "电脑上没有能打开这个文件的程序。");
}

INSTANTIATE_TEST_SUITE_P(Profiles, TabletFilesWndTest,
                         ::testing::Values(TabletProfile::kLegacy, TabletProfile::kNougat, TabletProfile::kModern, TabletProfile::kClassic),
                         [](const auto& test) { return std::string(tabletsim::TraitsOf(test.param).name); });

// A cancel, and a tablet pulled out, in the middle of a large file: the progress showed, no
// half file stays on either side, and the words say what happened.
class TabletFilesWndEndTest : public TabletFilesWndTest {};

TEST_P(TabletFilesWndEndTest, ACancelOrAnUnplugInTheMiddleLeavesNoHalfFile) {
    tabletsim::StoredFile big;
    // 3 GiB, above what a signed 32-bit number holds, so sizes and progress must be 64-bit;
    // without `ull` the shift itself would overflow an int. The tablet stores only a count of
    // zeros and not the bytes.
    big.zeros = 3ull << 30;
    tablet->State().PutStoredFile("/sdcard/Movies/big.mp4", big);
    tablet->State().PutFile("/sdcard/Movies/a small one.mp4", "small");
    Open();
    DoubleClick("Movies");
    ASSERT_TRUE(Settled());
    Tick("big.mp4");
    dialogs.answers.push_back({pc.Path()});
    Command(CTabletFilesWnd::kCmdPull);
    // Waits for the first bytes, so that the cancel falls inside the file and not before its
    // start.
    ASSERT_TRUE(ProcessUntil([&] { return window->Progress().done > 0; }));
    EXPECT_EQ(window->Progress().total, 3ull << 30);
    Command(CTabletFilesWnd::kCmdCancel);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(window->StatusText(), "已取消，没有留下不完整的文件。");
    // An empty folder rules out a part file under any name.
    EXPECT_TRUE(fs::is_empty(pc.Path()));

    testsupport::WriteFile(pc / "upload.bin", "");
    fs::resize_file(pc / "upload.bin", 3ull << 30);  // sparse: no disk
    dialogs.answers.push_back({pc / "upload.bin"});
    Command(CTabletFilesWnd::kCmdPushFiles);
    ASSERT_TRUE(ProcessUntil([&] { return window->Progress().done > 0; }));
    Command(CTabletFilesWnd::kCmdCancel);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(window->StatusText().rfind("已取消，没有留下不完整的文件。", 0), 0u) << window->StatusText();
    EXPECT_FALSE(tablet->State().FileSize("/sdcard/Movies/upload.bin"));
    // The folder listing at the end must find only what the last pull leaves, so the upload's
    // source goes now.
    fs::remove(pc / "upload.bin");

    window->List().SetCheck(nullptr, false);
    Tick("a small one.mp4");
    Tick("big.mp4");
    dialogs.answers.push_back({pc.Path()});
    Command(CTabletFilesWnd::kCmdPull);
    // "small" has 5 bytes, so more than 5 means that the first file is complete and big.mp4 has
    // begun. This counts on the files being pulled in the order shown, with "a small one.mp4"
    // first.
    ASSERT_TRUE(ProcessUntil([&] { return window->Progress().done > 5; }));
    tablet->Unplug();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(window->StatusText(), "平板断开了连接或没有回应，已完整传完的文件都保留了。");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(pc.Path())) left.push_back(entry.path().filename());
    // The finished file stays; of the one the unplug broke off, no part is left.
    EXPECT_EQ(left, (std::vector<std::string>{"a small one.mp4"}));
}

// A fixture of its own lets this suite take two profiles, while the ordinary window tests take
// four.
INSTANTIATE_TEST_SUITE_P(Profiles, TabletFilesWndEndTest, ::testing::Values(TabletProfile::kLegacy, TabletProfile::kModern),
                         [](const auto& test) { return std::string(tabletsim::TraitsOf(test.param).name); });

// A folder of 10,000 files: every row, in order.
class TabletFilesWndLargeTest : public TabletFilesWndTest {};

TEST_P(TabletFilesWndLargeTest, ALargeFolderShowsEveryRowInOrder) {
    for (int i = 0; i < 10000; ++i) tablet->State().PutFile("/sdcard/many/file" + std::to_string(i) + ".txt", "x");
    Open();
    DoubleClick("many");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(window->List().GetCount(), 10000);
    EXPECT_EQ(Names().front(), "file0.txt");
    // Tells number order from text order: as text, file10.txt would come third, right after
    // file1.txt.
    EXPECT_EQ(Names()[2], "file2.txt");
    EXPECT_EQ(Names().back(), "file9999.txt");
}

// One profile is enough here, since the test is about the number of rows and not about a tablet's
// differences.
INSTANTIATE_TEST_SUITE_P(Profiles, TabletFilesWndLargeTest, ::testing::Values(TabletProfile::kModern),
                         [](const auto& test) { return std::string(tabletsim::TraitsOf(test.param).name); });

}  // namespace
