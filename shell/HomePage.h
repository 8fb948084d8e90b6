#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "devicelink/AdbClient.h"
#include "devicelink/DeviceQueries.h"
#include "pagebase/NaviDialog.h"
#include "platform/Waitable.h"
#include "platform/WorkerThread.h"
#include "uitoolkit/ChunkAnimation.h"

namespace shell {

// The home page: where a tablet becomes connected. It restarts the adb server, watches the
// ADB interfaces, installs and starts the companion service, asks it about the device and
// shows the welcome, connecting or device view.
class CHomeWnd : public pagebase::CNaviDialog {
public:
    enum State { kNotConnected = 0, kConnecting = 1, kConnected = 2 };

    // The timing of the connection flow; tests shorten it.
    struct Timing {
        int detect_rounds = 62;
        int detect_interval_ms = 80;
        int companion_rounds = 240;
        int companion_pause_ms = 200;
        int follow_up_ms = 1500;
        int animation_ms = 40;
        int quit_check_ms = 100;
        int start_service_timeout_ms = 8000;
        int stop_wait_ms = 2000;
        int adb_start_attempts = 5;  // then the user is told, and the next device change retries
        // A started companion may take a moment to listen; past this the tablet is served by
        // adb alone (so the switch comes within 5 s of the tablet reaching "device").
        int companion_grace_ms = 3000;
        int listing_wait_ms = 60000;  // an interface adb never lists: then the welcome view
        bool start_flow = true;  // false: the page only shows what it is given (previews)
    };

    CHomeWnd(gui::Window* main_window, Timing timing);
    explicit CHomeWnd(gui::Window* main_window) : CHomeWnd(main_window, Timing{}) {}
    ~CHomeWnd() override;

    int HomeState() const { return state_.load(); }
    devicelink::DeviceDetails Details() const;
    devicelink::StorageFigures Figures() const;
    const std::string& StatusText() const { return status_text_; }
    // Why the tablet does not connect yet, as the guide area explains it (empty: nothing known).
    const std::string& CauseText() const { return cause_text_; }

    // Changes the view from any thread (the change itself runs on the window's thread).
    void SetHomeState(int state);
    // Shows a view with the given data and nothing else (no messages, timers or threads);
    // `cause_string` explains in the connecting view why the tablet does not connect (0: none).
    void PreviewState(int state, const devicelink::DeviceDetails& details, const devicelink::StorageFigures& figures,
                      int status_string, int cause_string = 0);

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

private:
    struct Queried {
        bool ok = false;
        devicelink::DeviceDetails details;
        devicelink::StorageFigures figures;
    };
    void ApplyState(int state, const Queried* queried);
    Queried Query();
    void Layout();
    unsigned StartupThread();
    unsigned DetectionThread();
    void ReportInterfaceCount(int count);
    unsigned CompanionWorker();
    // One pass of connecting the tablet that arrived; false when the page is closing.
    bool ConnectionPass();
    // Asks the tablet through the current route; when it answers, shows the device view.
    bool ConnectIfAnswering();
    // The companion did not install, did not start or does not answer: the tablet is asked
    // through adb alone. True when that route answers.
    bool SwitchToAdbOnly(const char* why);
    // Serials whose companion did not answer this session: when such a tablet comes back, it
    // is served by adb alone at once instead of trying its companion again.
    bool KnownAdbOnly(const std::string& serial) const;
    void EnsureDetectionThread();
    void EnsureCompanionWorker();
    void SetStatusText(int string_id);
    void ShowCause(int string_id);  // 0: none
    // What stands between adb and the suite: 0, or the string that says it (adb missing, another
    // adb version on the port, a server that does not start).
    int AdbServerProblem();
    bool QuitWithin(int ms);
    void AdvanceAnimation();
    void StopWorkers();

    Timing timing_;
    std::atomic<int> state_{kNotConnected};
    std::atomic<int> last_count_{0};
    platform::Event quit_{true}, work_{true}, detect_{true};
    platform::Event removed_{false};  // an interface went: the detection thread looks again
    platform::Event device_changed_{false};  // any interface change: adb may be worth trying again
    devicelink::CAdbClient adb1_, adb2_, adb3_, adb4_;
    std::unique_ptr<platform::WorkerThread> startup_, detection_, companion_;
    std::mutex query_lock_;
    mutable std::mutex data_lock_;
    devicelink::DeviceDetails details_;
    devicelink::StorageFigures figures_;
    std::string status_text_;
    std::string cause_text_;
    mutable std::mutex adb_only_lock_;
    std::set<std::string> adb_only_serials_;
    uitoolkit::CChunkAnimation animation_;

    QImage welcome_, device_, connect_picture_, track_, bar_;
    uitoolkit::CDaviraImageItem connectButton_, fileButtons_[2];
    uitoolkit::CDaviraTextItem howLink_, disconnectLink_;
};

}  // namespace shell
