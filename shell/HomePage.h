#pragma once

#include <QPointer>

#include <atomic>
#include <mutex>
#include <string>

#include "devicelink/DeviceQueries.h"
#include "files/TabletFilesWnd.h"
#include "pagebase/NaviDialog.h"
#include "shell/HomeConnection.h"
#include "uitoolkit/ChunkAnimation.h"

namespace shell {

// The home page: where a tablet becomes connected. It shows the welcome, connecting or device
// view of what its connection flow (HomeConnection) reports.
class CHomeWnd : public pagebase::CNaviDialog, private HomeConnectionView {
public:
    using enum HomeView;
    using Timing = HomeConnection::Timing;

    CHomeWnd(gui::Window* main_window, Timing timing);
    explicit CHomeWnd(gui::Window* main_window) : CHomeWnd(main_window, Timing{}) {}
    ~CHomeWnd() override;

    int HomeState() const { return state_.load(); }
    devicelink::DeviceDetails Details() const;
    devicelink::StorageFigures Figures() const;
    const std::string& StatusText() const { return status_text_; }
    // Why the tablet does not connect yet, as the guide area explains it (empty: nothing known).
    const std::string& CauseText() const { return cause_text_; }
    // What the guide area offers under its text: to take the adb port over from another
    // program's server, or to give this user the tablet's USB device (BridgeSetup).
    enum class GuideOffer { kNone, kTakeOverPort, kUsbAccess };
    GuideOffer Offer() const { return offer_; }
    bool OffersTakeOver() const { return offer_ == GuideOffer::kTakeOverPort; }
    // The file window of a storage of the connected tablet, when one is open.
    files::CTabletFilesWnd* FileWindow(files::TabletStorage storage) const { return fileWindows_[storage == files::TabletStorage::SdCard ? 1 : 0]; }
    // A tablet waits in its flashing mode (the firmware page's plug-in sees it; adb does not):
    // said in place of the welcome view until it goes or an adb tablet comes.
    void ShowFlashingModeTablet(bool there);

    // Shows a view with the given data and nothing else (no messages, timers or threads);
    // `cause_string` explains in the connecting view why the tablet does not connect (0: none).
    void PreviewState(int state, const devicelink::DeviceDetails& details, const devicelink::StorageFigures& figures,
                      int status_string, int cause_string = 0);
    // Shows what the flow tells of adb itself, as it would (previews).
    void PreviewAdbProblem(int string_id, int port, int other_version) { ShowAdbProblem(string_id, port, other_version); }

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

private:
    // What the connection flow reports, from its threads: each change runs on the window's
    // thread before the call returns.
    void ShowHomeState(HomeView state, const TabletAnswers* answers) override;
    void ShowConnectingStatus(int string_id) override;
    void ShowCause(int string_id) override;
    void ShowAdbProblem(int string_id, int port, int other_version) override;
    void TabletGone() override;

    void ApplyState(int state, const TabletAnswers* answers);
    // Opens the file window of a storage, or brings it forward.
    void OpenFileWindow(files::TabletStorage storage);
    void CloseFileWindows();
    void Layout();
    // The guide area's text for a cause (0: none) and the offer that goes with it.
    void SetCause(int string_id);
    // Shows what the guide area offers (none: takes the offer away).
    void MakeOffer(GuideOffer offer);
    void AdvanceAnimation();

    Timing timing_;
    std::atomic<int> state_{kNotConnected};
    mutable std::mutex data_lock_;
    devicelink::DeviceDetails details_;
    devicelink::StorageFigures figures_;
    std::string status_text_;
    std::string cause_text_;
    GuideOffer offer_ = GuideOffer::kNone;
    bool connected_before_ = false;
    devicelink::DeviceDetails last_connected_;  // the tablet of the last connection (window thread)
    uitoolkit::CChunkAnimation animation_;

    QImage welcome_, device_, connect_picture_, track_, bar_;
    uitoolkit::CDaviraImageItem connectButton_, fileButtons_[2];
    uitoolkit::CDaviraTextItem howLink_, disconnectLink_, offerLink_;
    QPointer<files::CTabletFilesWnd> fileWindows_[2];
    // Last: it ends before anything it reports to.
    HomeConnection connection_;
};

}  // namespace shell
