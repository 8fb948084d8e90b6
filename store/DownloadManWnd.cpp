/*
 * Drives the download page, with one list for tasks under way and one for package files in the
 * download folder. Notices from the task store reach OnTaskNotice, which updates the task's row
 * and hands a finished file to the delivery. The delivery's reports, from Prepared to
 * InstallEnded, are posted back to the page before they touch a row. Along that path a row is
 * named by a ticket, so a report about a row deleted meanwhile finds nothing. The select-all box
 * and the Remove button are shared by both lists and follow the visible one.
 */
#include "store/DownloadManWnd.h"

#include <cstdio>
#include <filesystem>

#include "common/AppValues.h"
#include "common/DownloadFolder.h"
#include "common/SizeFormat.h"
#include "common/StringTable.h"
#include "pagebase/AppMessages.h"
#include "pagebase/PageWorkers.h"
#include "platform/Diagnostics.h"
#include "platform/TextCodec.h"
#include "platform/gui/Desktop.h"
#include "uitoolkit/ListPageFrame.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"
#include "usage/Statistics.h"

namespace store {
namespace {

using uitoolkit::CTreeListCtrl;
using uitoolkit::CTreeListItem;
using common::LoadString;

enum SkinPicture { kTitlePicture = 113, kBoxPicture = 106, kMarkPicture = 107, kResumePicture = 134, kPausePicture = 130,
                   kRemovePicture = 110 };
enum Text { kNoFileManager = 459, kTitle = 109, kSelectAllWord = 154, kOpenFolderWord = 155, kDownloadingWord = 156, kDownloadedWord = 157,
            kNameWord = 158, kSizeWord = 159, kProgressWord = 160, kVersionWord = 199, kRemoveFilesTitle = 223,
            kRemoveFilesQuestion = 224, kRemoveTasksTitle = 225, kRemoveTasksQuestion = 226 };

constexpr gui::COLORREF kGrey = uitoolkit::kRowStateColour, kOrange = uitoolkit::kRowFailureColour, kDark = 0x555555;
constexpr gui::COLORREF kTabLine = 0xC6C6C6, kSelectedTab = 0x4BAB88, kWhite = 0xFFFFFF;
constexpr int kTabWidth = 170, kTabHeight = 35, kTabTextLeft = 25;

constexpr int kWaiting = 400;
constexpr int kDownloading = 401;
constexpr const char* kFinished = "100%";
constexpr int kPausing = 402;
constexpr int kPaused = 403;
constexpr int kResuming = 404;
constexpr int kStringDownloadFailed = 346;
constexpr int kQueuedInstall = 405;
enum InstallText { kNoTabletRow = 408, kRetryButton = 409, kInstallingRow = 410, kInstalledRow = 411, kReinstallButton = 412,
                   kInstallFailedRow = 413, kNoAnswerStatus = 351, kNoAnswerRow = 363, kInstallButton = 318 };
// What a package fetched over plain HTTP is, for the user to confirm, and what a package that
// is not the promised one is told.
enum TrustText { kPlainHttpQuestion = 487, kLabelLine = 488, kPackageLine = 489, kVersionLine = 490, kNotInstalledRow = 491,
                 kNotThePromisedPackage = 492 };

}  // namespace

// An empty db_path means dlinfo.db in the data folder; unfinished tasks are loaded later, by the
// thread OnInitDialog starts.
CDownloadManWnd::CDownloadManWnd(gui::Window* main_window, const std::string& db_path)
    : CNaviDialog(main_window),
      self_(this),
      taskMan(std::make_unique<CDownloadTaskMan>(db_path.empty() ? common::App().DataDir + "dlinfo.db" : db_path)),
      notices_(this) {}

// Whole percent, rounded down and capped at 100: 1 of 3 gives 33. An unknown total arrives as 0
// and yields 0, which also avoids dividing by zero.
int CDownloadManWnd::ProgressPercent(std::int64_t have, std::int64_t total) {
    if (total <= 0 || have <= 0) return 0;
    return static_cast<int>(std::min<std::int64_t>(100, have * 100 / total));
}

// Sets the folder in the page and the task store together, so that scanning and downloading do not
// drift apart.
void CDownloadManWnd::ReadDownloadFolder() {
    downloadDir = common::ReadDownloadFolder();
    taskMan->SetDownloadDir(downloadDir);
}

// --- creation, layout, painting ---

void CDownloadManWnd::OnInitDialog() {
    CNaviDialog::OnInitDialog();
    // Set before the loader thread starts below, so notices about the tasks it loads have
    // somewhere to go.
    taskMan->SetNotifyTarget(&notices_);
    uitoolkit::LoadPngResource(titleIcon_, kTitlePicture, true);
    uitoolkit::LoadPngResource(checkMark_, kMarkPicture, true);
    uitoolkit::PlaceHeaderImage(selectAll_, kBoxPicture, 182, kCmdSelectAll, this);
    uitoolkit::PlaceHeaderText(selectAllText_, LoadString(kSelectAllWord), selectAll_.rect, 5, 0, kCmdSelectAllText, this);
    firstSeparator_ = 243;
    uitoolkit::PlaceHeaderImage(resume_, kResumePicture, firstSeparator_ + 12, kCmdResume, this);
    uitoolkit::PlaceHeaderImage(pause_, kPausePicture, resume_.rect.left + 41, kCmdPause, this);
    uitoolkit::PlaceHeaderImage(remove_, kRemovePicture, pause_.rect.left + 41, kCmdRemove, this);
    secondSeparator_ = firstSeparator_ + 123;
    gui::RECT before{0, 0, secondSeparator_, 0};
    uitoolkit::PlaceHeaderText(openFolder_, LoadString(kOpenFolderWord), before, 12, 0, kCmdOpenFolder, this);
    imageItems = {&resume_, &pause_, &remove_};
    groupItems = {&selectAll_};  // a press toggles it, then 1001 comes
    // No row is checked yet; EnableRemove turns the button on once one is.
    uitoolkit::SetItemState(uitoolkit::kDisabled, remove_);
    for (auto [tab, words, top, command] : {std::tuple{&downloadingTab_, kDownloadingWord, 30, int(kCmdDownloadingTab)},
                                            std::tuple{&downloadedTab_, kDownloadedWord, 65, int(kCmdDownloadedTab)}}) {
        tab->text = LoadString(words);
        tab->textColour = kDark;
        tab->owner = this;
        tab->commandId = command;
        // With tops of 30 and 65 and a height of 35, the tabs span 30 to 65 and 65 to 100 and meet
        // at 65.
        tab->rect = {0, top, kTabWidth, top + kTabHeight};
        tab->format = gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE;
    }
    textItems = {&selectAllText_, &openFolder_, &downloadingTab_, &downloadedTab_};

    delivery_.Start();
    ReadDownloadFolder();
    const auto make_list = [this](std::uintptr_t id, int third) {
        return uitoolkit::MakePageList(this, id, {{LoadString(kNameWord), 262, 262}, {LoadString(kSizeWord), 158, 158}, {LoadString(third), 408, 408}},
                                       true);
    };
    downloadedList = make_list(kDownloadedListId, kVersionWord);
    downloadedList->setVisible(false);
    // The scan's reports end in ShowPackage, which uses downloadedList, so that list is made first
    // and the folder is read before both.
    delivery_.ScanFolder(downloadDir);
    downloadingList = make_list(kDownloadingListId, kProgressWord);
    // Started last, since a loaded task's DLN_ADDED notice inserts into downloadingList. Reading
    // the tasks on a thread keeps the window responsive meanwhile.
    loaderThread = platform::WorkerThread::Start([this] {
        taskMan->LoadUnfinishedTasks();
        return 0u;
    });
}

void CDownloadManWnd::OnDraw(gui::Canvas& canvas) {
    uitoolkit::DrawListPageFrame(canvas, width(), height());
    uitoolkit::DrawListPageTitle(canvas, titleIcon_, LoadString(kTitle));
    for (const int x : {firstSeparator_, secondSeparator_}) canvas.Line(x, 4, x, 25, kTabLine);
    for (auto* item : {&selectAll_, &resume_, &pause_, &remove_}) uitoolkit::DrawImageItem(canvas, *item);
    for (auto* text : {&selectAllText_, &openFolder_}) uitoolkit::DrawTextItem(canvas, *text);
    if (SelectAllChecked()) uitoolkit::DrawCheckMark(canvas, selectAll_.rect, checkMark_);
    for (auto* tab : {&downloadingTab_, &downloadedTab_}) {
        // True for the downloading tab while that list is shown and for the other tab while it is
        // not, so exactly one is filled.
        const bool selected = (tab == &downloadingTab_) == downloadingShown_;
        if (selected) canvas.FillRect(tab->rect, kSelectedTab);
        canvas.Line(tab->rect.left, tab->rect.top, tab->rect.right, tab->rect.top, kTabLine);
        canvas.Line(tab->rect.left, tab->rect.bottom, tab->rect.right, tab->rect.bottom, kTabLine);
        canvas.SetFont(uitoolkit::SharedTextFont());
        canvas.SetTextColor(selected ? kWhite : tab->textColour);
        gui::RECT area = tab->rect;
        area.left += kTabTextLeft;
        canvas.DrawText(tab->text, area, tab->format);
    }
}

// --- rows ---

RowTicket CDownloadManWnd::TicketOf(CTreeListItem* row) {
    if (const auto at = ticketsByRow_.find(row); at != ticketsByRow_.end()) return at->second;
    // Numbers only count up, so a new row that lands at a deleted row's address still gets a
    // ticket of its own.
    const RowTicket ticket = nextTicket_++;
    ticketsByRow_[row] = ticket;
    rowsByTicket_[ticket] = row;
    return ticket;
}

// Null when the row was deleted after the ticket was handed out; callers have to test for it.
CTreeListItem* CDownloadManWnd::RowOf(RowTicket ticket) const {
    const auto at = rowsByTicket_.find(ticket);
    return at == rowsByTicket_.end() ? nullptr : at->second;
}

CTreeListCtrl* CDownloadManWnd::ListOfRow(const CTreeListItem* row) const { return row->owner; }

// Rows must be deleted through here. The maps are cleared while the pointer is still valid; a row
// deleted straight from its list would leave RowOf returning a dangling pointer.
void CDownloadManWnd::DeleteRow(CTreeListItem* row) {
    if (const auto at = ticketsByRow_.find(row); at != ticketsByRow_.end()) {
        rowsByTicket_.erase(at->second);
        ticketsByRow_.erase(at);
    }
    CTreeListCtrl* list = ListOfRow(row);
    list->DeleteItem(row);
    // An empty list has nothing checked: its select-all box is cleared with it.
    if (list->GetCount() == 0) {
        (list == downloadingList ? downloadingAllChecked : downloadedAllChecked) = false;
        if (list == VisibleList()) uitoolkit::SetItemState(uitoolkit::kNormal, selectAll_);
        Invalidate();
    }
}

void CDownloadManWnd::KeepDownloaded(const std::set<std::string>& paths) {
    // Runs from the last row to the first, because deleting a row shifts the ones after it.
    for (int index = downloadedList->GetCount() - 1; index >= 0; --index) {
        CTreeListItem* row = downloadedList->GetItem(index);
        if (!paths.count(row->dataText)) DeleteRow(row);
    }
}

bool CDownloadManWnd::RowHasLiveTask(CTreeListItem* row) {
    const DownloadTaskPtr task = taskMan->FindTask(row->id);
    // The id alone is not enough: the task must point back at this row, or the row would act on a
    // task shown elsewhere.
    return task && task->item == row && !task->finished;
}

void CDownloadManWnd::SetState(CTreeListItem* row, const std::string& text, gui::COLORREF colour) {
    row->textColors[2] = colour;
    ListOfRow(row)->SetItemText(2, row, text);
}

CTreeListItem* CDownloadManWnd::DownloadedRowOf(const std::string& path) const {
    for (int index = 0; index < downloadedList->GetCount(); ++index)
        if (downloadedList->GetItem(index)->dataText == path) return downloadedList->GetItem(index);  // paths compare exactly
    return nullptr;
}

// Serves both the folder scan and a freshly prepared download. The path is the row's identity, so
// a file found again updates its row and no second one appears.
void CDownloadManWnd::ShowPackage(const PackageRow& package, bool clear_select_all) {
    CTreeListItem* row = DownloadedRowOf(package.path);
    if (!row) row = downloadedList->InsertItem(package.label);
    TicketOf(row);
    row->dataText = package.path;
    downloadedList->SetItemText(1, row, package.sizeText);
    if (!package.icon.isNull()) downloadedList->SetItemImage(row, package.icon);
    row->textColors[1] = row->textColors[2] = kGrey;
    // A row whose install is queued keeps saying so (offering "安装" again would install twice),
    // and one installed says that.
    if (installedPaths_.count(package.path)) {
        SetState(row, LoadString(kInstalledRow), uitoolkit::kRowStateColour);
        downloadedList->SetItemButton(row, LoadString(kReinstallButton), kButtonReinstall);
        row->buttonShown = true;
    } else if (!IsQueuedForInstall(TicketOf(row))) {
        downloadedList->SetItemText(2, row, package.versionName);
        downloadedList->SetItemButton(row, common::LoadString(318), kButtonInstall);
        row->buttonShown = true;
    }
    // A prepared download may add a row, so the select-all state is dropped; the box itself is
    // changed only while the downloaded list is on view.
    if (clear_select_all) {
        downloadedAllChecked = false;
        if (!downloadingShown_ && SelectAllChecked()) uitoolkit::SetItemState(uitoolkit::kNormal, selectAll_);
    }
    downloadedList->update();
    Invalidate();
}

// --- notices from the task store ---

void CDownloadManWnd::OnTaskNotice(std::uint16_t id, int code, std::int64_t value) {
    const DownloadTaskPtr task = taskMan->FindTask(id);
    if (!task) return;  // removed meanwhile
    // task->item may still point at a deleted row. Looking the pointer up in the ticket map
    // compares only its address, so nothing is read through it before it is known to be live.
    CTreeListItem* row = task->item && ticketsByRow_.count(task->item) ? task->item : nullptr;
    // A report posted before a pause and taken after it does not undo what the pause shows.
    if ((code == download::DLN_CONNECTED || code == download::DLN_PROGRESS) && taskMan->IsTaskPaused(task->url)) row = nullptr;
    switch (code) {
        case download::DLN_ADDED: {
            // A row of the same name is taken over only when its own task is gone and no
            // preparation or install still reports on it.
            for (int index = 0; index < downloadingList->GetCount() && !row; ++index) {
                CTreeListItem* candidate = downloadingList->GetItem(index);
                // Prepared fills dataText and PackageRefused empties it, so a refused download's
                // row can be reused by a new task of the same name.
                if (platform::EqualsIgnoreAsciiCase(candidate->texts[0], task->name) && !taskMan->FindTask(candidate->id) &&
                    !IsQueuedForInstall(TicketOf(candidate)) && candidate->dataText.empty())
                    row = candidate;
            }
            if (!row) row = downloadingList->InsertItem(task->name, uitoolkit::TLI_ROOT, uitoolkit::TLI_FIRST);
            TicketOf(row);
            // Ties row and task both ways; RowHasLiveTask needs both links to agree.
            row->id = id;
            row->buttonShown = false;
            task->item = row;
            row->textColors[1] = row->textColors[2] = kGrey;
            downloadingList->SetItemText(2, row, common::LoadString(kWaiting));
            downloadingAllChecked = false;
            if (downloadingShown_ && SelectAllChecked()) uitoolkit::SetItemState(uitoolkit::kNormal, selectAll_);
            break;
        }
        case download::DLN_ICON_READY:
            if (row && !task->iconPath.empty()) {
                downloadingList->SetItemImageFile(row, task->iconPath);
                // The row must have taken the picture before its file is deleted.
                std::remove(task->iconPath.c_str());
            }
            break;
        case download::DLN_CONNECTED:
            if (row) {
                downloadingList->SetItemButton(row, common::LoadString(406), kButtonPause);
                row->buttonShown = true;
            }
            break;
        case download::DLN_TOTAL_SIZE:
            if (row) {
                // Kept for the percentage in later DLN_PROGRESS notices. DownloadFile announces 0
                // when the server gives no length, and a total of 0 keeps the row at 0%.
                task->totalSize = value;
                downloadingList->SetItemText(1, row, common::FormatListSize(static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0))));
            }
            break;
        case download::DLN_PROGRESS:
            if (row) {
                downloadingList->SetItemText(2, row, common::LoadString(kDownloading, std::to_string(ProgressPercent(value, task->totalSize))));
            }
            break;
        case download::DLN_FINISHED:
            if (row) {
                row->buttonShown = false;
                SetState(row, kFinished, kGrey);
                // Type 0 is counted as a game, everything else as an app.
                usage::SendStatEvent(task->apkType == 0 ? "SuccDldGame" : "SuccDldApp");
                // Passes the ticket, not the row, since the row may be deleted while the file is
                // prepared. The answer comes back as Prepared or PackageRefused.
                QueuePreparation(TicketOf(row), task->localPath, task->url, task->promise.packageName);
            }
            break;
        case DLN_WRITE_FAILED:
        case DLN_FAILED:
            // The task is paused with its partial file: it can be resumed once there is room,
            // or retried once the server answers again.
            if (row) {
                SetState(row, code == DLN_FAILED ? common::LoadString(kStringDownloadFailed) : std::string(common::LoadString(kPaused)), kOrange);
                downloadingList->SetItemButton(row, common::LoadString(407), kButtonResume);
                row->buttonShown = true;
            }
            break;
        default: break;
    }
    downloadingList->update();
}

