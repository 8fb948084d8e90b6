#include "apps/AppsPage.h"

#include "apkinspect/DumpApk.h"
#include "apps/ApkInstallWnd.h"
#include "apps/OperationSummary.h"
#include "apps/UtilitiesWnd.h"
#include "common/ProcessHelpers.h"
#include "common/StringTable.h"
#include "devicelink/AdbPresence.h"
#include "pagebase/AppMessages.h"
#include "pagebase/PageWorkers.h"
#include "platform/gui/Desktop.h"
#include "uitoolkit/DaviraItems.h"
#include "uitoolkit/ListPageFrame.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"

namespace apps {
namespace {

using uitoolkit::CTreeListCtrl;
using uitoolkit::CTreeListItem;

enum SkinPicture { kTitlePicture = 145, kInstallPicture = 146, kBoxPicture = 106, kMarkPicture = 107, kRefreshPicture = 147, kUninstallPicture = 110 };

constexpr int kSideBarWidth = uitoolkit::kListPageSideBarWidth;
constexpr gui::COLORREF kDark = gui::RGB(85, 85, 85), kGrey = gui::RGB(136, 136, 136), kOrange = gui::RGB(255, 102, 0);
constexpr gui::COLORREF kInstallTextColour = gui::RGB(87, 130, 56);
constexpr gui::COLORREF kSelectedTab = gui::RGB(234, 234, 234);

using common::LoadString;

enum Text {
    kPageTitle = 106, kSelectAllWord = 154, kNameWord = 158, kSizeWord = 159, kVersionWord = 199, kInstallTitle = 301,
    kNoDevice = 331, kUninstallTitle = 352, kUninstallQuestion = 353, kApkFilter = 457, kQueuedText = 354, kUpgradingText = 355,
    kRefreshWord = 356, kNoAnswer = 351, kUninstallWord = 357, kUserTab = 358, kSystemTab = 359,
};

CTreeListCtrl* MakeList(QWidget* parent, std::uintptr_t id) {
    // The version column also shows a row's status ("卸载失败，请稍后重试..."): wide enough for it.
    return uitoolkit::MakePageList(parent, id, {{LoadString(kNameWord), 262, 262}, {LoadString(kSizeWord), 129, 0}, {LoadString(kVersionWord), 180, 0}, {"", 254, 0}}, false);
}

}  // namespace

pagebase::CNaviDialog* MakeAppPages(int index, gui::Window* main_window) {
    if (index == pagebase::kAppsPageIndex) return new CAppsManageWnd(main_window);
    if (index == pagebase::kToolsPageIndex) return new CUtilitiesWnd(main_window);
    return nullptr;
}

CAppsManageWnd::CAppsManageWnd(gui::Window* main_window, Timing timing)
    : CAppInventoryPage(main_window), timing_(timing), self_(this), main_(main_window) {}

CAppsManageWnd::~CAppsManageWnd() {
    adb_.Cancel();
    work_.Stop();
    pagebase::StopPageWorkers({&installer_, &dropper_}, {.end_children_after_ms = timing_.stop_wait_ms});
}

void CAppsManageWnd::PostToMain(std::uint32_t message, std::string package) {
    gui::PostCall(main_, [message, package = std::move(package)](gui::Window& window) {
        window.WindowProc(message, 0, message == pagebase::kMsgAppUninstalled ? reinterpret_cast<gui::LPARAM>(&package) : 0);
    });
}

void CAppsManageWnd::RequestListReload(int kind) { work_.RequestListReload(kind); }

void CAppsManageWnd::RequestAppSimpleList() { work_.RequestAppSimpleList(); }

std::string CAppsManageWnd::AppsSimpleList() const { return work_.AppsSimpleList(); }

void CAppsManageWnd::DropPendingInstall() {
    {
        std::lock_guard guard(installLock_);
        if (pendingApkPath.empty()) return;
        pendingApkPath.clear();
    }
    pagebase::StopPageWorkers({&dropper_}, {.end_children_after_ms = timing_.stop_wait_ms});
    // Ending adb ends the install (it then reports its failure); the restart is slow.
    dropper_ = platform::WorkerThread::Start([] {
        common::KillAdbProcesses();
        devicelink::CAdbClient().RestartServer();
        return 0u;
    });
}

bool CAppsManageWnd::HasPendingWork() const {
    if (QueuedUninstalls() > 0) return true;
    std::lock_guard guard(installLock_);
    return !pendingApkPath.empty();
}

// --- what the work reports ---

void CAppsManageWnd::RowsLoaded(int kind, std::vector<AppRow> rows) {
    Post([kind, rows = std::move(rows)](CAppsManageWnd& page) { page.ShowRows(kind, rows); });
}

void CAppsManageWnd::LooksRead(int kind, const std::string& package, const std::string& label, QImage icon) {
    Post([kind, package, label, icon = std::move(icon)](CAppsManageWnd& page) { page.SetRowLooks(kind, package, label, icon); });
}

void CAppsManageWnd::UninstallStatus(const std::string& package, int text, bool failure) {
    Post([package, text = std::string(LoadString(text)), failure](CAppsManageWnd& page) {
        page.SetRowStatus(package, text, failure ? kOrange : kGrey);
    });
}

void CAppsManageWnd::Uninstalled(const std::string& package) {
    PostToMain(pagebase::kMsgAppUninstalled, package);
    Post([package](CAppsManageWnd& page) { page.RemoveRow(package); });
}

void CAppsManageWnd::UninstallsDone() { PostToMain(pagebase::kMsgUninstallsDone, {}); }

void CAppsManageWnd::SimpleListReady() { PostToMain(pagebase::kMsgAppSimpleList, {}); }

void CAppsManageWnd::OnInitDialog() {
    CAppInventoryPage::OnInitDialog();
    uitoolkit::LoadPngResource(titleIcon_, kTitlePicture, true);
    uitoolkit::LoadPngResource(checkMark_, kMarkPicture, true);

    using uitoolkit::PlaceHeaderImage;
    using uitoolkit::PlaceHeaderText;
    PlaceHeaderImage(install_, kInstallPicture, 182, kCmdInstall, this);
    install_.text = LoadString(kInstallTitle);
    install_.textColour = kInstallTextColour;
    // The picture has no glyph on its left: the words take the middle.
    install_.format = gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_END_ELLIPSIS;
    PlaceHeaderImage(selectAll_, kBoxPicture, install_.rect.right + 20, kCmdSelectAll, this);
    PlaceHeaderText(selectAllText_, LoadString(kSelectAllWord), selectAll_.rect, 5, 1, kCmdSelectAllText, this);
    PlaceHeaderImage(refresh_, kRefreshPicture, selectAllText_.rect.right + 20, kCmdRefresh, this);
    // Each icon and the word beside it are one button.
    PlaceHeaderText(refreshText_, LoadString(kRefreshWord), refresh_.rect, 5, 0, kCmdRefresh, this);
    PlaceHeaderImage(uninstall_, kUninstallPicture, refreshText_.rect.right + 20, kCmdUninstall, this);
    PlaceHeaderText(uninstallText_, LoadString(kUninstallWord), uninstall_.rect, 5, 0, kCmdUninstall, this);
    imageItems = {&install_, &refresh_, &uninstall_};
    groupItems = {&selectAll_};  // a press toggles it, then 1004 comes
    EnableUninstall(false);

    for (auto [tab, words, top, command] : {std::tuple{&userTab_, LoadString(kUserTab), 30, int(kCmdUserTab)},
                                            std::tuple{&systemTab_, LoadString(kSystemTab), 65, int(kCmdSystemTab)}}) {
        tab->text = words;
        tab->textColour = kDark;
        tab->owner = this;
        tab->commandId = command;
        tab->rect = {0, top, kSideBarWidth, top + 35};
        tab->format = gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE;
    }
    textItems = {&userTab_, &systemTab_, &selectAllText_, &refreshText_, &uninstallText_};

    userList_ = MakeList(this, kUserListId);
    systemList_ = MakeList(this, kSystemListId);
    ShowList(true);
}

// --- commands ---

void CAppsManageWnd::ShowList(bool user) {
    // Each list remembers its own select-all state, which is put back into the shared header box
    // on a switch. Uninstalling is offered for the user list alone, so its button is hidden with
    // the system list.
    userShown_ = user;
    userList_->setVisible(user);
    systemList_->setVisible(!user);
    (user ? userList_ : systemList_)->SetFocus();
    uninstall_.visible = uninstallText_.visible = user;
    SetSelectAll(user ? userAllChosen_ : systemAllChosen_);
    if (user) EnableUninstall(userList_->CountChecked() > 0);
    Invalidate();
}

void CAppsManageWnd::SetSelectAll(bool checked) { uitoolkit::SetItemState(checked ? uitoolkit::kSelected : uitoolkit::kNormal, selectAll_); }

void CAppsManageWnd::EnableUninstall(bool enabled) {
    uitoolkit::SetItemState(enabled ? uitoolkit::kNormal : uitoolkit::kDisabled, uninstall_);
    uitoolkit::SetItemState(enabled ? uitoolkit::kNormal : uitoolkit::kDisabled, uninstallText_);
    Invalidate();
}

// Expects the header box to hold the new state already: the rows are set to match it, not toggled.
// The uninstall button then follows the number of checked user rows.
void CAppsManageWnd::SelectAllRows() {
    CTreeListCtrl* list = userShown_ ? userList_ : systemList_;
    const bool checked = SelectAllChecked();
    uitoolkit::CheckEveryRow(*list, checked);
    (userShown_ ? userAllChosen_ : systemAllChosen_) = checked;
    if (userShown_ && uninstall_.visible) EnableUninstall(userList_->CountChecked() > 0);
}

// Derives the list's select-all flag and the uninstall button from the rows as they are now. It
// therefore has to run after anything that changes checks or the set of rows, as ShowRows and
// RemoveRow do.
void CAppsManageWnd::AfterCheckChange(CTreeListCtrl* list) {
    const bool all = list->AllChecked();
    (list == userList_ ? userAllChosen_ : systemAllChosen_) = all;
    SetSelectAll(all);
    if (uninstall_.visible && userList_->isVisible()) EnableUninstall(userList_->CountChecked() >= 1);
}

void CAppsManageWnd::InstallCommand() {
    if (installing_) return;
    if (devicelink::CountAdbInterfaces() != 1) {
        uitoolkit::CMessageWindow message(LoadString(kInstallTitle), main_, LoadString(kNoDevice), false);
        message.DoModal();
        return;
    }
    const std::string path = gui::ChooseFile(this, LoadString(kInstallTitle), LoadString(kApkFilter));
    if (path.empty()) return;
    {
        std::lock_guard guard(installLock_);
        pendingApkPath = path;
    }
    installing_ = true;
    const int install = ++installCount_;
    pagebase::StopPageWorkers({&installer_}, {.end_children_after_ms = timing_.stop_wait_ms});  // the previous install's thread has ended or is ending
    installer_ = platform::WorkerThread::Start([this, path, install] {
        // The label is read here: aapt never runs on the window thread.
        apkinspect::CDumpApk dump;
        const std::string label = dump.ReadLabel(path);
        Post([label, install](CAppsManageWnd& page) { page.OpenInstallWindow(label, install); });
        auto result = adb_.InstallApk(path, devicelink::CAdbClient::kInstallTimeoutMs);
        Post([result = std::move(result), install](CAppsManageWnd& page) { page.InstallEnded(result, install); });
        std::lock_guard guard(installLock_);
        pendingApkPath.clear();
        return 0u;
    });
}

// Runs the window's modal loop inside a posted call. The window lives on this stack frame, so
// installWindow_ is valid just while DoModal runs, and the verdict has to arrive through that
// nested loop. Its buttons are disabled before the loop starts, which keeps it from being closed
// until ReportInstallEnd enables them.
void CAppsManageWnd::OpenInstallWindow(const std::string& label, int install) {
    if (install != installCount_) return;
    CApkInstallWnd window(main_, label);
    window.Initialise();
    window.EnableInstallButtons(false);
    installWindow_ = &window;
    window.DoModal();
    installWindow_ = nullptr;
    installing_ = false;
    // Reloads the list on show as if refresh had been pressed, so that a newly installed app
    // appears; this also clears that list's select-all state.
    WindowProc(platform::WM_COMMAND, kCmdRefresh, 0);
}

// The end reaches the window of this very install, on this thread; an old install's end
// never reaches a newer window.
void CAppsManageWnd::InstallEnded(const devicelink::InstallResult& result, int install) {
    if (install != installCount_) return;
    if (result.verdict == devicelink::InstallVerdict::NoAnswer) gui::PostMessage(main_, pagebase::kMsgStatusText, kNoAnswer, 0);
    if (const int adb_failure = devicelink::AdbFailureString(result.verdict)) gui::PostMessage(main_, pagebase::kMsgStatusText, adb_failure, 0);
    if (installWindow_) installWindow_->ReportInstallEnd(result);
}

void CAppsManageWnd::UninstallCommand() {
    // The checked apps (package, label): a name listed twice (a reply may do so) is one app.
    const auto checked = [this] {
        std::vector<std::pair<std::string, std::string>> apps;
        for (int row = 0; row < userList_->GetCount(); ++row) {
            const CTreeListItem* item = userList_->GetItem(row);
            if (!item->Checked() || std::any_of(apps.begin(), apps.end(), [&](const auto& app) { return app.first == item->dataText; }))
                continue;
            apps.emplace_back(item->dataText, item->texts.empty() || item->texts[0].empty() ? item->dataText : item->texts[0]);
        }
        return apps;
    };
    // The question names what goes: the first few apps, then how many in all.
    const auto asked = checked();
    std::vector<std::string> labels;
    for (const auto& app : asked) labels.push_back(app.second);
    const std::string named = NameFew(labels);
    uitoolkit::CMessageWindow question(LoadString(kUninstallTitle), main_, LoadString(kUninstallQuestion) + (named.empty() ? "" : "\n" + named), true);
    if (question.DoModal() != uitoolkit::IDOK || !userShown_) return;
    // What is checked when the user says yes goes (the rows may have changed meanwhile).
    std::vector<std::string> packages;
    for (const auto& app : checked()) packages.push_back(app.first);
    bool queued = false;
    for (const std::string& package : packages) queued = QueueUninstall(package) || queued;
    if (!queued) return;
    work_.StartUninstalls();
    userAllChosen_ = false;
    EnableUninstall(false);
}

bool CAppsManageWnd::QueueUninstall(const std::string& package) {
    if (!work_.QueueUninstall(package)) return false;
    SetRowStatus(package, LoadString(kQueuedText), kGrey);
    return true;
}

void CAppsManageWnd::OnRowButton(int code, CTreeListItem* row) {
    if (!row) return;
    if (code == kButtonUninstall) {
        for (CTreeListItem* same : RowsOf(userList_, row->dataText)) same->buttonShown = false;
        if (!QueueUninstall(row->dataText)) return;
        work_.StartUninstalls();
        return;
    }
    if (code != kButtonUpgrade) return;
    std::optional<std::string> app_id;
    for (const auto& record : work_.Records())
        if (record.packageName == row->dataText) app_id = record.storeAppId;
    if (!app_id) return;
    // Each row's lookup runs on its own worker; the window thread never waits for the store.
    const std::string package = row->dataText;
    if (!lookups_.Start(package, *app_id, [this, package](int result, const storeclient::StoreAppInfo& info) { UpgradeLooked(package, result, info); }))
        return;  // this row's lookup runs already
    row->textColors[0] = kGrey;
    ListOf(kUser)->SetItemText(2, row, LoadString(kUpgradingText));
}

// Only a lookup that worked starts a download; otherwise the row shows its version again.
void CAppsManageWnd::UpgradeLooked(const std::string& package, int result, const storeclient::StoreAppInfo& info) {
    if (result == 0) {
        storeclient::StoreAppInfo copy = info;
        gui::SendMessage(main_, pagebase::kMsgStoreDownload, 0, reinterpret_cast<gui::LPARAM>(&copy));
        return;
    }
    const auto records = work_.Records();
    for (CTreeListItem* row : RowsOf(userList_, package)) {
        row->textColors[0] = uitoolkit::kTreeListTextColour;
        for (const auto& record : records)
            if (record.packageName == package) userList_->SetItemText(2, row, record.versionName);
    }
}

// --- rows from the workers ---

std::vector<CTreeListItem*> CAppsManageWnd::RowsOf(CTreeListCtrl* list, const std::string& package) const {
    std::vector<CTreeListItem*> rows;
    for (int row = 0; row < list->GetCount(); ++row)
        if (list->GetItem(row)->dataText == package) rows.push_back(list->GetItem(row));
    return rows;
}

CTreeListItem* CAppsManageWnd::FindRow(CTreeListCtrl* list, const std::string& package) const {
    const auto rows = RowsOf(list, package);
    return rows.empty() ? nullptr : rows.front();
}

// The list becomes `rows` while the user's place stays: a row still listed keeps its item (its
// check, focus and place; its texts are updated, its label and icon too unless the new row has
// only the package name for a label), rows gone are taken out, new ones go in after the row
// before them in the new order, and the row at the top stays at the top.
void CAppsManageWnd::ShowRows(int kind, const std::vector<AppRow>& rows) {
    CTreeListCtrl* list = ListOf(kind);
    list->SetRedraw(false);
    const CTreeListItem* top = list->GetItem(list->TopRow());
    const std::string top_package = top ? top->dataText : std::string();
    // Existing items by package, in list order (a package may have several rows).
    std::map<std::string, std::deque<CTreeListItem*>> existing;
    for (int row = 0; row < list->GetCount(); ++row) existing[list->GetItem(row)->dataText].push_back(list->GetItem(row));
    std::vector<CTreeListItem*> kept;
    CTreeListItem* previous = nullptr;
    for (const AppRow& row : rows) {
        CTreeListItem* item = nullptr;
        if (auto found = existing.find(row.packageName); found != existing.end() && !found->second.empty()) {
            item = found->second.front();
            found->second.pop_front();
            if (row.label != row.packageName || item->texts.empty() || item->texts[0].empty()) {
                list->SetItemText(0, item, row.label);
                if (!row.icon.isNull()) list->SetItemImage(item, row.icon);
            }
        } else {
            item = list->InsertItem(row.label, uitoolkit::TLI_ROOT, previous ? previous : uitoolkit::TLI_FIRST);
            item->dataText = row.packageName;
            if (!row.icon.isNull()) list->SetItemImage(item, row.icon);
        }
        list->SetItemText(1, item, row.sizeText);
        list->SetItemText(2, item, row.versionName);
        item->textColors[2] = uitoolkit::kTreeListTextColour;
        // A row still waiting for its uninstall shows so after a reload.
        if (kind == kUser && work_.UninstallQueued(row.packageName)) {
            item->textColors[2] = kGrey;
            list->SetItemText(2, item, LoadString(kQueuedText));
        }
        previous = item;
    }
    for (auto& [package, items] : existing)
        for (CTreeListItem* gone : items) list->DeleteItem(gone);
    for (int row = 0; row < list->GetCount(); ++row)
        if (list->GetItem(row)->dataText == top_package) {
            list->ShowAtTop(list->GetItem(row));
            break;
        }
    list->SetRedraw(true);
    AfterCheckChange(list);
}

void CAppsManageWnd::SetRowLooks(int kind, const std::string& package, const std::string& label, const QImage& icon) {
    CTreeListCtrl* list = ListOf(kind);
    for (CTreeListItem* item : RowsOf(list, package)) {
        if (!label.empty()) list->SetItemText(0, item, label);  // an app without a label keeps its name
        if (!icon.isNull()) list->SetItemImage(item, icon);
    }
}

// Every row of the package (none when the list was reloaded without it meanwhile).
void CAppsManageWnd::SetRowStatus(const std::string& package, const std::string& text, gui::COLORREF colour) {
    for (CTreeListItem* row : RowsOf(userList_, package)) {
        row->textColors[2] = colour;
        userList_->SetItemText(2, row, text);
    }
}

void CAppsManageWnd::RemoveRow(const std::string& package) {
    for (CTreeListItem* row : RowsOf(userList_, package)) userList_->DeleteItem(row);
    AfterCheckChange(userList_);
}

// --- window ---

gui::LRESULT CAppsManageWnd::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    switch (message) {
        case platform::WM_COMMAND:
            switch (static_cast<int>(wparam)) {
                case kCmdUserTab: ShowList(true); return 0;
                case kCmdSystemTab: ShowList(false); return 0;
                case kCmdInstall: InstallCommand(); return 0;
                // The word beside the box does not toggle it by itself, so the state is flipped
                // here before falling through. A press on the box arrives with the state already
                // changed.
                case kCmdSelectAllText: SetSelectAll(!SelectAllChecked()); [[fallthrough]];
                case kCmdSelectAll: SelectAllRows(); return 0;
                case kCmdRefresh:
                    // A refresh starts with nothing marked as all chosen, in the header box and in
                    // the flag of the list on show. The other list keeps its flag.
                    SetSelectAll(false);
                    (userShown_ ? userAllChosen_ : systemAllChosen_) = false;
                    RequestListReload(userShown_ ? kUser : kSystem);
                    return 0;
                case kCmdUninstall: UninstallCommand(); return 0;
                default: break;
            }
            break;
        case platform::WM_NOTIFY: {
            const auto* record = reinterpret_cast<const uitoolkit::NMTREELIST*>(lparam);
            // Both check and selection changes lead to a recount. A sender other than the system
            // list is taken to be the user list.
            if (record->hdr.code == uitoolkit::TLN_CHECKCHANGED || record->hdr.code == uitoolkit::TLN_SELCHANGED)
                AfterCheckChange(wparam == kSystemListId ? systemList_ : userList_);
            return 0;
        }
        case uitoolkit::WM_TREELIST_BUTTON: OnRowButton(static_cast<int>(wparam), reinterpret_cast<CTreeListItem*>(lparam)); return 0;
        default: break;
    }
    return CAppInventoryPage::WindowProc(message, wparam, lparam);
}

