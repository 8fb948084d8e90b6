#pragma once

#include <QPointer>

#include <cstdint>
#include <string>

#include "uitoolkit/PopupWindows.h"

namespace apps {

// The box of the tools page's three operations: it asks (and for backup and restore shows
// and lets the user change the backup folder), then shows a bar with the current item, then
// the result. It tells its owner page about the start (kMsgOperationStart) and about a cancel,
// a close or a failure (kMsgOperationCancel), with the mode in wparam. One is open at a time.
class CApkMsgBox : public uitoolkit::CPopupBoxDialog {
public:
    enum OpMode : int { kBackup = 0, kRestore = 1, kBatchInstall = 2 };
    enum class View { Confirming, Running, Finished };
    static constexpr int kStartCommand = 1001;
    static constexpr int kChangeFolderCommand = 1002;
    static constexpr int kBarHalfWidth = 413;

    CApkMsgBox(int op_mode, gui::Window* owner, std::string device_key);
    ~CApkMsgBox() override;

    // The open box, or null.
    static CApkMsgBox* Open();

    void ReportProgress(std::uint32_t total, std::uint32_t done, const std::string& name);
    // The run is done; `note` (if any) follows the done text.
    void ReportDone(const std::string& note = {});
    // The run failed: the box says so, naming `item` when it is known, or that adb or the
    // tablet did not answer; `why` (if any) says it instead.
    void ReportFailed(const std::string& item = {}, bool answered = true, const std::string& why = {});
    // The tablet went in the middle of the run: the box names the item it was at.
    void ReportDisconnected();

    // What a worker keeps to report to this very box: each report reaches it on the window
    // thread while it runs, or nothing once it has closed or is gone.
    class Reporter {
    public:
        Reporter() = default;
        explicit Reporter(CApkMsgBox* box) : box_(box) {}
        void Progress(std::uint32_t total, std::uint32_t done, std::string name) const;
        void Done(std::string note = {}) const;
        void Failed(std::string item = {}, bool answered = true, std::string why = {}) const;

    private:
        QPointer<CApkMsgBox> box_;
    };
    Reporter MakeReporter() { return Reporter(this); }

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

    int opMode;
    std::string deviceKey;
    std::string backupFolder;

    View CurrentView() const { return view_; }
    bool FailureShown() const { return failed_; }
    const std::string& QuestionText() const { return question_.text; }
    const std::string& ProgressText() const { return progressText_.text; }
    const std::string& FailureText() const { return failureText_.text; }
    std::uint32_t Total() const { return bar_.total; }
    std::uint32_t Done() const { return bar_.done; }
    const uitoolkit::CDaviraImageItem& StartButton() const { return startButton_; }
    const uitoolkit::CDaviraImageItem& ChangeButton() const { return changeButton_; }
    const uitoolkit::CDaviraImageItem& CancelButton() const { return cancelButton_; }

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

private:
    void Start();
    void ChangeFolder();
    void Cancel();
    void Finish(bool failed);
    void SetQuestion();
    void TellOwner(std::uint32_t message);

    gui::Window* page_;
    View view_ = View::Confirming;
    bool failed_ = false;
    std::string current_item_;  // the item the run was at, as its last progress named it
    uitoolkit::CDaviraTextItem heading_;
    uitoolkit::CDaviraTextItem question_;
    uitoolkit::CDaviraTextItem progressText_;
    uitoolkit::CDaviraTextItem failureText_;
    gui::RECT separator_;
    uitoolkit::CDaviraProgressItem bar_;
    uitoolkit::CDaviraImageItem startButton_;
    uitoolkit::CDaviraImageItem changeButton_;
    uitoolkit::CDaviraImageItem cancelButton_;
};

}  // namespace apps