// Shows kPausing, pauses the task, then shows kPaused with a resume button. Progress reports still
// on their way cannot overwrite this, because OnTaskNotice drops them for a paused task.
void CDownloadManWnd::PauseRow(CTreeListItem* row) {
    if (!RowHasLiveTask(row)) return;  // finished (or its task gone): nothing to pause
    row->buttonShown = false;
    SetState(row, common::LoadString(kPausing), kGrey);
    downloadingList->update();
    taskMan->PauseTask(row->id);
    downloadingList->SetItemButton(row, common::LoadString(407), kButtonResume);
    row->buttonShown = true;
    SetState(row, common::LoadString(kPaused), kGrey);
}

void CDownloadManWnd::OnRowButton(int code, CTreeListItem* row) {
    // The pointer travelled in a message and its row may be gone; the map lookup settles that
    // before any member is read.
    if (!row || !ticketsByRow_.count(row)) return;
    CTreeListCtrl* list = ListOfRow(row);
    switch (code) {
        case kButtonResume:
            SetState(row, common::LoadString(kResuming), kGrey);
            row->buttonShown = false;
            taskMan->ResumeTask(row->id);
            break;
        case kButtonReinstall:
        case kButtonInstall:
            // Hiding the button keeps a second press from queuing the same file again. dataText is
            // the file's path, set by ShowPackage or Prepared.
            row->buttonShown = false;
            SetState(row, common::LoadString(kQueuedInstall), kGrey);
            QueueInstall(TicketOf(row), row->dataText);
            break;
        case kButtonPause: PauseRow(row); break;
        default: return;
    }
    list->update();
}

