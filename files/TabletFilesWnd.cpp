/*
 * Shows one folder of the tablet in a window and starts listings, copies and changes there through
 * `work_`, whose reports come back as window messages. GoTo begins a listing; its batches gather
 * under a lock, fill the first rows through AppendRows, and at the end ShowRows builds the list
 * anew. Row n of the list stands for entries_[shown_[n]], so the rows and `shown_` must change
 * together. `transferring_` and `changing_` mark a running job and hold back others until its end
 * message clears them. The work must be stopped before the window goes, while messages are still
 * handled.
 */
#include "files/TabletFilesWnd.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>

#include "common/AppValues.h"
#include "common/SizeFormat.h"
#include "common/StringTable.h"
#include "files/StorageRoots.h"
#include "files/TabletPaths.h"
#include "pagebase/AppMessages.h"
#include "pagebase/PageWorkers.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramPaths.h"
#include "platform/gui/Desktop.h"
#include "uitoolkit/SkinImages.h"
#include "uitoolkit/TextInputWnd.h"

namespace files {
namespace {

using common::LoadString;
using devicelink::RemoteEntry;
using uitoolkit::CTreeListItem;

using pagebase::kMsgFilesCardFound, pagebase::kMsgFilesChangeEnded, pagebase::kMsgFilesConflict, pagebase::kMsgFilesListingBatch,
    pagebase::kMsgFilesListingEnded, pagebase::kMsgFilesProgress, pagebase::kMsgFilesTransferEnded;

// The picture of a kind is kFirstKindIcon plus the number of its FileKind, so Folder is 302 and
// Other is 309; a kind put in the middle of that enum shifts the pictures after it.
enum SkinPicture { kToolButton = 301, kFirstKindIcon = 302, kCancelPicture = 127 };
enum Strings {
    // The card's title is the next number, 125, which the constructor reaches by adding 1.
    kStringTitleShared = 124,
    kStringName = 158,
    kStringSize = 159,
    kStringOk = 305,
    kStringCancel = 306,
    kStringRefresh = 356,
    kStringUp = 493,
    kStringNewFolder = 494,
    kStringRename = 495,
    kStringDelete = 496,
    kStringPull = 497,
    kStringPushFiles = 498,
    kStringPushFolder = 499,
    kStringDate = 500,
    kStringFilter = 501,
    kStringReading = 502,
    kStringCount = 503,
    kStringShownCount = 504,
    kStringListingCut = 505,
    kStringDroppedNames = 506,
    kStringDone = 507,
    kStringSpeed = 508,
    kStringTimeLeft = 509,
    kStringExists = 510,
    kStringReplace = 511,
    kStringSkip = 512,
    kStringKeepBoth = 513,
    kStringDeleteOne = 514,
    kStringDeleteMany = 515,
    kStringNewFolderPrompt = 516,
    kStringRenamePrompt = 517,
    kStringBadName = 518,
    kStringNameTaken = 519,
    kStringPulled = 520,
    kStringPushed = 521,
    kStringCancelled = 522,
    kStringLinkBroke = 523,
    kStringTabletRefused = 524,
    kStringPcFailed = 525,
    kStringSkipped = 526,
    kStringChoosePullFolder = 527,
    kStringChoosePushFiles = 528,
    kStringChoosePushFolder = 529,
    kStringChangeFailed = 530,
    kStringNoAnswer = 531,
    kStringNoCard = 532,
    kStringTickFirst = 533,
    kStringNoProgram = 534,
    kStringOpening = 535,
    kStringNotice = 536,
    kStringSameForOthers = 537,
    kStringSecond = 538,
    kStringMinute = 539,
    kStringHour = 540,
};

// Distances from the window's top: the path's strip is 24 high, so it ends at 102, 6 above the
// list.
constexpr int kToolbarTop = 40;
constexpr int kPathTop = 78;
constexpr int kListTop = 108;
constexpr int kBandHeight = 43;
constexpr int kRowHeight = 40;  // the least the tree list has
constexpr int kBarHalfWidth = 240;
constexpr std::size_t kNamesInQuestion = 8;
constexpr const char* kInRow = "、";
constexpr auto kOpenCopyLifetime = std::chrono::hours(24);
constexpr const char* kSettingsSection = "files";
constexpr const char* kPullFolderKey = "pull";
constexpr gui::COLORREF kDark = gui::RGB(51, 51, 51);
constexpr gui::COLORREF kGrey = gui::RGB(102, 102, 102);

// The toolbar: its buttons in order, each a command and its words.
constexpr std::array<std::pair<int, int>, 8> kTools{{
    {CTabletFilesWnd::kCmdUp, kStringUp},
    {CTabletFilesWnd::kCmdRefresh, kStringRefresh},
    {CTabletFilesWnd::kCmdNewFolder, kStringNewFolder},
    {CTabletFilesWnd::kCmdRename, kStringRename},
    {CTabletFilesWnd::kCmdDelete, kStringDelete},
    {CTabletFilesWnd::kCmdPull, kStringPull},
    {CTabletFilesWnd::kCmdPushFiles, kStringPushFiles},
    {CTabletFilesWnd::kCmdPushFolder, kStringPushFolder},
}};

std::string DateText(std::int64_t seconds) {
    // A time of zero or less counts as not known and leaves the cell empty.
    if (seconds <= 0) return {};
    const std::time_t time = static_cast<std::time_t>(seconds);
    // Converted to the PC's time zone.
    std::tm local{};
    if (!localtime_r(&time, &local)) return {};
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) ? text : std::string();
}

// Two units at most, and the smaller one is cut, not rounded: 59 gives 59 seconds, 125 gives 2
// minutes 5 seconds, 3725 gives 1 hour 2 minutes (3725 / 60 is 62, and 62 % 60 is 2).
std::string DurationText(std::int64_t seconds) {
    const std::string second = LoadString(kStringSecond), minute = LoadString(kStringMinute), hour = LoadString(kStringHour);
    if (seconds < 60) return std::to_string(seconds) + second;
    if (seconds < 3600) return std::to_string(seconds / 60) + minute + std::to_string(seconds % 60) + second;
    return std::to_string(seconds / 3600) + hour + std::to_string(seconds / 60 % 60) + minute;
}

// Copies opened with a PC program are kept a day (the program may still have one open), then
// go the next time a file window opens.
void RemoveStaleOpenCopies(const std::string& folder) {
    namespace fs = std::filesystem;
    // With an error code a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        // is_directory follows links, so a link to a folder needs the test of its own; what does
        // not carry the prefix is left alone.
        if (!entry.path().filename().string().starts_with(kOpenCopyPrefix) || !entry.is_directory(error) || entry.is_symlink(error)) continue;
        if (now - entry.last_write_time(error) > kOpenCopyLifetime) fs::remove_all(entry.path(), error);
    }
}

