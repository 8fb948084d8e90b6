#include "apps/ApkInstallWnd.h"

#include "common/StringTable.h"
#include "uitoolkit/SkinImages.h"

namespace apps {
namespace {

using common::LoadString;

enum SkinPicture { kOkButton = 126, kTrack = 131, kChunk = 132 };
enum Text { kTitle = 301, kInstalling = 302, kSucceeded = 303, kFailed = 304, kOk = 305, kNoAnswer = 351 };

constexpr int kTrackLeft = 20, kTrackTop = 71, kTrackWidth = 340;
constexpr int kButtonBandTop = 181, kButtonBandHeight = 40, kButtonRight = 360;
constexpr int kTextLeft = 20, kTextRight = 360, kBodyTop = 41;

CApkInstallWnd*& OpenWindow() {
    static CApkInstallWnd* open = nullptr;
    return open;
}

}  // namespace

CApkInstallWnd::CApkInstallWnd(QWidget* owner, std::string label) : CPopupWindow(owner), label_(std::move(label)) {
    title_ = LoadString(kTitle);
}

CApkInstallWnd::~CApkInstallWnd() {
    KillTimer(kChunkTimerId);
    // A newer window may already have taken the slot in OnInitDialog, so it is cleared only while
    // it still points here; otherwise Open() would lose the newer window.
    if (OpenWindow() == this) OpenWindow() = nullptr;
}

CApkInstallWnd* CApkInstallWnd::Open() { return OpenWindow(); }

void CApkInstallWnd::Reporter::InstallEnded(devicelink::InstallResult result) const {
    gui::PostCall(window_, [result = std::move(result)](CApkInstallWnd& window) { window.ReportInstallEnd(result); });
}

void CApkInstallWnd::OnInitDialog() {
    CPopupWindow::OnInitDialog();
    if (CApkInstallWnd* other = OpenWindow(); other && other != this) gui::PostMessage(other, platform::WM_COMMAND, uitoolkit::IDOK, 0);
    OpenWindow() = this;

    setFixedSize(kWidth, kHeight);
    setMask(uitoolkit::RoundedRegion(kWidth, kHeight, uitoolkit::kPopupCornerRadius));
    titleBar_ = uitoolkit::PopupTitleBar(kWidth);
    QImage picture;

    uitoolkit::LoadPngResource(picture, kTrack, true);
    track_.image = uitoolkit::StretchThreePart(picture, kTrackWidth);
    track_.owner = this;
    uitoolkit::PlaceImageItem(track_, kTrackTop, kTrackLeft + kTrackWidth, std::nullopt, -1);
    uitoolkit::LoadPngResource(picture, kChunk, true);
    chunk_.SetPicture(picture, kTrackWidth);
    chunk_.Restart();

    messageItem.text = LoadString(kInstalling) + label_;
    messageItem.textColour = gui::RGB(51, 51, 51);
    messageItem.format = gui::DT_WORDBREAK;
    messageItem.rect = {40, track_.rect.bottom + 20, 360, 183};

    uitoolkit::LoadPngResource(okButton.image, kOkButton, true);
    okButton.owner = this;
    okButton.text = LoadString(kOk);
    okButton.textColour = gui::RGB(255, 255, 255);
    uitoolkit::PlaceImageItem(okButton, kButtonBandTop + (kButtonBandHeight - okButton.image.height()) / 2, kButtonRight, std::nullopt,
                              kOkCommand);
    imageItems.push_back(&okButton);
    uitoolkit::PlaceImageItem(closeButton, 0, kWidth, std::nullopt, uitoolkit::IDCANCEL);

    uitoolkit::CentreOnOwner(this, owner_);
    SetTimer(kChunkTimerId, kChunkPeriodMs);
}

void CApkInstallWnd::EnableInstallButtons(bool enabled) {
    const std::int32_t state = enabled ? uitoolkit::kNormal : uitoolkit::kDisabled;
    uitoolkit::SetItemState(state, okButton);
    uitoolkit::SetItemState(state, closeButton);
}

void CApkInstallWnd::ReportInstallEnd(const devicelink::InstallResult& result) {
    using devicelink::InstallVerdict;
    result_ = result;
    ended_ = true;
    EnableInstallButtons(true);
    const std::string why = devicelink::InstallFailureText(result);
    messageItem.text = result.verdict == InstallVerdict::Installed ? LoadString(kSucceeded)
                       : !why.empty()                              ? std::string(LoadString(kFailed)) + "\n" + why
                                                                   : LoadString(kNoAnswer);
    uitoolkit::CentreTextItem(messageItem, {kTextLeft, kBodyTop, kTextRight, kButtonBandTop});
    track_.visible = false;
    KillTimer(kChunkTimerId);
    Invalidate();
}

gui::RECT CApkInstallWnd::ChunkShown() const {
    return ended_ ? gui::RECT{} : chunk_.Shown(kTrackLeft, kTrackTop);
}

gui::LRESULT CApkInstallWnd::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    switch (message) {
        case platform::WM_TIMER:
            if (wparam != kChunkTimerId) break;
            chunk_.Advance();
            {
                const gui::RECT strip{kTrackLeft, kTrackTop, kTrackLeft + kTrackWidth, track_.rect.bottom};
                Invalidate(&strip);
            }
            return 0;
        case platform::WM_COMMAND:
            if (wparam == kOkCommand) {
                ReportInstallEnd(result_);
                gui::PostMessage(this, platform::WM_COMMAND, uitoolkit::IDOK, 0);
                return 0;
            }
            break;
        case platform::WM_CLOSE:
            if (!ButtonsEnabled()) return 0;  // the install is still running
            break;
        default: break;
    }
    return CPopupWindow::WindowProc(message, wparam, lparam);
}

void CApkInstallWnd::OnDraw(gui::Canvas& canvas) {
    uitoolkit::DrawMessageFrame(canvas, width(), height(), titleBar_, title_);
    uitoolkit::DrawImageItem(canvas, closeButton);
    uitoolkit::DrawImageItem(canvas, track_);
    if (track_.visible) chunk_.Draw(canvas, kTrackLeft, kTrackTop);
    uitoolkit::DrawTextItem(canvas, messageItem);
    uitoolkit::DrawImageItem(canvas, okButton);
}

}  // namespace apps
