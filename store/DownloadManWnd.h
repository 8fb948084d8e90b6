#pragma once

#include <QImage>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "pagebase/NaviDialog.h"
#include "platform/Waitable.h"
#include "platform/WorkerThread.h"
#include "store/DownloadNoticeWindow.h"
#include "store/DownloadTaskMan.h"
#include "store/PackageDelivery.h"
#include "uitoolkit/TreeListCtrl.h"

namespace store {

// The downloads page: the store downloads with their progress, pause, resume and remove,
// and the package files of the download folder, each installable on the tablet. Three
// threads list the folder, prepare finished downloads (inspect, rename after the package)
// and install them one at a time; every row change they make reaches the page on its thread.
class CDownloadManWnd : public pagebase::CNaviDialog, private PackageDeliveryView {
public:
    // What the user is asked of a package fetched over plain HTTP before it is installed.
    static std::string PlainHttpQuestion(const PackageRow& package);
    enum Command {
        kCmdSelectAll = 1001,
        kCmdResume = 1002,
        kCmdPause = 1003,
        kCmdRemove = 1004,
        kCmdOpenFolder = 1005,
        kCmdDownloadingTab = 1006,
        kCmdDownloadedTab = 1007,
        kCmdSelectAllText = 1008,
    };
    enum RowButton : std::uint16_t { kButtonResume = 1, kButtonReinstall = 3, kButtonInstall = 4, kButtonPause = 5 };
    static constexpr std::uintptr_t kDownloadingListId = 2001, kDownloadedListId = 2002;
    static constexpr int kStopWaitMs = 2000;

    // `db_path` empty: DataDir + "dlinfo.db".
    explicit CDownloadManWnd(gui::Window* main_window, const std::string& db_path = {});
    ~CDownloadManWnd() override;

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;
    bool HasPendingWork() const override;
    void ReadDownloadFolder();
    void RestartFolderScan();

    void QueuePreparation(RowTicket row, const std::string& path, const std::string& url, const std::string& promised_package = {}) {
        delivery_.QueuePreparation(row, path, url, promised_package);
    }
    void QueueInstall(RowTicket row, const std::string& path) { delivery_.QueueInstall(row, path); }
    bool IsQueuedForInstall(RowTicket row) const { return delivery_.IsQueuedForInstall(row); }

    // Whole percent of `total`, 0 while the total is unknown, never above 100.
    static int ProgressPercent(std::int64_t have, std::int64_t total);

    CDownloadTaskMan& TaskMan() { return *taskMan; }
    const std::string& DownloadDir() const { return downloadDir; }
    uitoolkit::CTreeListCtrl* DownloadingList() const { return downloadingList; }
    uitoolkit::CTreeListCtrl* DownloadedList() const { return downloadedList; }
    bool SelectAllChecked() const { return selectAll_.state == uitoolkit::kSelected; }
    bool RemoveEnabled() const { return remove_.state != uitoolkit::kDisabled; }
    RowTicket TicketOf(uitoolkit::CTreeListItem* row);

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

private:
    // Window thread.
    void OnTaskNotice(std::uint16_t id, int code, std::int64_t value);
    void OnRowButton(int code, uitoolkit::CTreeListItem* row);
    void ShowList(bool downloading);
    void SelectAllRows();
    void AfterCheckChange(uitoolkit::CTreeListCtrl* list, bool checked_row, bool selection);
    void EnableRemove();
    void PauseRow(uitoolkit::CTreeListItem* row);
    void RemoveCommand();
    void SetState(uitoolkit::CTreeListItem* row, const std::string& text, gui::COLORREF colour);
    uitoolkit::CTreeListItem* RowOf(RowTicket ticket) const;
    uitoolkit::CTreeListCtrl* ListOfRow(const uitoolkit::CTreeListItem* row) const;
    void DeleteRow(uitoolkit::CTreeListItem* row);
    // Takes out the downloaded rows whose file is not among `paths` (the others keep their rows).
    void KeepDownloaded(const std::set<std::string>& paths);
    uitoolkit::CTreeListCtrl* VisibleList() const { return downloadingShown_ ? downloadingList : downloadedList; }
    // The row's task still runs, waits or is paused, unfinished (a finished row's id may even
    // be another task's by now).
    bool RowHasLiveTask(uitoolkit::CTreeListItem* row);
    bool& VisibleAllChecked() { return downloadingShown_ ? downloadingAllChecked : downloadedAllChecked; }
    // A downloaded package's row, found by its exact path or made at the end.
    void ShowPackage(const PackageRow& package, bool clear_select_all);
    uitoolkit::CTreeListItem* DownloadedRowOf(const std::string& path) const;
    template <typename F>
    void Post(F call) {
        gui::PostCall(self_, std::move(call));
    }

    // What the delivery reports, from its threads.
    void ScanFound(std::uint64_t generation, PackageRow package) override;
    void ScanEnded(std::uint64_t generation, std::set<std::string> shown) override;
    void Prepared(RowTicket row, PackageRow package, bool over_plain_http) override;
    void PackageRefused(RowTicket row, const std::string& package) override;
    // Whether the user takes a package fetched over plain HTTP for what it says it is.
    bool ConfirmPlainHttpPackage(const PackageRow& package);
    void NoTabletForInstall(RowTicket row) override;
    void InstallStarted(RowTicket row) override;
    void InstallEnded(RowTicket row, const std::string& path, const devicelink::InstallResult& result) override;
    void InstallsDone() override;
    void ShowInstallEnd(RowTicket ticket, const std::string& text, gui::COLORREF colour, const std::string& button);

    QPointer<CDownloadManWnd> self_;
    std::unique_ptr<CDownloadTaskMan> taskMan;
    CDownloadNoticeWindow notices_;
    std::string downloadDir;  // the window thread's; threads get a copy
    std::set<std::string> installedPaths_;  // downloaded files installed since the page was made

    uitoolkit::CTreeListCtrl* downloadedList = nullptr;
    uitoolkit::CTreeListCtrl* downloadingList = nullptr;
    bool downloadedAllChecked = false, downloadingAllChecked = false;
    bool downloadingShown_ = true;
    uitoolkit::CDaviraImageItem selectAll_, resume_, pause_, remove_;
    uitoolkit::CDaviraTextItem selectAllText_, openFolder_, downloadingTab_, downloadedTab_;
    QImage titleIcon_, checkMark_;
    int firstSeparator_ = 0, secondSeparator_ = 0;
    std::unordered_map<RowTicket, uitoolkit::CTreeListItem*> rowsByTicket_;
    std::unordered_map<const uitoolkit::CTreeListItem*, RowTicket> ticketsByRow_;
    RowTicket nextTicket_ = 1;

    std::unique_ptr<platform::WorkerThread> loaderThread;
    PackageDelivery delivery_{*this, *taskMan};
};

}  // namespace store