// A list of names for a question (a line each) or the status line (in a row): the first few,
// then "…".
std::string NameList(const std::vector<std::string>& names, const char* separator) {
    // Ten names give the first eight and then "…"; exactly eight give no "…".
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kNamesInQuestion; ++i) text += (i ? separator : "") + names[i];
    if (names.size() > kNamesInQuestion) text += std::string(separator) + "…";
    return text;
}

}  // namespace

CTabletFilesWnd::CTabletFilesWnd(QWidget* owner, TabletAccess tablet, TabletStorage storage)
    : uitoolkit::CPopupWindow(owner), tablet_(std::move(tablet)), storage_(storage) {
    // A window of its own beside the main window, not a box that holds it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetModalOwner(nullptr);
    // Without this Qt sends the window no drag events, and dropEvent is never reached.
    setAcceptDrops(true);
    title_ = LoadString(kStringTitleShared + (storage == TabletStorage::SdCard ? 1 : 0));
}

CTabletFilesWnd::~CTabletFilesWnd() {
    closing_ = true;  // what the work still reports meanwhile is dropped
    // `work_` is still null when OnInitDialog never ran. Stop is handed the message pump because
    // the work may be waiting in a SendMessage to this thread. After CloseForGood this is the
    // second Stop, so Stop must bear being called again.
    if (work_) work_->Stop(pagebase::HandlePendingMessages);
}

