#pragma once

#include <QImage>
#include <QPointer>

#include <string>

#include "devicelink/AdbClient.h"
#include "uitoolkit/ChunkAnimation.h"
#include "uitoolkit/PopupWindows.h"

namespace apps {

// The progress window of one APK install from the app page: "正在安装    " and the label, a
// chunk sliding along a track while the install runs, then the result. One is open at a
// time: opening another closes the first.
class CApkInstallWnd : public uitoolkit::CPopupWindow {
public:
    static constexpr int kWidth = 380;
    static constexpr int kHeight = 223;
    static constexpr gui::WPARAM kChunkTimerId = 50;
    static constexpr int kChunkPeriodMs = 40;
    static constexpr int kOkCommand = 1001;

    CApkInstallWnd(QWidget* owner, std::string label);
    ~CApkInstallWnd() override;

    // The open install window, or null.
    static CApkInstallWnd* Open();

    // OK and close normal (true) or disabled (false); disabled, the desktop's close is
    // ignored too, so the window stays until the install has ended.
    void EnableInstallButtons(bool enabled);
    // The install has ended: buttons enabled, the result as the message (why it failed in
    // words, a tablet or adb that did not answer told apart), track and chunk gone.
    void ReportInstallEnd(const devicelink::InstallResult& result);

    // What an install thread keeps to report the end to this very window: the report reaches
    // it on the window thread, or nothing when it has closed meanwhile.
    class Reporter {
    public:
        Reporter() = default;
        explicit Reporter(CApkInstallWnd* window) : window_(window) {}
        void InstallEnded(devicelink::InstallResult result) const;

    private:
        QPointer<CApkInstallWnd> window_;
    };
    Reporter MakeReporter() { return Reporter(this); }

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;
    // Where the chunk is shown now (empty once the install has ended).
    gui::RECT ChunkShown() const;
    const std::string& MessageText() const { return messageItem.text; }
    bool ButtonsEnabled() const { return okButton.state != uitoolkit::kDisabled; }

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

    uitoolkit::CDaviraImageItem okButton;

private:
    std::string label_;
    devicelink::InstallResult result_;
    bool ended_ = false;
    uitoolkit::CDaviraImageItem track_;
    uitoolkit::CChunkAnimation chunk_{uitoolkit::CChunkAnimation::Restart::NextTick};
    QImage titleBar_;
};

}  // namespace apps
