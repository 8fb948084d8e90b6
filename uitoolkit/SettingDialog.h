#pragma once

#include <string>

#include "uitoolkit/PopupWindows.h"

namespace uitoolkit {

// The settings box: the folder store packages are downloaded to, shown in an input-like box,
// and "更改" to pick another one (stored in RiderIruv.ini at once). `folderChanged` tells the
// main window afterwards that the downloads page must take the new folder.
class CSettingDialog : public CPopupBoxDialog {
public:
    static constexpr int kChangeCommand = 1001;
    static constexpr int kChooseFolderTitle = 308;

    explicit CSettingDialog(QWidget* owner);
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

    bool folderChanged = false;
    std::string downloadFolder;

    const CDaviraImageItem& OkButton() const { return okButton_; }
    const CDaviraImageItem& ChangeButton() const { return changeButton_; }
    const CDaviraImageItem& FolderBox() const { return folderBox_; }
    // The whole folder over its box, where it may be shown shortened; nothing elsewhere.
    std::string ToolTipAt(int x, int y) const;

protected:
    bool event(QEvent* event) override;
    void OnInitDialog() override;
    void DrawContent(gui::Canvas& canvas) override;

private:
    void ChangeFolder();

    CDaviraImageItem okButton_, changeButton_, folderBox_;
    CDaviraTextItem heading_;
};

}  // namespace uitoolkit