// Builds the controls first and the work last, because the work's reports write to the list, the
// filter and the status line. A control used by ShowRows must be made before SortBy is called
// here.
void CTabletFilesWnd::OnInitDialog() {
    uitoolkit::CPopupWindow::OnInitDialog();
    setFixedSize(kWidth, kHeight);
    setMask(uitoolkit::RoundedRegion(kWidth, kHeight, uitoolkit::kPopupCornerRadius));
    titleBar_ = uitoolkit::PopupTitleBar(kWidth);
    uitoolkit::PlaceImageItem(closeButton, 0, kWidth, std::nullopt, uitoolkit::IDCANCEL);

    // `right` is the right edge of the button being placed. One button is a quarter of its
    // picture's width: with a picture 320 wide the first button ends at 12 + 80 = 92 and the next
    // begins at 96.
    int right = 12;
    for (std::size_t i = 0; i < kTools.size(); ++i) {
        // kTools[i] and toolButtons_[i] belong together by their index, here and in UpdateButtons.
        auto& button = toolButtons_[i];
        uitoolkit::LoadPngResource(button.image, kToolButton, true);
        button.owner = this;
        button.text = LoadString(kTools[i].second);
        button.textColour = kDark;
        right += button.image.width() / 4;
        uitoolkit::PlaceImageItem(button, kToolbarTop, right, std::nullopt, kTools[i].first);
        right += 4;
        // The window's item list holds pointers, so the buttons must stay where they are as long
        // as it is used.
        imageItems.push_back(&button);
    }
    filter_ = new QLineEdit(this);
    filter_->setFont(uitoolkit::SharedTextFont());
    // The filter takes what the buttons leave, up to the list's right edge, 12 from the window's.
    filter_->setGeometry(right + 6, kToolbarTop, kWidth - 12 - right - 6, 28);
    filter_->setPlaceholderText(QString::fromStdString(LoadString(kStringFilter)));
    filter_->setClearButtonEnabled(true);
    filter_->setStyleSheet("QLineEdit { border: 1px solid #c8c8c8; background: #ffffff; color: #333333; padding: 0 4px; }"
                           "QLineEdit:focus { border-color: #88ab4b; }");
    QObject::connect(filter_, &QLineEdit::textChanged, this, [this] { ShowRows(); });

    list_ = new uitoolkit::CTreeListCtrl(this);
    list_->Create({12, kListTop, kWidth - 12, kHeight - kBandHeight - 8}, kListId);
    list_->SetDefaultStyle();
    list_->SetRowHeight(kRowHeight);
    list_->SetDoubleClicks(true);
    const std::array<std::pair<int, int>, 3> columns{{{kStringName, 580}, {kStringSize, 130}, {kStringDate, 200}}};
    for (std::size_t column = 0; column < columns.size(); ++column) {
        list_->InsertColumn(LoadString(columns[column].first), column == 0 ? 0x104144 : 0x104444);
        list_->SetColumnWidth(static_cast<int>(column), columns[column].second, 60, 0);
    }
    // Sets the captions and runs ShowRows, which reads both the filter and the list, so both must
    // exist by now. The icons can wait until the next line, since there is no entry to draw yet.
    SortBy(0);
    for (std::size_t kind = 0; kind < icons_.size(); ++kind) uitoolkit::LoadPngResource(icons_[kind], kFirstKindIcon + static_cast<int>(kind), true);

    bar_.image = uitoolkit::MakeProgressPicture(kBarHalfWidth);
    bar_.owner = this;
    bar_.rect = {20, kHeight - kBandHeight + 14, 20 + kBarHalfWidth, kHeight - kBandHeight + 14 + bar_.image.height()};
    uitoolkit::LoadPngResource(cancelButton_.image, kCancelPicture, true);
    cancelButton_.owner = this;
    cancelButton_.text = LoadString(kStringCancel);
    // Centred in the upper 40 of the band's 43 pixels; the status text also ends 3 above the
    // window's edge.
    const int band_top = kHeight - kBandHeight + (40 - cancelButton_.image.height()) / 2;
    uitoolkit::PlaceImageItem(cancelButton_, band_top, kWidth - 12, std::nullopt, kCmdCancel);
    imageItems.push_back(&cancelButton_);

    // Without a private folder `open_folder_` stays empty, and OpenEntry then opens folders but no
    // files.
    if (auto temp = platform::PrivateTempDirectory("davira-files")) {
        open_folder_ = *temp;
        RemoveStaleOpenCopies(open_folder_);
    }
    work_ = std::make_unique<TabletFilesWork>(tablet_, static_cast<TabletFilesView&>(*this));
    // The shared storage has a fixed path, while the card's must be asked for. Until CardFound
    // answers, `folder_` is empty, which keeps the tools off and refuses commands and drops.
    if (storage_ == TabletStorage::Shared) {
        GoTo(kSharedStorage);
    } else {
        SetStatus(LoadString(kStringReading));
        work_->FindCard();
    }
    UpdateButtons();
    uitoolkit::CentreOnOwner(this, owner_);
    list_->SetFocus();
}

// Leaves the old rows at once and asks for the new ones, also to read the same folder again. It
// refuses during a transfer, so an end handler must clear `transferring_` before calling it.
void CTabletFilesWnd::GoTo(const std::string& folder) {
    if (transferring_ || folder.empty()) return;
    folder_ = folder;
    entries_.clear();
    shown_.clear();
    list_->DeleteAllItems();
    // The number tells this listing from earlier ones: batches and ends that carry another number
    // are dropped.
    listing_ = work_->List(folder_);
    SetStatus(LoadString(kStringReading));
    UpdateButtons();
}

// Finds the row's number by walking the list, then goes through `shown_` to the entry. The pointer
// leads into `entries_`, so it holds only until that changes; copy what is needed before a dialog
// or a new listing.
const RemoteEntry* CTabletFilesWnd::EntryOf(const CTreeListItem* item) const {
    if (!item) return nullptr;
    int row = 0;
    for (const CTreeListItem* at = list_->GetItem(0); at; at = at->nextSibling, ++row)
        if (at == item) return static_cast<std::size_t>(row) < shown_.size() ? &entries_[shown_[static_cast<std::size_t>(row)]] : nullptr;
    return nullptr;
}

std::vector<RemoteEntry> CTabletFilesWnd::ShownEntries() const {
    std::vector<RemoteEntry> entries;
    for (const std::size_t at : shown_) entries.push_back(entries_[at]);
    return entries;
}

// Walks the rows and `shown_` side by side. The result is made of copies, so it outlasts a listing
// that arrives while a dialog is open.
std::vector<RemoteEntry> CTabletFilesWnd::TickedEntries() const {
    std::vector<RemoteEntry> ticked;
    std::size_t row = 0;
    for (const CTreeListItem* at = list_->GetItem(0); at && row < shown_.size(); at = at->nextSibling, ++row)
        if (at->Checked()) ticked.push_back(entries_[shown_[row]]);
    return ticked;
}

// `after` goes in as the row to follow, null for the end of the list, and comes out as the row
// just made, so a loop can hand it on unchanged.
void CTabletFilesWnd::AddRow(const RemoteEntry& entry, CTreeListItem*& after) {
    // Inserted after the last one made: no walk along the rows for each.
    CTreeListItem* item = list_->InsertItem(entry.name, uitoolkit::TLI_ROOT, after ? after : uitoolkit::TLI_LAST);
    // A folder's size cell stays empty.
    if (!entry.IsFolder()) list_->SetItemText(1, item, common::FormatListSize(entry.size));
    list_->SetItemText(2, item, DateText(entry.mtime));
    list_->SetItemImage(item, icons_[static_cast<std::size_t>(KindOf(entry))]);
    after = item;
}

