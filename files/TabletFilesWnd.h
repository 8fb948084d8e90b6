#pragma once

#include <QImage>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/SyncSession.h"
#include "files/FolderRows.h"
#include "files/TabletFilesWork.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/TreeListCtrl.h"

class QLineEdit;

namespace files {

// Which of the tablet's storages a file window shows.
enum class TabletStorage { Shared, SdCard };

// The file manager of one of the tablet's storages: a path bar with the way up, the folder's
// entries (folders first, sorted by the caption clicked, filtered by the box), and the jobs:
// export to the PC, import from it (a dialog or a drop from the desktop), new folder, rename,
// delete, open with the PC's program. One transfer at a time, with one progress bar and a
// cancel; while it runs the folder stays as it is.
class CTabletFilesWnd : public uitoolkit::CPopupWindow, private TabletFilesView {
public:
    static constexpr int kWidth = 980;
    static constexpr int kHeight = 620;
    enum Command : int {
        kCmdUp = 1101,
        kCmdRefresh,
        kCmdNewFolder,
        kCmdRename,
        kCmdDelete,
        kCmdPull,
        kCmdPushFiles,
        kCmdPushFolder,
        kCmdCancel,
    };
    static constexpr std::uintptr_t kListId = 1201;

    CTabletFilesWnd(QWidget* owner, TabletAccess tablet, TabletStorage storage);
    ~CTabletFilesWnd() override;

    TabletStorage Storage() const { return storage_; }
    // The folder shown; empty until the card's folder is known.
    const std::string& Folder() const { return folder_; }
    void GoTo(const std::string& folder);
    // The entries in the order of the rows.
    std::vector<devicelink::RemoteEntry> ShownEntries() const;
    // The rows' entries that are ticked.
    std::vector<devicelink::RemoteEntry> TickedEntries() const;
    uitoolkit::CTreeListCtrl& List() { return *list_; }
    QLineEdit& FilterBox() { return *filter_; }
    // True while the folder is being read.
    bool Listing() const { return listing_ != 0; }
    bool Transferring() const { return transferring_; }
    bool Changing() const { return changing_; }
    const std::string& StatusText() const { return status_; }
    const TransferProgress& Progress() const { return progress_; }
    // The user pushes these PC paths into the folder shown (a drop, or the import dialogs).
    void PushPaths(const std::vector<std::string>& paths);
    // Ends the work and closes the window for good (it deletes itself).
    void CloseForGood();
    // Shows these entries as the folder's, and with a progress a transfer under way, without
    // asking the tablet anything more (pictures of the window).
    void Preview(const std::string& folder, std::vector<devicelink::RemoteEntry> entries, const std::optional<TransferProgress>& transfer);

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // TabletFilesView, from the work's thread.
    void ListingBatch(std::uint64_t listing, std::vector<devicelink::RemoteEntry>&& entries) override;
    // Takes the batches that arrived for the listing that runs.
    void TakeArrivedEntries();
    void ListingEnded(std::uint64_t listing, bool whole, const std::vector<std::string>& dropped) override;
    void TransferProgressed(const TransferProgress& progress) override;
    Conflict AskConflict(const std::string& target) override;
    void TransferEnded(TransferKind kind, const TransferReport& report) override;
    void ChangeEnded(const ShellOutcome& outcome) override;
    void CardFound(const std::optional<std::string>& folder) override;

    void OnCommand(int command);
    void OnKey(gui::WPARAM key);
    void OpenEntry(const devicelink::RemoteEntry& entry);
    void Pull();
    void AskNewFolder();
    void AskRename();
    void AskDelete();
    // Why a name cannot be given to an entry of this folder (a string number; 0: it can).
    int NameRefusal(const std::string& name, const std::string& own_name) const;
    // The rows of the entries held now, in order and filtered; ticks kept by name.
    void ShowRows();
    void AppendRows(std::size_t from);
    void AddRow(const devicelink::RemoteEntry& entry, uitoolkit::CTreeListItem*& after);
    const devicelink::RemoteEntry* EntryOf(const uitoolkit::CTreeListItem* item) const;
    void SortBy(int column);
    void UpdateButtons();
    void SetStatus(std::string text);
    void ShowProgress(const TransferProgress& progress);
    std::string EndText(TransferKind kind, const TransferReport& report) const;
    std::string PullFolder() const;

    TabletAccess tablet_;
    TabletStorage storage_;
    std::unique_ptr<TabletFilesWork> work_;
    std::string folder_;
    std::vector<devicelink::RemoteEntry> entries_;  // of folder_, as listed
    std::vector<std::size_t> shown_;                // positions in entries_, in row order
    RowOrder order_;
    int sorted_column_ = -1;
    std::uint64_t listing_ = 0;  // the listing that runs, 0 for none
    // Batches from the work's thread, until the window's thread takes them.
    std::mutex arrived_lock_;
    std::uint64_t arrived_listing_ = 0;                 // guarded by arrived_lock_
    std::vector<devicelink::RemoteEntry> arrived_;     // guarded by arrived_lock_
    bool arrival_posted_ = false;                       // guarded by arrived_lock_
    bool transferring_ = false, changing_ = false, closing_ = false;
    TransferProgress progress_;
    std::optional<Conflict> conflict_for_all_;  // the answer for every name of this transfer that exists
    std::string status_;
    std::string end_text_;  // a job's end, said again once the listing after it has ended
    std::string open_folder_;  // where files are pulled to be opened

    uitoolkit::CTreeListCtrl* list_ = nullptr;
    QLineEdit* filter_ = nullptr;
    std::array<uitoolkit::CDaviraImageItem, 8> toolButtons_;
    uitoolkit::CDaviraImageItem cancelButton_;
    uitoolkit::CDaviraProgressItem bar_;
    std::array<QImage, 8> icons_;  // by FileKind
    QImage titleBar_;
};

}  // namespace files
