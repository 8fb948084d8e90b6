#include "store/DownloadNoticeWindow.h"

#include <QCoreApplication>

#include "common/StringTable.h"
#include "uitoolkit/PopupWindows.h"

namespace store {
namespace {

constexpr int kTitle = 109;     // "下载管理"
constexpr int kQuestion = 231;  // "程序包已经存在，是否重新下载？"

}  // namespace

void CDownloadNoticeWindow::SendNotice(std::uint16_t id, int code, std::int64_t value) {
    gui::SendMessage(window_, download::WM_DLTASK_NOTIFY, download::DownloadNoticeWParam(id, code), static_cast<gui::LPARAM>(value));
}

void CDownloadNoticeWindow::PostNotice(std::uint16_t id, int code, std::int64_t value) {
    gui::PostMessage(window_, download::WM_DLTASK_NOTIFY, download::DownloadNoticeWParam(id, code), static_cast<gui::LPARAM>(value));
}

bool CDownloadNoticeWindow::AskDownloadAgain() {
    uitoolkit::CMessageWindow question(common::LoadString(kTitle), window_, common::LoadString(kQuestion), true);
    return question.DoModal() == uitoolkit::IDOK;
}

void CDownloadNoticeWindow::KeepDelivering() {
    // Called off the UI thread this returns at once; on it, one call pumps for about
    // kDeliverSliceMs, so the caller can soon check its worker again.
    if (gui::OnUiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents, kDeliverSliceMs);
}

}  // namespace store