void CTabletFilesWnd::ShowRows() {
    // Ticks are carried over by name, and must be read before `shown_` changes, because
    // TickedEntries matches the present rows with it. A row the filter hides loses its tick: it is
    // not ticked when the filter is cleared again.
    std::set<std::string> ticked;
    for (const auto& entry : TickedEntries()) ticked.insert(entry.name);
    shown_ = ShownRows(entries_, order_, filter_->text().toStdString());
    list_->SetRedraw(false);
    list_->DeleteAllItems();
    CTreeListItem* after = nullptr;
    for (const std::size_t at : shown_) {
        AddRow(entries_[at], after);
        // `after` is by now the row AddRow has just made.
        if (ticked.contains(entries_[at].name)) list_->SetCheck(after, true);
    }
    list_->SetRedraw(true);
    // During a listing or a transfer the status line belongs to that work, so typing in the filter
    // must not overwrite it with a count.
    if (!listing_ && !transferring_) {
        std::string count = LoadString(kStringCount, std::to_string(entries_.size()));
        // The second number is added when the filter leaves something out, such as 12 shown of
        // 200.
        if (shown_.size() != entries_.size()) count += LoadString(kStringShownCount, std::to_string(shown_.size()));
        SetStatus(count);
    }
}

// While a folder is read, its first rows show as they arrive, as many as the list shows at
// once; every row is made once, in its order, when the folder has been read.
void CTabletFilesWnd::AppendRows(std::size_t from) {
    // One more than the whole rows that fit, for the row partly seen at the bottom.
    const std::size_t wanted = static_cast<std::size_t>(list_->FullRowsShown()) + 1;
    if (shown_.size() >= wanted) return;
    const std::string filter = filter_->text().toStdString();
    // ShownRows counts from the start of the batch, so `from` is added back below: position 3 of a
    // batch that begins at 200 is entries_[203]. Each batch is in order within itself but not
    // against earlier ones, which ShowRows puts right at the end.
    const std::vector<RemoteEntry> batch(entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end());
    CTreeListItem* after = nullptr;
    // New rows follow the last one there, found by one walk per batch.
    for (CTreeListItem* at = list_->GetItem(0); at; at = at->nextSibling) after = at;
    list_->SetRedraw(false);
    for (const std::size_t at : ShownRows(batch, order_, filter)) {
        if (shown_.size() >= wanted) break;
        shown_.push_back(from + at);
        AddRow(entries_[from + at], after);
    }
    list_->SetRedraw(true);
}

void CTabletFilesWnd::SortBy(int column) {
    const SortKey key = column == 1 ? SortKey::Size : column == 2 ? SortKey::Date : SortKey::Name;
    // Reads `sorted_column_` before it is set below. Clicking Size three times gives ascending,
    // descending, ascending; a click on another column starts ascending.
    order_.descending = column == sorted_column_ && !order_.descending;  // the same caption again: the other way
    order_.key = key;
    sorted_column_ = column;
    const int captions[] = {kStringName, kStringSize, kStringDate};
    for (int i = 0; i < 3; ++i)
        list_->SetColumnCaption(i, std::string(LoadString(captions[i])) + (i == column ? (order_.descending ? " ▼" : " ▲") : ""));
    ShowRows();
}

void CTabletFilesWnd::ShowProgress(const TransferProgress& progress) {
    // Kept for OnDraw, which takes the bar's length from it.
    progress_ = progress;
    std::string text = LoadString(kStringDone, common::FormatListSize(progress.done));
    // The total goes into the "%s" still left after the bytes done were filled in; a text without
    // a second one stays as it is.
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, common::FormatListSize(progress.total));
    // A speed of 0 and a time of -1 mean not known yet, and their parts are left out.
    if (progress.bytes_per_second > 0) text += LoadString(kStringSpeed, common::FormatListSize(progress.bytes_per_second));
    if (progress.seconds_left >= 0) text += LoadString(kStringTimeLeft, DurationText(progress.seconds_left));
    SetStatus(text);
}

void CTabletFilesWnd::Preview(const std::string& folder, std::vector<RemoteEntry> entries, const std::optional<TransferProgress>& transfer) {
    // Stopped first, so that no running listing or transfer reports into the state set here.
    work_->Stop(pagebase::HandlePendingMessages);
    folder_ = folder;
    entries_ = std::move(entries);
    listing_ = 0;
    ShowRows();
    transferring_ = transfer.has_value();
    if (transfer) ShowProgress(*transfer);
    UpdateButtons();
}

void CTabletFilesWnd::SetStatus(std::string text) {
    status_ = std::move(text);
    Invalidate();
}

// Derives what can be used from `transferring_`, `changing_` and `folder_`, so it must be called
// after one of them changes. The list and the filter are locked too, which keeps the rows and
// ticks as they were when the job began. A listing locks nothing.
void CTabletFilesWnd::UpdateButtons() {
    const bool busy = transferring_ || changing_;
    const bool in_folder = !folder_.empty();
    for (std::size_t i = 0; i < kTools.size(); ++i) {
        bool enabled = !busy && in_folder;
        if (kTools[i].first == kCmdUp) enabled = enabled && folder_ != "/";
        uitoolkit::SetItemState(enabled ? uitoolkit::kNormal : uitoolkit::kDisabled, toolButtons_[i]);
    }
    cancelButton_.visible = transferring_;
    uitoolkit::SetItemState(transferring_ ? uitoolkit::kNormal : uitoolkit::kDisabled, cancelButton_);
    list_->EnableWindow(!busy);
    filter_->setEnabled(!busy);
    Invalidate();
}