// --- commands ---

void CDownloadManWnd::ShowList(bool downloading) {
    // Changed first, because VisibleList and VisibleAllChecked below follow this flag.
    downloadingShown_ = downloading;
    downloadingList->setVisible(downloading);
    downloadedList->setVisible(!downloading);
    VisibleList()->SetFocus();
    uitoolkit::SetItemState(VisibleAllChecked() ? uitoolkit::kSelected : uitoolkit::kNormal, selectAll_);
    EnableRemove();
    Invalidate();
}

void CDownloadManWnd::EnableRemove() {
    uitoolkit::SetItemState(VisibleList()->CountChecked() != 0 ? uitoolkit::kNormal : uitoolkit::kDisabled, remove_);
    Invalidate();
}

void CDownloadManWnd::SelectAllRows() {
    // The box has already been toggled when this runs, so its state is the one the rows should
    // take.
    const bool checked = SelectAllChecked();
    uitoolkit::CheckEveryRow(*VisibleList(), checked);
    VisibleAllChecked() = checked;
    EnableRemove();
}

void CDownloadManWnd::AfterCheckChange(CTreeListCtrl* list, bool checked_row, bool selection) {
    // Each list remembers its own select-all state. Unchecking one row settles it as false at
    // once; in other cases the list is asked whether every row is checked.
    bool& remembered = list == downloadingList ? downloadingAllChecked : downloadedAllChecked;
    if (!selection && !checked_row) {
        remembered = false;
    } else {
        remembered = list->AllChecked();
    }
    if (list == VisibleList()) {
        uitoolkit::SetItemState(remembered ? uitoolkit::kSelected : uitoolkit::kNormal, selectAll_);
        EnableRemove();
    }
}

