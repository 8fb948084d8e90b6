#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "devicelink/AdbClient.h"
#include "devicelink/DeviceQueries.h"
#include "platform/Waitable.h"
#include "platform/WorkerThread.h"

namespace shell {

enum HomeView { kNotConnected = 0, kConnecting = 1, kConnected = 2 };

// What the tablet answered when it was asked for the device view.
struct TabletAnswers {
    bool ok = false;
    devicelink::DeviceDetails details;
    devicelink::StorageFigures figures;
    // A removable card the file window can open (the figures' "SD" may be the shared storage).
    bool card = false;
};

// The home page as the connection flow reports to it. Every call comes from one of the flow's
// threads and returns once the page has taken the change, so the changes keep their order.
class HomeConnectionView {
public:
    // The view to show; with kConnected, what the tablet answered (always ok).
    virtual void ShowHomeState(HomeView state, const TabletAnswers* answers) = 0;
    // The connecting view's status line (a string number).
    virtual void ShowConnectingStatus(int string_id) = 0;
    // Why the tablet does not connect yet, under the connecting animation; 0: nothing known.
    virtual void ShowCause(int string_id) = 0;
    // adb itself cannot be used (a string number, the server's port, and the version of
    // another program's server that holds it, 0 for none): the guide area says so, with a way
    // to take the port over when another version holds it.
    virtual void ShowAdbProblem(int string_id, int port, int other_version) = 0;
    // The tablet went.
    virtual void TabletGone() = 0;

protected:
    ~HomeConnectionView() = default;
};

// Where a tablet becomes connected, without a window: it restarts the adb server, watches the
// ADB interfaces, installs and starts the companion service or serves the tablet by adb alone,
// and tells its view what to show. It owns its threads and adb clients.
class HomeConnection {
public:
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

    HomeConnection(Timing timing, HomeConnectionView& view);
    ~HomeConnection();
    HomeConnection(const HomeConnection&) = delete;
    HomeConnection& operator=(const HomeConnection&) = delete;

    // Starts the flow: the adb server, then the first look at the interfaces.
    void Start();
    // An ADB interface arrived (true) or went. Never blocks: the threads look.
    void InterfaceChanged(bool arrived);
    // Looks for the tablet again (the connect button).
    void DetectAgain();
    // The user lets the suite end the server of another version that holds the adb port, once.
    void TakeOverAdbPort();
    // Runs the program folder's BridgeSetup (which asks for the administrator's password and
    // installs the udev rules the tablet needs), then looks for the tablet again. Never blocks.
    void GrantUsbAccess();
    // Ends the threads within a bound; `while_waiting` keeps the view's messages handled, as a
    // thread may be waiting for the view. Nothing is reported to the view afterwards.
    void Stop(const std::function<void()>& while_waiting);
    bool Stopping() const { return quit_.IsSet(); }

private:
    TabletAnswers Ask();
    // Shows the state; a tablet that does not answer for kConnected gets the connecting view
    // and the companion worker's attention.
    void ReportState(HomeView state);
    void ShowAnswered(const TabletAnswers& answers);
    unsigned StartupThread();
    unsigned DetectionThread();
    void ReportInterfaceCount(int count);
    unsigned CompanionWorker();
    unsigned UsbAccessThread();
    // One pass of connecting the tablet that arrived; false when the flow is stopping.
    bool ConnectionPass();
    bool ConnectIfAnswering();
    // The tablet is asked through adb alone; true when that route answers.
    bool SwitchToAdbOnly(const char* why);
    void RemoveCompanion();
    // Serials whose companion did not answer this session: when such a tablet comes back, it
    // is served by adb alone at once instead of trying its companion again.
    bool KnownAdbOnly(const std::string& serial) const;
    void EnsureDetectionThread();
    void EnsureCompanionWorker();
    // What stands between adb and the suite: 0, or the string that says it (adb missing, another
    // adb version on the port, a server that does not start).
    int AdbServerProblem();
    bool QuitWithin(int ms);

    Timing timing_;
    HomeConnectionView& view_;
    std::atomic<int> last_count_{0};
    platform::Event quit_{true}, work_{true}, detect_{true};
    platform::Event removed_{false};  // an interface went: the detection thread looks again
    platform::Event device_changed_{false};  // any interface change: adb may be worth trying again
    // The user lets the suite take the adb port over: during the start-up, and after it.
    platform::Event take_over_{false}, late_take_over_{false};
    std::atomic<bool> starting_{true};  // the start-up thread has not got a server yet
    devicelink::CAdbClient startup_adb_, companion_adb_;
    std::mutex threads_lock_;  // guards starting the threads below
    std::unique_ptr<platform::WorkerThread> startup_, detection_, companion_, usb_access_;
    std::mutex ask_lock_;
    devicelink::StorageFigures last_figures_;  // the figures last shown; guarded by ask_lock_
    mutable std::mutex adb_only_lock_;
    std::set<std::string> adb_only_serials_;
};

}  // namespace shell