// Gives 0 for a name that can be used, else the number of the string that says why not; the input
// windows take it as their check. The joined path is tested as well as the name, since a good name
// may still make a path that cannot be sent.
int CTabletFilesWnd::NameRefusal(const std::string& name, const std::string& own_name) const {
    if (!devicelink::IsEntryName(name) || !devicelink::IsSendablePath(JoinedPath(folder_, name))) return kStringBadName;
    // An unchanged name passes although it is in the folder; AskRename then treats it as nothing
    // to do.
    if (name == own_name) return 0;
    // Looks through `entries_`, not `shown_`, so a name the filter hides counts as taken too.
    const bool taken = std::any_of(entries_.begin(), entries_.end(), [&](const RemoteEntry& entry) { return entry.name == name; });
    return taken ? kStringNameTaken : 0;
}

// A folder is entered. A file is first copied into `open_folder_` as a transfer of the kind Open,
// and the end message hands the copy to the desktop's program.
void CTabletFilesWnd::OpenEntry(const RemoteEntry& entry) {
    if (entry.IsFolder()) {
        GoTo(JoinedPath(folder_, entry.name));
        return;
    }
    if (open_folder_.empty()) return;
    transferring_ = true;
    progress_ = {};
    SetStatus(LoadString(kStringOpening, entry.name));
    work_->Open(folder_, entry, open_folder_);
    UpdateButtons();
}

std::string CTabletFilesWnd::PullFolder() const {
    const std::string& ini = common::App().IniPath;
    // Without a settings file there is no remembered folder, and the chooser gets an empty one.
    return ini.empty() ? std::string() : platform::GetPrivateProfileString(kSettingsSection, kPullFolderKey, "", common::kProfileBufferChars, ini);
}

// Does not test for a running job itself: OnCommand has done so before calling it.
void CTabletFilesWnd::Pull() {
    const auto ticked = TickedEntries();
    if (ticked.empty()) {
        SetStatus(LoadString(kStringTickFirst));
        return;
    }
    const std::string chosen = gui::ChooseFolder(this, LoadString(kStringChoosePullFolder), PullFolder());
    if (chosen.empty()) return;
    // Remembered as soon as it is chosen, whether or not the copy then succeeds.
    if (const std::string& ini = common::App().IniPath; !ini.empty())
        platform::WritePrivateProfileString(kSettingsSection, kPullFolderKey, chosen, ini);
    transferring_ = true;
    progress_ = {};
    // "Same for the others" holds for one job; left standing, it would answer the questions of
    // this one unasked.
    conflict_for_all_.reset();
    work_->Pull(folder_, ticked, chosen);
    UpdateButtons();
}

void CTabletFilesWnd::PushPaths(const std::vector<std::string>& paths) {
    // Tested here again because a drop does not pass through OnCommand, and a job may have begun
    // since the drag was accepted.
    if (paths.empty() || transferring_ || changing_ || folder_.empty()) return;
    transferring_ = true;
    progress_ = {};
    conflict_for_all_.reset();
    work_->Push(paths, folder_);
    UpdateButtons();
}

void CTabletFilesWnd::AskNewFolder() {
    // NameRefusal serves as the test for `taken`, so the name proposed is one the input window
    // will accept, not merely one that is unused.
    const std::string name = FreeName(LoadString(kStringNewFolder), [&](const std::string& candidate) { return NameRefusal(candidate, {}) != 0; });
    uitoolkit::CTextInputWnd input(LoadString(kStringNewFolder), this, LoadString(kStringNewFolderPrompt), name,
                                   [this](const std::string& text) { return NameRefusal(text, {}); });
    if (input.DoModal() != uitoolkit::IDOK) return;
    // Set once the user has agreed, not before the dialog, so a cancelled one leaves nothing to
    // undo.
    changing_ = true;
    work_->MakeFolder(JoinedPath(folder_, input.Text()));
    UpdateButtons();
}

void CTabletFilesWnd::AskRename() {
    auto ticked = TickedEntries();
    // One ticked row is renamed wherever the focus is; with none or several ticked, the row in
    // focus is taken.
    const RemoteEntry* entry = ticked.size() == 1 ? &ticked[0] : EntryOf(list_->FocusItem());
    if (!entry) {
        SetStatus(LoadString(kStringTickFirst));
        return;
    }
    // Copied before the dialog: `entry` may point into `entries_`, which batches of a listing can
    // move while the dialog handles messages.
    const std::string old_name = entry->name;
    uitoolkit::CTextInputWnd input(LoadString(kStringRename), this, LoadString(kStringRenamePrompt), old_name,
                                   [this, old_name](const std::string& text) { return NameRefusal(text, old_name); });
    if (input.DoModal() != uitoolkit::IDOK || input.Text() == old_name) return;
    changing_ = true;
    work_->Rename(JoinedPath(folder_, old_name), JoinedPath(folder_, input.Text()));
    UpdateButtons();
}