void CDownloadManWnd::RemoveCommand() {
    // Taken before the question, because messages are handled while it is open and the visible
    // list may change. In that case nothing is removed.
    const bool downloading = downloadingShown_;
    uitoolkit::CMessageWindow question(LoadString(downloading ? kRemoveTasksTitle : kRemoveFilesTitle), main_window_,
                                       LoadString(downloading ? kRemoveTasksQuestion : kRemoveFilesQuestion), true);
    if (question.DoModal() != uitoolkit::IDOK || downloading != downloadingShown_) return;
    CTreeListCtrl* list = VisibleList();
    // Collected first, since DeleteRow shifts the indices. Checked rows whose install is queued
    // are left out, so their file is not deleted before it is installed.
    std::vector<CTreeListItem*> chosen;
    for (int index = 0; index < list->GetCount(); ++index) {
        CTreeListItem* row = list->GetItem(index);
        if (row->Checked() && !IsQueuedForInstall(TicketOf(row))) chosen.push_back(row);
    }
    for (CTreeListItem* row : chosen) {
        if (downloading) {
            taskMan->RemoveTask(row->id);
        } else if (!row->dataText.empty()) {
            std::error_code error;
            // The error_code overload does not throw when the file is already gone or cannot be
            // deleted; the row goes in either case.
            std::filesystem::remove(row->dataText, error);
        }
        DeleteRow(row);
    }
    VisibleAllChecked() = false;
    uitoolkit::SetItemState(uitoolkit::kNormal, selectAll_);
    uitoolkit::SetItemState(uitoolkit::kDisabled, remove_);
    list->update();
    Invalidate();
}

