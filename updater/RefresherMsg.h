#pragma once

#include <string>

#include "updater/RefresherFrame.h"

namespace updater {

// Tells the user that a newer version exists (kind 1: "更新" ends with 1, "稍后" with 2), that
// the installed one is current (kind 0), that the check could not be made (kind 2) or that the
// downloaded installer failed its check at the start (kind 3); kinds 0, 2 and 3 show a fixed
// text and "确定", ending with 2.
class CRefresherMsg : public CRefresherFrame {
public:
    enum Kind { kAlreadyCurrent = 0, kNewerVersion = 1, kCouldNotCheck = 2, kInstallerRefused = 3 };
    static constexpr int kCurrentText = 424;
    static constexpr int kCouldNotCheckText = 425;
    static constexpr int kInstallerRefusedText = 485;

    CRefresherMsg(int kind, std::string message, std::string title);
    const std::string& ShownText() const;

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

private:
    int kind_;
    std::string message_;
    uitoolkit::CDaviraImageItem left_, right_;
};

}  // namespace updater