void CTabletFilesWnd::AskDelete() {
    const auto ticked = TickedEntries();
    if (ticked.empty()) {
        SetStatus(LoadString(kStringTickFirst));
        return;
    }
    // Names and paths are gathered before the question, so what is deleted is what was ticked when
    // the user was asked.
    std::vector<std::string> names, paths;
    for (const auto& entry : ticked) {
        names.push_back(entry.name);
        paths.push_back(JoinedPath(folder_, entry.name));
    }
    // Twelve ticked names give the count 12, eight lines and "…"; the command still gets all
    // twelve paths.
    const std::string question = names.size() == 1 ? LoadString(kStringDeleteOne, names[0])
                                                   : LoadString(kStringDeleteMany, std::to_string(names.size())) + "\n" + NameList(names, "\n");
    uitoolkit::CMessageWindow confirm(LoadString(kStringNotice), this, question, true);
    if (confirm.DoModal() != uitoolkit::IDOK) return;
    changing_ = true;
    work_->Delete(paths);
    UpdateButtons();
}

void CTabletFilesWnd::OnCommand(int command) {
    // Handled ahead of the busy test below, which would otherwise swallow it just when it is
    // needed.
    if (command == kCmdCancel) {
        if (transferring_) work_->CancelTransfer();
        return;
    }
    // The tools are disabled in the same cases, but keys reach this method without a button.
    if (transferring_ || changing_ || folder_.empty()) return;
    switch (command) {
        case kCmdUp:
            if (folder_ != "/") GoTo(ParentFolder(folder_));
            return;
        case kCmdRefresh: GoTo(folder_); return;
        case kCmdNewFolder: AskNewFolder(); return;
        case kCmdRename: AskRename(); return;
        case kCmdDelete: AskDelete(); return;
        case kCmdPull: Pull(); return;
        case kCmdPushFiles: PushPaths(gui::ChooseFiles(this, LoadString(kStringChoosePushFiles), "")); return;
        case kCmdPushFolder:
            if (const std::string chosen = gui::ChooseFolder(this, LoadString(kStringChoosePushFolder), ""); !chosen.empty()) PushPaths({chosen});
            return;
        default: return;
    }
}

// Most keys go through OnCommand and so through its busy test; Return does not, and repeats the
// test here.
void CTabletFilesWnd::OnKey(gui::WPARAM key) {
    switch (key) {
        case platform::VK_RETURN:
            if (const RemoteEntry* entry = EntryOf(list_->FocusItem()); entry && !transferring_ && !changing_) OpenEntry(*entry);
            return;
        case platform::VK_BACK: OnCommand(kCmdUp); return;
        case platform::VK_DELETE: OnCommand(kCmdDelete); return;
        case platform::VK_F2: OnCommand(kCmdRename); return;
        case platform::VK_F5: OnCommand(kCmdRefresh); return;
        // Escape stops a transfer but does not close the window.
        case platform::VK_ESCAPE:
            if (transferring_) work_->CancelTransfer();
            return;
        default: return;
    }
}

void CTabletFilesWnd::CloseForGood() {
    // Stop handles messages while it waits, so a second close can arrive inside the first; the
    // flag set below ends it here.
    if (closing_) return;
    closing_ = true;
    work_->Stop(pagebase::HandlePendingMessages);
    hide();
    // Deleted later, from the event loop, because WindowProc of this very object is still on the
    // stack.
    deleteLater();
}

std::string CTabletFilesWnd::EndText(TransferKind kind, const TransferReport& report) const {
    std::string text;
    // A cancel goes before a failure reported along with it, so the user reads of the cancel.
    if (report.cancelled) {
        text = LoadString(kStringCancelled);
    } else {
        switch (report.failure) {
            case TransferFailure::None:
                text = LoadString(kind == TransferKind::Push ? kStringPushed : kStringPulled, std::to_string(report.moved.size()));
                break;
            case TransferFailure::TabletRefused: text = LoadString(kStringTabletRefused, report.tablet_words); break;
            case TransferFailure::LinkBroke: text = LoadString(kStringLinkBroke); break;
            case TransferFailure::PcFailed: text = LoadString(kStringPcFailed, report.path); break;
        }
    }
    // Added after whichever ending, since names can be left out of a job that also failed or was
    // cancelled.
    if (!report.skipped.empty()) {
        text += LoadString(kStringSkipped, std::to_string(report.skipped.size())) + NameList(report.skipped, kInRow);
    }
    return text;
}

// --- what the work reports, on the window's thread ---

void CTabletFilesWnd::ListingBatch(std::uint64_t listing, std::vector<RemoteEntry>&& entries) {
    // The work calls this from its own thread. The lock covers `arrived_`, `arrived_listing_` and
    // `arrival_posted_`, which TakeArrivedEntries reads on the window's thread.
    std::lock_guard guard(arrived_lock_);
    // What is left of an earlier listing is thrown away when a new number comes, so two folders
    // never mix.
    if (arrived_listing_ != listing) arrived_.clear();
    arrived_listing_ = listing;
    std::move(entries.begin(), entries.end(), std::back_inserter(arrived_));
    // One message stands for all batches that arrive before it is handled. If posting fails the
    // flag stays false, and the next batch tries again.
    if (!arrival_posted_) arrival_posted_ = gui::PostMessage(this, kMsgFilesListingBatch, 0, 0);
}