gui::LRESULT CDownloadManWnd::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    switch (message) {
        case download::WM_DLTASK_NOTIFY:
            // The task's id sits in bits 16 to 31 and the code in the low 16: 0x00050003 is id 5,
            // code 3.
            OnTaskNotice(static_cast<std::uint16_t>(wparam >> 16), static_cast<int>(wparam & 0xffff), static_cast<std::int64_t>(lparam));
            return 0;
        case uitoolkit::WM_TREELIST_BUTTON: OnRowButton(static_cast<int>(wparam), reinterpret_cast<CTreeListItem*>(lparam)); return 0;
        case platform::WM_NOTIFY: {
            const auto* record = reinterpret_cast<const uitoolkit::NMTREELIST*>(lparam);
            // Notices with another id count as coming from the downloading list.
            CTreeListCtrl* list = wparam == kDownloadedListId ? downloadedList : downloadingList;
            if (record->hdr.code == uitoolkit::TLN_CHECKCHANGED)
                AfterCheckChange(list, record->item && record->item->Checked(), false);
            else if (record->hdr.code == uitoolkit::TLN_SELCHANGED)
                AfterCheckChange(list, true, true);
            return 0;
        }
        case pagebase::kMsgDownloadFolderChanged: RestartFolderScan(); return 0;
        case platform::WM_SETFOCUS:
            // Brings the shared box back in line with the visible list; the break lets the base
            // class handle the focus message too.
            uitoolkit::SetItemState(VisibleAllChecked() ? uitoolkit::kSelected : uitoolkit::kNormal, selectAll_);
            break;
        case platform::WM_COMMAND:
            switch (static_cast<int>(wparam)) {
                case kCmdSelectAllText:
                    // A press on the words does not toggle the box, so it is done here before
                    // falling through to the same command as the box.
                    uitoolkit::SetItemState(SelectAllChecked() ? uitoolkit::kNormal : uitoolkit::kSelected, selectAll_);
                    [[fallthrough]];
                case kCmdSelectAll: SelectAllRows(); return 0;
                case kCmdResume:
                    if (!downloadingShown_) return 0;
                    // Rows whose task is finished or gone are skipped, so a mixed selection is
                    // fine.
                    for (int index = 0; index < downloadingList->GetCount(); ++index)
                        if (CTreeListItem* row = downloadingList->GetItem(index); row->Checked() && RowHasLiveTask(row))
                            taskMan->ResumeTask(row->id);
                    return 0;
                case kCmdPause:
                    if (!downloadingShown_) return 0;
                    for (int index = 0; index < downloadingList->GetCount(); ++index)
                        if (downloadingList->GetItem(index)->Checked()) PauseRow(downloadingList->GetItem(index));
                    downloadingList->update();
                    return 0;
                case kCmdRemove: RemoveCommand(); return 0;
                case kCmdOpenFolder:
                    if (!gui::OpenWithDesktop(downloadDir))
                        uitoolkit::CMessageWindow(LoadString(kTitle), main_window_, LoadString(kNoFileManager, downloadDir), false).DoModal();
                    return 0;
                case kCmdDownloadingTab: ShowList(true); return 0;
                case kCmdDownloadedTab: ShowList(false); return 0;
                default: break;
            }
            break;
        default: break;
    }
    return CNaviDialog::WindowProc(message, wparam, lparam);
}