void CAppsManageWnd::OnDraw(gui::Canvas& canvas) {
    uitoolkit::DrawListPageFrame(canvas, width(), height());
    for (auto* item : {&install_, &selectAll_, &refresh_, &uninstall_}) uitoolkit::DrawImageItem(canvas, *item);
    for (auto* text : {&selectAllText_, &refreshText_}) uitoolkit::DrawTextItem(canvas, *text);
    // The word is drawn apart from the other texts because its disabled state is embossed. That
    // branch draws straight on the canvas, so the font has to be set first.
    if (uninstallText_.visible) {
        canvas.SetFont(uitoolkit::SharedTextFont());
        if (uninstallText_.state == uitoolkit::kDisabled)
            canvas.DrawEmbossedText(uninstallText_.text, uninstallText_.rect, uninstallText_.format);
        else
            uitoolkit::DrawTextItem(canvas, uninstallText_);
    }
    uitoolkit::DrawListPageTitle(canvas, titleIcon_, LoadString(kPageTitle));
    if (SelectAllChecked()) uitoolkit::DrawCheckMark(canvas, selectAll_.rect, checkMark_);
    // The background of the current tab is filled before the tab words are drawn, or it would
    // cover them.
    canvas.FillRect(userShown_ ? userTab_.rect : systemTab_.rect, kSelectedTab);
    uitoolkit::DrawTextItem(canvas, userTab_);
    uitoolkit::DrawTextItem(canvas, systemTab_);
}

}  // namespace apps
