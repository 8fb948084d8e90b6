/*
 * Shows the download folder and lets the user choose another. The button's command reaches
 * ChangeFolder through WindowProc; a choice is stored first and shown only if the store accepts
 * it, so downloadFolder and the drawn text stay in step with the setting. folderChanged records
 * that the folder is no longer the one the program started from, and a tooltip gives the full path
 * that the box may shorten.
 */
#include "uitoolkit/SettingDialog.h"

#include <QHelpEvent>
#include <QToolTip>

#include <filesystem>
#include <tuple>

#include "common/DownloadFolder.h"
#include "common/StringTable.h"
#include "platform/gui/Desktop.h"
#include "uitoolkit/SkinImages.h"

namespace uitoolkit {

using common::LoadString;
namespace {

enum Picture { kOkPicture = 126, kChangePicture = 127, kFolderBoxPicture = 121 };
constexpr int kButtonRight = 471, kOkTop = 257, kFolderTop = 132, kGap = 10;
constexpr int kHeading = 416;

// What the user is told when a chosen folder cannot be kept.
const char* RefusalText(common::FolderRefusal refusal) {
    switch (refusal) {
        case common::FolderRefusal::LineBreak: return LoadString(417);
        case common::FolderRefusal::TooLong: return LoadString(418);
        case common::FolderRefusal::NotWritten: return LoadString(419);
        case common::FolderRefusal::None: break;
    }
    return "";
}

// Whether two paths name the same folder, as the file system sees it (letter case counts on
// most file systems here; a link and its target are the same folder).
bool SameFolder(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    // Appending an empty part adds a closing separator, so "/a/b" and "/a/b/" compare equal, as
    // does "/a/x/../b". This needs no existing folder, unlike the file system's test below, which
    // fails with an error for a missing one and so counts as different.
    if (fs::path(a).lexically_normal() / "" == fs::path(b).lexically_normal() / "") return true;
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

}  // namespace

CSettingDialog::CSettingDialog(QWidget* owner) : CPopupBoxDialog(owner) {}

void CSettingDialog::OnInitDialog() {
    CPopupBoxDialog::OnInitDialog();
    for (auto [button, picture, label] : {std::tuple{&okButton_, kOkPicture, 305}, std::tuple{&changeButton_, kChangePicture, 307}}) {
        LoadPngResource(button->image, picture, true);
        button->owner = this;
        button->text = LoadString(label);
        button->textColour = picture == kOkPicture ? gui::RGB(255, 255, 255) : gui::RGB(51, 51, 51);
    }
    PlaceImageItem(okButton_, kOkTop, kButtonRight, std::nullopt, IDOK);
    PlaceImageItem(changeButton_, kFolderTop, kButtonRight, std::nullopt, kChangeCommand);
    imageItems.push_back(&okButton_);
    imageItems.push_back(&changeButton_);

    // A folder that had to be replaced by the default is a change for the downloads page too.
    downloadFolder = common::DownloadFolderSetting(&folderChanged);
    LoadPngResource(folderBox_.image, kFolderBoxPicture, true);
    folderBox_.owner = this;
    folderBox_.text = downloadFolder;
    folderBox_.textColour = gui::RGB(136, 136, 136);
    folderBox_.format = gui::DT_SINGLELINE | gui::DT_VCENTER | gui::DT_LEFT | gui::DT_PATH_ELLIPSIS;
    // Placed by the change button's left edge, so that button must have its rectangle already.
    // Command -1 makes it plain display, and it isn't added to imageItems.
    PlaceImageItem(folderBox_, kFolderTop, changeButton_.rect.left - kGap, std::nullopt, -1);

    heading_.owner = this;
    heading_.text = LoadString(kHeading);
    heading_.format = gui::DT_LEFT | gui::DT_SINGLELINE | gui::DT_END_ELLIPSIS;
    heading_.rect = folderBox_.rect;
    // The heading is the folder box's rectangle moved up by its own height: a box at 132..162 puts
    // it at 102..132.
    heading_.rect.top -= folderBox_.rect.Height();
    heading_.rect.bottom -= folderBox_.rect.Height();
}

gui::LRESULT CSettingDialog::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    if (message == platform::WM_COMMAND && wparam == kChangeCommand) {
        ChangeFolder();
        return 0;
    }
    return CPopupBoxDialog::WindowProc(message, wparam, lparam);
}

void CSettingDialog::ChangeFolder() {
    const std::string chosen = gui::ChooseFolder(this, LoadString(kChooseFolderTitle), downloadFolder);
    // An empty answer means nothing was chosen. Choosing the present folder again also stops here,
    // without storing it or setting folderChanged.
    if (chosen.empty() || SameFolder(chosen, downloadFolder)) return;
    if (const auto refusal = common::StoreDownloadFolder(chosen); refusal != common::FolderRefusal::None) {
        // Returns with the members untouched, so the dialog goes on showing the folder still in
        // use.
        CMessageWindow(title_, this, RefusalText(refusal), false).DoModal();
        return;
    }
    downloadFolder = chosen;
    folderBox_.text = chosen;
    Invalidate();
    folderChanged = true;
}

std::string CSettingDialog::ToolTipAt(int x, int y) const {
    const gui::RECT& box = folderBox_.rect;
    // Left and top belong to the box, right and bottom don't; elsewhere the empty string means no
    // tip.
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom ? downloadFolder : std::string();
}

bool CSettingDialog::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return CPopupBoxDialog::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const std::string tip = ToolTipAt(help->pos().x(), help->pos().y());
    // An empty tip also hides one still showing from the folder box.
    if (tip.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this);
    return true;
}

void CSettingDialog::DrawContent(gui::Canvas& canvas) {
    DrawImageItem(canvas, okButton_);
    DrawImageItem(canvas, changeButton_);
    DrawImageItem(canvas, folderBox_);
    DrawTextItem(canvas, heading_);
}

}  // namespace uitoolkit