CDownloadManWnd::~CDownloadManWnd() {
    // A thread may wait for this window to take what it sends (1227, 1230): keep handling.
    delivery_.Stop(pagebase::HandlePendingMessages);
    pagebase::StopPageWorkers({&loaderThread}, {.end_children_after_ms = kStopWaitMs, .handle_messages = true});
    // Last: it closes the database the threads above record in.
    taskMan->Shutdown();
}

bool CDownloadManWnd::HasPendingWork() const { return taskMan->ActiveTaskCount() != 0 || delivery_.InstallsPending(); }

void CDownloadManWnd::RestartFolderScan() {
    // Read first so the scan gets the new folder. Reports of the former scan may still be queued;
    // their generation no longer matches and they are dropped.
    ReadDownloadFolder();
    delivery_.ScanFolder(downloadDir, pagebase::HandlePendingMessages);
}

// --- what the delivery reports ---

void CDownloadManWnd::ScanFound(std::uint64_t generation, PackageRow package) {
    // The generation is compared when the posted call runs on the page, not when it is posted,
    // because a new scan may start in between. The package is moved in, as the call outlives this
    // function.
    Post([generation, package = std::move(package)](CDownloadManWnd& page) {
        if (page.delivery_.ScanGeneration() == generation) page.ShowPackage(package, false);
    });
}

