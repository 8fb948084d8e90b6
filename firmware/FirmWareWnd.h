#pragma once

#include <QFont>

#include <array>
#include <memory>
#include <string>

#include "devicelink/AdbClient.h"
#include "firmware/FlashPluginApi.h"
#include "pagebase/NaviDialog.h"
#include "platform/LoadableModule.h"
#include "platform/WorkerThread.h"
#include "plugins/PluginManApi.h"
#include "uitoolkit/DaviraItems.h"

namespace firmware {

// "00分01秒" below an hour, "1时01分05秒" from an hour on.
std::string ElapsedTimeText(long long seconds);

// The page's periods; tests shorten the entry timer.
struct FlashTiming {
    int entry_ms = 120000;  // how long the plug-in may take to report a start
    int elapsed_ms = 1000;
};

// The firmware page: the user picks an image, RiderIruv reboots the tablet into its flashing
// mode, and the flashing plug-in (DidiZurado.Plg, bound through AddinHostEx) flashes it and
// reports through eight callbacks. Every message of the page goes to the plug-in's hook
// first.
class CFirmWareWnd : public pagebase::CNaviDialog {
public:
    enum Command { kCmdChooseImage = 1001, kCmdStart = 1002, kCmdManualFlashing = 1003 };
    enum Timer { kElapsedTimer = 102, kEntryTimer = 103 };
    enum View { kNormalView = 0, kFlashingView = 1 };
    static constexpr const char* kPluginId = "13034BEE-CA7C-48e1-A1E1-5ACAFEACDADG";
    static constexpr const char* kPluginFile = "DidiZurado.Plg";
    static constexpr const char* kManagerFile = "AddinHostEx.so";
    // "reboot efex" answers at once on a healthy link; a call that never returned would hold
    // up the page's destruction.
    static constexpr int kRebootEfexTimeoutMs = 30000;
    static constexpr int kDestroyStopMs = 2000;
    static constexpr int kProgressPaintMs = 16;

    explicit CFirmWareWnd(gui::Window* main_window, FlashTiming timing = {});
    ~CFirmWareWnd() override;

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

    bool BindFlashPlugin();
    bool SetFirmwareImage(const std::string& path);
    void SetFlashView(int view);

    // What the page shows, for tests and snapshots.
    int CurrentView() const { return view_; }
    bool FailureShown() const { return failed_; }
    // The plug-in reported a tablet waiting in its flashing mode.
    bool TabletWaitsInFlashingMode() const { return waitingTablet_; }
    const std::string& PathText() const { return pathBox_.text; }
    const std::string& PercentText() const { return percentText_.text; }
    const std::string& HeadingText() const { return flashingHeading_.text; }
    const std::string& ElapsedText() const { return elapsedText_.text; }
    const uitoolkit::CDaviraImageItem& StartButton() const { return startButton_; }
    const DidiZuradoApi* Plugin() const { return plugin_; }
    // Shows the flashing view at a percent with an elapsed time, as a flash just started would
    // (snapshots, tests).
    void PreviewFlashing(int percent, long long seconds, bool failed);

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

private:
    friend struct FlashCallbackRelay;
    gui::LRESULT OnFlashCallback(int order, std::int32_t second);
    void ShowHeading(int string_id);
    void OnFlashStarted();
    void OnFlashProgress(int percent);
    void OnFlashEnded(bool succeeded);
    void OnTabletWaiting(bool there);
    bool AskFormat();
    void ChooseImage();
    void Start();
    void ShowManualFlashing();
    void OnElapsedTimer();
    void SetPercent(int percent);
    void PlaceItems();
    void TellMainWindow(int status_text, bool close_allowed);

    FlashTiming timing_;
    std::array<QFont, 5> fonts_;
    std::string imagePath_;
    int view_ = kNormalView;
    bool failed_ = false;
    bool waitingTablet_ = false;
    bool progressPaintPending_ = false;
    devicelink::CAdbClient adbClient_;
    std::unique_ptr<platform::WorkerThread> rebooter_;
    const addinhostex::PluginManApi* manager_ = nullptr;
    platform::ModuleHandle managerModule_ = nullptr;
    const DidiZuradoApi* plugin_ = nullptr;
    decltype(DidiZuradoApi::MessageHook) hook_ = nullptr;

    QImage pathBoxPicture_;
    gui::RECT pathBoxRect_;
    uitoolkit::CDaviraTextItem pathBox_, notesHeading_, flashingHeading_, percentText_, elapsedText_, failureText_;
    std::array<uitoolkit::CDaviraTextItem, 4> notes_;
    gui::RECT separator_;
    uitoolkit::CDaviraImageItem chooseButton_, startButton_;
    uitoolkit::CDaviraTextItem manualLink_;
    uitoolkit::CDaviraProgressItem progress_;
};

}  // namespace firmware
