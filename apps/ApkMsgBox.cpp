#include "apps/ApkMsgBox.h"

#include <QFontMetrics>

#include "apps/BackupFolder.h"
#include "common/StringTable.h"
#include "pagebase/AppMessages.h"
#include "platform/TextCodec.h"
#include "platform/gui/Desktop.h"
#include "uitoolkit/SkinImages.h"

namespace apps {
namespace {

using common::LoadString;

enum SkinPicture { kStartPicture = 126, kCancelPicture = 127 };
enum Text {
    kOk = 305,
    kCancelText = 306,
    kChange = 307,
    kChooseFolderTitle = 308,
    kCancelQuestion = 309,
    kFolderQuestion = 315,
    kPlainQuestion = 316,
    kNoAnswer = 351,
    kItemCutOff = 463,
    kDisconnected = 464,
};

// The texts of each mode: title and progress prefix, heading, start button, done, failure,
// the operation's name (the finished box's title, the cancel question's), failure of a named item.
struct ModeTexts {
    int prefix, heading, start, done, failure, name, item_failure;
};
// Indexed by opMode, so the rows must keep the order of OpMode. A restore (1), for instance, asks
// under heading 313 and, when it has succeeded, shows text 320 under title 324.
constexpr ModeTexts kModeTexts[] = {
    {310, 312, 317, 319, 321, 323, 348},  // backup
    {311, 313, 183, 320, 322, 324, 349},  // restore
    {302, 314, 318, 303, 304, 325, 350},  // batch install
};

constexpr int kTextLeft = 40, kTextRight = 451, kHeadingTop = 58, kQuestionBottom = 200;
constexpr int kButtonTop = 257, kCancelRight = 471, kButtonGap = 10;
constexpr int kBarLeft = 38, kBarTop = 99, kBarRight = 451;
constexpr gui::COLORREF kGrey = gui::RGB(85, 85, 85);
constexpr gui::COLORREF kOrange = gui::RGB(255, 102, 0);

CApkMsgBox*& OpenBox() {
    static CApkMsgBox* open = nullptr;
    return open;
}

void LoadButton(uitoolkit::CDaviraImageItem& button, int picture, const std::string& text, gui::COLORREF colour, gui::Window* owner) {
    uitoolkit::LoadPngResource(button.image, picture, true);
    button.text = text;
    button.textColour = colour;
    button.owner = owner;
}

}  // namespace

// The mode is clamped because it indexes kModeTexts: 5 becomes 2 and -1 becomes 0. The owner is
// kept a second time as page_, the target of TellOwner.
CApkMsgBox::CApkMsgBox(int op_mode, gui::Window* owner, std::string device_key)
    : CPopupBoxDialog(owner), opMode(std::clamp(op_mode, 0, 2)), deviceKey(platform::TrimWhiteSpace(device_key)), page_(owner) {}

CApkMsgBox::~CApkMsgBox() {
    if (OpenBox() == this) OpenBox() = nullptr;
}

CApkMsgBox* CApkMsgBox::Open() { return OpenBox(); }

// A box whose run has ended takes no more reports, even before it is destroyed.
void CApkMsgBox::Reporter::Progress(std::uint32_t total, std::uint32_t done, std::string name) const {
    // The modal loop is tested inside the posted call, not when the worker reports, since the box
    // may end its run between the two. The name is moved into the call so that it outlives the
    // worker's string.
    gui::PostCall(box_, [total, done, name = std::move(name)](CApkMsgBox& box) {
        if (box.InModalLoop()) box.ReportProgress(total, done, name);
    });
}

void CApkMsgBox::Reporter::Done(std::string note) const {
    gui::PostCall(box_, [note = std::move(note)](CApkMsgBox& box) {
        if (box.InModalLoop()) box.ReportDone(note);
    });
}

void CApkMsgBox::Reporter::Failed(std::string item, bool answered, std::string why) const {
    gui::PostCall(box_, [item = std::move(item), answered, why = std::move(why)](CApkMsgBox& box) {
        if (box.InModalLoop()) box.ReportFailed(item, answered, why);
    });
}

void CApkMsgBox::OnInitDialog() {
    CPopupBoxDialog::OnInitDialog();
    if (CApkMsgBox* other = OpenBox(); other && other != this) gui::PostMessage(other, platform::WM_COMMAND, uitoolkit::IDOK, 0);
    OpenBox() = this;

    const ModeTexts& texts = kModeTexts[opMode];
    title_ = LoadString(texts.prefix);

    heading_.text = LoadString(texts.heading);
    heading_.format = gui::DT_LEFT | gui::DT_SINGLELINE;
    uitoolkit::PlaceTextItem(heading_, kHeadingTop, this, kTextLeft, std::nullopt, -1);
    heading_.textColour = gui::RGB(51, 51, 51);
    separator_ = {kTextLeft, heading_.rect.bottom + 16, kTextRight, heading_.rect.bottom + 17};

    question_.owner = this;
    question_.textColour = kGrey;
    question_.format = gui::DT_WORDBREAK;
    question_.rect = {kTextLeft, separator_.bottom + 14, kTextRight, kQuestionBottom};

    bar_.image = uitoolkit::MakeProgressPicture(kBarHalfWidth);
    bar_.owner = this;
    bar_.rect = {kBarLeft, kBarTop, kBarRight, kBarTop + bar_.image.height()};
    const int shift = bar_.rect.bottom + 20 - question_.rect.top;
    for (auto* text : {&progressText_, &failureText_}) {
        text->owner = this;
        text->format = gui::DT_WORDBREAK;
        text->rect = {question_.rect.left, question_.rect.top + shift, question_.rect.right, question_.rect.bottom + shift};
    }
    progressText_.textColour = kGrey;
    failureText_.rect.bottom = kButtonTop - kButtonGap;  // the lines down to the button band
    failureText_.textColour = kOrange;
    failureText_.text = LoadString(texts.failure);

    LoadButton(cancelButton_, kCancelPicture, LoadString(kCancelText), gui::RGB(85, 85, 85), this);
    uitoolkit::PlaceImageItem(cancelButton_, kButtonTop, kCancelRight, std::nullopt, uitoolkit::IDCANCEL);
    int next_right = cancelButton_.rect.left - kButtonGap;
    if (opMode != kBatchInstall) {
        LoadButton(changeButton_, kStartPicture, LoadString(kChange), gui::RGB(255, 255, 255), this);
        uitoolkit::PlaceImageItem(changeButton_, kButtonTop, next_right, std::nullopt, kChangeFolderCommand);
        next_right = changeButton_.rect.left - kButtonGap;
        imageItems.push_back(&changeButton_);
    } else {
        changeButton_.visible = false;
    }
    LoadButton(startButton_, kStartPicture, LoadString(texts.start), gui::RGB(255, 255, 255), this);
    uitoolkit::PlaceImageItem(startButton_, kButtonTop, next_right, std::nullopt, kStartCommand);
    imageItems.push_back(&startButton_);
    imageItems.push_back(&cancelButton_);

    if (opMode != kBatchInstall) backupFolder = ReadBackupFolder(deviceKey);
    SetQuestion();
}

void CApkMsgBox::SetQuestion() {
    question_.text = opMode == kBatchInstall ? std::string(LoadString(kPlainQuestion)) : backupFolder + LoadString(kFolderQuestion);
    Invalidate();
}

void CApkMsgBox::TellOwner(std::uint32_t message) {
    if (page_) gui::SendMessage(page_, message, static_cast<gui::WPARAM>(opMode), 0);
}

void CApkMsgBox::Start() {
    TellOwner(pagebase::kMsgOperationStart);
    failed_ = false;
    view_ = View::Running;
    progressText_.text.clear();
    bar_.total = bar_.done = 0;
    uitoolkit::SetItemState(uitoolkit::kDisabled, startButton_);
    uitoolkit::SetItemState(uitoolkit::kDisabled, changeButton_);
    Invalidate();
}

void CApkMsgBox::ChangeFolder() {
    const std::string chosen = gui::ChooseFolder(this, LoadString(kChooseFolderTitle), backupFolder);
    // An empty path means that nothing was chosen; the folder and the question stay as they were.
    if (chosen.empty()) return;
    backupFolder = ChooseBackupFolder(chosen, deviceKey, opMode == kBackup);
    SetQuestion();
}

void CApkMsgBox::Cancel() {
    if (view_ == View::Running) {
        uitoolkit::CMessageWindow question(LoadString(kModeTexts[opMode].name), this, LoadString(kCancelQuestion), true);
        const QPointer<CApkMsgBox> alive(this);
        const int answer = question.DoModal();
        if (!alive || answer != uitoolkit::IDOK) return;
    }
    TellOwner(pagebase::kMsgOperationCancel);
    EndDialog(uitoolkit::IDCANCEL);
}

// Shared end of success and failure. The start and change buttons are both hidden and disabled,
// which leaves the former cancel button as the one way on.
void CApkMsgBox::Finish(bool failed) {
    view_ = View::Finished;
    failed_ = failed;
    SetTitle(LoadString(kModeTexts[opMode].name));  // no longer "正在备份"
    cancelButton_.text = LoadString(kOk);
    startButton_.visible = false;
    changeButton_.visible = false;
    uitoolkit::SetItemState(uitoolkit::kDisabled, startButton_);
    uitoolkit::SetItemState(uitoolkit::kDisabled, changeButton_);
    Invalidate();
}

void CApkMsgBox::ReportProgress(std::uint32_t total, std::uint32_t done, const std::string& name) {
    current_item_ = name;
    progressText_.text = LoadString(kModeTexts[opMode].prefix) + name;
    bar_.total = total;
    bar_.done = done;
    Invalidate();
}

void CApkMsgBox::ReportDone(const std::string& note) {
    progressText_.text = LoadString(kModeTexts[opMode].done) + (note.empty() ? std::string() : "\n" + note);
    bar_.total = bar_.done = 100;
    Finish(false);
}

void CApkMsgBox::ReportDisconnected() {
    ReportFailed({}, true, current_item_.empty() ? LoadString(kDisconnected) : LoadString(kItemCutOff, current_item_));
}

void CApkMsgBox::ReportFailed(const std::string& item, bool answered, const std::string& why) {
    if (!why.empty())
        failureText_.text = why;
    else if (!answered)
        failureText_.text = LoadString(kNoAnswer);
    else if (!item.empty())
        failureText_.text = LoadString(kModeTexts[opMode].item_failure, item);
    // A long account (a batch's failures) takes the bar's place as well: its counts tell what
    // the bar would.
    if (uitoolkit::WrappedTextHeight(failureText_) > failureText_.rect.Height()) {
        failureText_.rect.top = bar_.rect.top;
        bar_.visible = false;
    }
    TellOwner(pagebase::kMsgOperationCancel);
    Finish(true);
}

gui::LRESULT CApkMsgBox::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    // Closing from the desktop takes the same path as the cancel button, including the question
    // while the operation runs. An IDOK, as posted by a newer box, is not caught here and goes to
    // the base class.
    if (message == platform::WM_CLOSE) {
        Cancel();
        return 0;
    }
    if (message == platform::WM_COMMAND) {
        switch (wparam) {
            case kStartCommand: Start(); return 0;
            case kChangeFolderCommand: ChangeFolder(); return 0;
            case uitoolkit::IDCANCEL: Cancel(); return 0;
            default: break;
        }
    }
    return CPopupBoxDialog::WindowProc(message, wparam, lparam);
}

void CApkMsgBox::OnDraw(gui::Canvas& canvas) {
    CPopupBoxDialog::OnDraw(canvas);
    if (view_ == View::Confirming) {
        uitoolkit::DrawTextItem(canvas, heading_);
        uitoolkit::DrawSeparator(canvas, separator_, true);
        uitoolkit::DrawTextItem(canvas, question_);
    } else {
        uitoolkit::DrawProgressItem(canvas, bar_);
        uitoolkit::DrawTextItem(canvas, failed_ ? failureText_ : progressText_);
    }
    uitoolkit::DrawImageItem(canvas, startButton_);
    uitoolkit::DrawImageItem(canvas, changeButton_);
    uitoolkit::DrawImageItem(canvas, cancelButton_);
}

}  // namespace apps