void CDownloadManWnd::ScanEnded(std::uint64_t generation, std::set<std::string> shown) {
    // Rows for files this scan did not meet are removed, which also clears those of a former
    // folder.
    Post([generation, shown = std::move(shown)](CDownloadManWnd& page) {
        if (page.delivery_.ScanGeneration() == generation) page.KeepDownloaded(shown);
    });
}

void CDownloadManWnd::Prepared(RowTicket ticket, PackageRow package, bool over_plain_http) {
    Post([ticket, package = std::move(package), over_plain_http](CDownloadManWnd& page) {
        page.ShowPackage(package, true);
        CTreeListItem* downloading = page.RowOf(ticket);
        if (downloading) {
            // From here the row knows its file, which the retry button needs later, and a new task
            // of the same name cannot take the row over.
            downloading->dataText = package.path;
            downloading->buttonShown = false;
        }
        if (over_plain_http) {
            // DoModal handles messages while the question is open, so the page can be destroyed
            // before it returns; QPointer then turns null and page must not be used.
            const QPointer<CDownloadManWnd> alive(&page);
            const bool confirmed = page.ConfirmPlainHttpPackage(package);
            if (!alive) return;  // closed while the question was up
            if (!confirmed) {
                page.ShowInstallEnd(ticket, LoadString(kNotInstalledRow), uitoolkit::kRowStateColour, LoadString(kInstallButton));
                return;
            }
        }
        // Looked up again by ticket, since the row found above may have been deleted while the
        // question was open.
        if (CTreeListItem* row = page.RowOf(ticket)) page.SetState(row, LoadString(kQueuedInstall), uitoolkit::kRowStateColour);
        page.QueueInstall(ticket, package.path);
    });
}

std::string CDownloadManWnd::PlainHttpQuestion(const PackageRow& package) {
    const std::string details = std::string(LoadString(kLabelLine)) + package.label + "\n" + LoadString(kPackageLine) + package.packageName +
                                "\n" + LoadString(kVersionLine) + package.versionName;
    return LoadString(kPlainHttpQuestion, details);
}

bool CDownloadManWnd::ConfirmPlainHttpPackage(const PackageRow& package) {
    uitoolkit::CMessageWindow question(LoadString(kTitle), this, PlainHttpQuestion(package), true);
    return question.DoModal() == uitoolkit::IDOK;
}