void CTabletFilesWnd::TakeArrivedEntries() {
    std::vector<RemoteEntry> arrived;
    std::uint64_t listing = 0;
    {
        std::lock_guard guard(arrived_lock_);
        // Swapped out under the lock and worked on outside it, so the work can go on adding while
        // rows are made. The flag is cleared under the same lock, so a batch that comes after this
        // posts a message of its own.
        arrived.swap(arrived_);
        listing = arrived_listing_;
        arrival_posted_ = false;
    }
    if (closing_ || listing != listing_ || arrived.empty()) return;
    // Taken before the new entries are added: AppendRows needs the place where they begin.
    const std::size_t from = entries_.size();
    if (entries_.empty()) {
        entries_ = std::move(arrived);
    } else {
        std::move(arrived.begin(), arrived.end(), std::back_inserter(entries_));
    }
    AppendRows(from);
}

void CTabletFilesWnd::ListingEnded(std::uint64_t listing, bool whole, const std::vector<std::string>& dropped) {
    // Number and flag share one parameter: listing 5, read whole, is 5 * 2 + 1 = 11, and 11 >> 1
    // gives 5 again. The pointer holds because SendMessage returns after the window has handled
    // it.
    gui::SendMessage(this, kMsgFilesListingEnded, static_cast<gui::WPARAM>(listing) << 1 | (whole ? 1 : 0), reinterpret_cast<gui::LPARAM>(&dropped));
}

void CTabletFilesWnd::TransferProgressed(const TransferProgress& progress) {
    gui::SendMessage(this, kMsgFilesProgress, 0, reinterpret_cast<gui::LPARAM>(&progress));
}

Conflict CTabletFilesWnd::AskConflict(const std::string& target) {
    // The job waits here for as long as the user takes; the answer comes back as the message's
    // result.
    return static_cast<Conflict>(gui::SendMessage(this, kMsgFilesConflict, 0, reinterpret_cast<gui::LPARAM>(&target)));
}

void CTabletFilesWnd::TransferEnded(TransferKind kind, const TransferReport& report) {
    gui::SendMessage(this, kMsgFilesTransferEnded, static_cast<gui::WPARAM>(kind), reinterpret_cast<gui::LPARAM>(&report));
}

void CTabletFilesWnd::ChangeEnded(const ShellOutcome& outcome) {
    gui::SendMessage(this, kMsgFilesChangeEnded, 0, reinterpret_cast<gui::LPARAM>(&outcome));
}

void CTabletFilesWnd::CardFound(const std::optional<std::string>& folder) {
    gui::SendMessage(this, kMsgFilesCardFound, 0, reinterpret_cast<gui::LPARAM>(&folder));
}