void CDownloadManWnd::PackageRefused(RowTicket ticket, const std::string& package) {
    Post([ticket, package](CDownloadManWnd& page) {
        if (CTreeListItem* row = page.RowOf(ticket)) {
            // With no path the row has nothing to install, so it gets no button and is free for
            // DLN_ADDED to reuse.
            row->dataText.clear();
            row->buttonShown = false;
            page.SetState(row, LoadString(kNotThePromisedPackage, package), uitoolkit::kRowFailureColour);
            row->owner->update();
        }
    });
}

void CDownloadManWnd::NoTabletForInstall(RowTicket ticket) {
    Post([ticket](CDownloadManWnd& page) {
        // The file is kept, so the retry button can queue it again once a tablet is connected.
        page.ShowInstallEnd(ticket, LoadString(kNoTabletRow), uitoolkit::kRowFailureColour, LoadString(kRetryButton));
    });
}

void CDownloadManWnd::InstallStarted(RowTicket ticket) {
    Post([ticket](CDownloadManWnd& page) {
        if (CTreeListItem* row = page.RowOf(ticket)) {
            row->buttonShown = false;
            page.SetState(row, LoadString(kInstallingRow), uitoolkit::kRowStateColour);
        }
    });
}

void CDownloadManWnd::InstallEnded(RowTicket ticket, const std::string& path, const devicelink::InstallResult& result) {
    const bool installed = result.verdict == devicelink::InstallVerdict::Installed;
    const bool answered = result.verdict != devicelink::InstallVerdict::NoAnswer;
    const int adb_failure = devicelink::AdbFailureString(result.verdict);
    // Posted rather than sent, so the reporting thread does not wait for the main window.
    if (!answered) gui::PostMessage(main_window_, pagebase::kMsgStatusText, kNoAnswerStatus, 0);
    if (adb_failure) gui::PostMessage(main_window_, pagebase::kMsgStatusText, adb_failure, 0);
    // A refusal says why (the row's tip holds what its cell cannot show).
    const std::string why = devicelink::InstallFailureText(result);
    // A known reason gives the failure text, a colon and that reason. Without one, a tablet that
    // answered gives kInstallFailedRow and one that did not gives kNoAnswerRow.
    const std::string failed = why.empty() ? LoadString(answered ? kInstallFailedRow : kNoAnswerRow) : std::string(LoadString(kInstallFailedRow)) + "：" + why;
    Post([ticket, installed, failed, path](CDownloadManWnd& page) {
        CTreeListItem* row = page.RowOf(ticket);
        if (!installed) {
            page.ShowInstallEnd(ticket, failed, uitoolkit::kRowFailureColour, LoadString(kRetryButton));
            return;
        }
        // The download's row goes; the file's row among the downloaded ones says it is installed.
        if (row && row->owner == page.downloadingList) page.DeleteRow(row);
        // Remembered by path, so a later scan's ShowPackage still shows the file as installed and
        // offers to install it again.
        page.installedPaths_.insert(path);
        if (CTreeListItem* downloaded = page.DownloadedRowOf(path))
            page.ShowInstallEnd(page.TicketOf(downloaded), LoadString(kInstalledRow), uitoolkit::kRowStateColour, LoadString(kReinstallButton));
    });
    // Sent, not posted: path is passed by address and must stay valid until the main window has
    // handled the message.
    if (installed) gui::SendMessage(main_window_, pagebase::kMsgApkInstalled, 0, reinterpret_cast<gui::LPARAM>(&path));
}

void CDownloadManWnd::InstallsDone() { gui::SendMessage(main_window_, pagebase::kMsgInstalledListReady, 1, 0); }

// Works for a row in either list, through row->owner. The button carries kButtonReinstall whatever
// its words say, and OnRowButton then queues the path in dataText.
void CDownloadManWnd::ShowInstallEnd(RowTicket ticket, const std::string& text, gui::COLORREF colour, const std::string& button) {
    CTreeListItem* row = RowOf(ticket);
    if (!row) return;
    SetState(row, text, colour);
    row->owner->SetItemButton(row, button, kButtonReinstall);
    row->buttonShown = true;
    row->owner->update();
}

}  // namespace store