// Where `lparam` points to a report of the work, it belongs to the sender and holds only until
// this returns; keep a copy, not the pointer. After `closing_` is set, ends and questions are
// answered without touching the rows or opening a dialog.
gui::LRESULT CTabletFilesWnd::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    switch (message) {
        case kMsgFilesListingBatch: TakeArrivedEntries(); return 0;
        case kMsgFilesListingEnded: {
            if (closing_ || (wparam >> 1) != listing_) return 0;
            TakeArrivedEntries();  // the last batches, sent before the end
            // Cleared after the last batches are taken, which are matched against it, and before
            // ShowRows, which writes the count only when no listing runs.
            listing_ = 0;
            ShowRows();
            // What the job that asked for this listing did stays said.
            if (!end_text_.empty()) SetStatus(end_text_ + "  " + status_);
            end_text_.clear();
            const auto& dropped = *reinterpret_cast<const std::vector<std::string>*>(lparam);
            // Each part is added to the status so far: the words of the last job, the count, a
            // listing cut short, then the names dropped.
            if (!(wparam & 1)) SetStatus(status_ + "  " + LoadString(kStringListingCut));
            if (!dropped.empty())
                SetStatus(status_ + "  " + LoadString(kStringDroppedNames, std::to_string(dropped.size())) + NameList(dropped, kInRow));
            UpdateButtons();
            return 0;
        }
        case kMsgFilesProgress: ShowProgress(*reinterpret_cast<const TransferProgress*>(lparam)); return 0;
        case kMsgFilesConflict: {
            // Answered without a question, so that the job waiting for it can come to its end.
            if (closing_) return static_cast<gui::LRESULT>(Conflict::Skip);
            if (conflict_for_all_) return static_cast<gui::LRESULT>(*conflict_for_all_);
            const auto& target = *reinterpret_cast<const std::string*>(lparam);
            uitoolkit::CMessageWindow question(LoadString(kStringNotice), this, LoadString(kStringExists, LastPart(target)), true);
            question.SetChoices(LoadString(kStringReplace), LoadString(kStringSkip), LoadString(kStringKeepBoth));
            question.SetOption(LoadString(kStringSameForOthers));
            const int answer = question.DoModal();
            // Closing the question in some other way than by the first or third choice counts as
            // skip, so nothing is replaced without a clear yes.
            const Conflict conflict = answer == uitoolkit::IDOK                           ? Conflict::Replace
                                      : answer == uitoolkit::CMessageWindow::kThirdChoice ? Conflict::KeepBoth
                                                                                          : Conflict::Skip;
            if (question.OptionTicked()) conflict_for_all_ = conflict;
            return static_cast<gui::LRESULT>(conflict);
        }
        case kMsgFilesTransferEnded: {
            if (closing_) return 0;
            const auto kind = static_cast<TransferKind>(wparam);
            const auto& report = *reinterpret_cast<const TransferReport*>(lparam);
            // Cleared first: GoTo below returns at once while it is set.
            transferring_ = false;
            UpdateButtons();
            // An Open that brought its one file goes to the desktop's program; one that failed or
            // was cancelled falls through to the words for a copy.
            if (kind == TransferKind::Open && report.complete && report.moved.size() == 1) {
                SetStatus({});
                if (!gui::OpenWithDesktop(report.moved[0])) SetStatus(LoadString(kStringNoProgram));
                return 0;
            }
            SetStatus(EndText(kind, report));
            if (kind == TransferKind::Push) {
                // GoTo overwrites the status, so the words are kept until the new listing has
                // ended. A pull changes nothing on the tablet and needs no new listing.
                end_text_ = status_;
                GoTo(folder_);  // what arrived, in its place
            }
            return 0;
        }
        case kMsgFilesChangeEnded: {
            if (closing_) return 0;
            const auto& outcome = *reinterpret_cast<const ShellOutcome*>(lparam);
            changing_ = false;
            // An empty error is no use when the tablet did not answer, so that case has words of
            // its own.
            if (!outcome.done)
                end_text_ = outcome.answered ? LoadString(kStringChangeFailed, outcome.error) : std::string(LoadString(kStringNoAnswer));
            // Read again after a failure too: a delete may have removed some of its paths before
            // it stopped.
            GoTo(folder_);
            return 0;
        }
        case kMsgFilesCardFound: {
            if (closing_) return 0;
            const auto& folder = *reinterpret_cast<const std::optional<std::string>*>(lparam);
            // Without a card `folder_` stays empty, and the tools stay off.
            if (folder)
                GoTo(*folder);
            else
                SetStatus(LoadString(kStringNoCard));
            return 0;
        }
        case platform::WM_NOTIFY: {
            const auto* record = reinterpret_cast<const uitoolkit::NMTREELIST*>(lparam);
            if (record->hdr.code == uitoolkit::TLN_DBLCLK && !transferring_ && !changing_) {
                // The double click may have hit no row, for which EntryOf gives null.
                if (const RemoteEntry* entry = EntryOf(record->item)) OpenEntry(*entry);
            } else if (record->hdr.code == uitoolkit::TLN_COLUMNCLICK && record->column >= 0) {
                SortBy(record->column);
            }
            return 0;
        }
        case platform::WM_KEYDOWN: OnKey(wparam); return 0;
        case platform::WM_CLOSE: CloseForGood(); return 0;
        case platform::WM_COMMAND:
            // The close button was placed with this command in OnInitDialog, so it ends the same
            // way as WM_CLOSE.
            if (static_cast<int>(wparam) == uitoolkit::IDCANCEL) {
                CloseForGood();
                return 0;
            }
            OnCommand(static_cast<int>(wparam));
            return 0;
        default: return uitoolkit::CPopupWindow::WindowProc(message, wparam, lparam);
    }
}

void CTabletFilesWnd::dragEnterEvent(QDragEnterEvent* event) {
    // Qt sends no drop for a drag that was not accepted here.
    if (event->mimeData()->hasUrls() && !transferring_ && !changing_ && !folder_.empty()) event->acceptProposedAction();
}

void CTabletFilesWnd::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    // Addresses that are not files of this PC are passed over; if none is left, the drop is not
    // accepted.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    if (paths.empty()) return;
    event->acceptProposedAction();
    PushPaths(paths);
}

void CTabletFilesWnd::OnDraw(gui::Canvas& canvas) {
    uitoolkit::DrawMessageFrame(canvas, width(), height(), titleBar_, title_);
    uitoolkit::DrawImageItem(canvas, closeButton);
    for (const auto& button : toolButtons_) uitoolkit::DrawImageItem(canvas, button);

    canvas.FillRect({12, kPathTop, kWidth - 12, kPathTop + 24}, gui::RGB(255, 255, 255));
    canvas.SetFont(uitoolkit::SharedTextFont());
    canvas.SetTextColor(kDark);
    gui::RECT path{20, kPathTop, kWidth - 20, kPathTop + 24};
    canvas.DrawText(folder_, path, gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_PATH_ELLIPSIS);

    canvas.SetTextColor(kGrey);
    int status_left = 20;
    if (transferring_) {
        bar_.total = 1000;
        // In thousandths: 3 of 8 MB is 3 * 1000 / 8 = 375. An unknown total of 0 gives an empty
        // bar instead of a division by zero, and more done than the total stops at 1000.
        bar_.done = progress_.total ? static_cast<std::uint32_t>(std::min<std::uint64_t>(1000, progress_.done * 1000 / progress_.total)) : 0;
        uitoolkit::DrawProgressItem(canvas, bar_);
        status_left = bar_.rect.right + 14;
        uitoolkit::DrawImageItem(canvas, cancelButton_);
    }
    // During a transfer the text runs from the bar to 10 before the cancel button, else over the
    // whole band; what does not fit ends in an ellipsis.
    gui::RECT status{status_left, kHeight - kBandHeight, transferring_ ? cancelButton_.rect.left - 10 : kWidth - 20, kHeight - 3};
    canvas.DrawText(status_, status, gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_END_ELLIPSIS);
}

}  // namespace files
