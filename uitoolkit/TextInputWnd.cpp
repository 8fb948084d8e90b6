/*
 * Runs a small window that asks for one line of text and keeps it open until the text is accepted
 * or the user cancels. OnInitDialog builds the field, the buttons and the refusal line; until then
 * the text lives in `initial_`. An IDOK command reaches WindowProc, which asks `check_` first and
 * hands the command to the base class when there is no refusal. A static pointer records the
 * window initialised last, so that other code can find it through Open.
 */
#include "uitoolkit/TextInputWnd.h"

#include <QLineEdit>

#include "common/StringTable.h"
#include "uitoolkit/SkinImages.h"

namespace uitoolkit {
namespace {

enum SkinPicture { kOkButton = 126, kCancelButton = 127 };
constexpr gui::COLORREF kRefusalColour = gui::RGB(204, 51, 51);

CTextInputWnd*& OpenInputWindow() {
    static CTextInputWnd* open = nullptr;
    return open;
}

}  // namespace

CTextInputWnd::CTextInputWnd(std::string title, QWidget* owner, std::string prompt, std::string text, std::function<int(const std::string&)> check)
    : CPopupWindow(owner), prompt_(std::move(prompt)), initial_(std::move(text)), check_(std::move(check)) {
    title_ = std::move(title);
}

CTextInputWnd::~CTextInputWnd() {
    // Clears the pointer just when it is this window's, so destroying an older window leaves a
    // newer one registered.
    if (OpenInputWindow() == this) OpenInputWindow() = nullptr;
}

CTextInputWnd* CTextInputWnd::Open() { return OpenInputWindow(); }

std::string CTextInputWnd::Text() const { return field_ ? field_->text().toStdString() : initial_; }

// Works on the field itself, so it has an effect once OnInitDialog has run; before that the call
// changes nothing.
void CTextInputWnd::SetText(const std::string& text) {
    if (field_) field_->setText(QString::fromStdString(text));
}

void CTextInputWnd::OnInitDialog() {
    CPopupWindow::OnInitDialog();
    OpenInputWindow() = this;
    setFixedSize(kWidth, kHeight);
    setMask(RoundedRegion(kWidth, kHeight, kPopupCornerRadius));
    titleBar_ = PopupTitleBar(kWidth);

    messageItem.text = prompt_;
    messageItem.format = gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_END_ELLIPSIS;
    messageItem.rect = {30, 48, kWidth - 30, 72};
    field_ = new QLineEdit(this);
    field_->setFont(SharedTextFont());
    field_->setGeometry(30, 76, kWidth - 60, 28);
    field_->setStyleSheet("QLineEdit { border: 1px solid #c8c8c8; background: #ffffff; color: #333333; padding: 0 4px; }"
                          "QLineEdit:focus { border-color: #88ab4b; }");
    field_->setText(QString::fromStdString(initial_));
    // The name before its extension is what people change.
    const auto dot = field_->text().lastIndexOf('.');
    // "report.txt" selects "report" and "a.tar.gz" selects "a.tar". Without a dot, or with the
    // sole dot in front as in ".profile", the whole text is selected.
    field_->setSelection(0, dot > 0 ? dot : field_->text().size());
    // Return goes through the same IDOK command, so it cannot bypass `check_` in WindowProc.
    QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { gui::PostMessage(this, platform::WM_COMMAND, IDOK, 0); });
    field_->setFocus();
    refusal_.owner = this;
    refusal_.textColour = kRefusalColour;
    refusal_.format = gui::DT_LEFT | gui::DT_WORDBREAK;
    refusal_.rect = {30, 108, kWidth - 30, kHeight - 46};

    LoadPngResource(okButton.image, kOkButton, true);
    okButton.owner = this;
    okButton.text = common::LoadString(305);
    okButton.textColour = gui::RGB(255, 255, 255);
    LoadPngResource(cancelButton.image, kCancelButton, true);
    cancelButton.owner = this;
    cancelButton.text = common::LoadString(306);
    const int button_top = (kHeight - 42) + (40 - okButton.image.height()) / 2;
    // Cancel is placed first because OK takes its position from cancelButton.rect.
    PlaceImageItem(cancelButton, button_top, kWidth - 12, std::nullopt, IDCANCEL);
    PlaceImageItem(okButton, button_top, cancelButton.rect.left - 10, std::nullopt, IDOK);
    PlaceImageItem(closeButton, 0, kWidth, std::nullopt, IDCANCEL);
    imageItems.push_back(&cancelButton);
    imageItems.push_back(&okButton);
    CentreOnOwner(this, owner_);
}

gui::LRESULT CTextInputWnd::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    if (message == platform::WM_COMMAND && wparam == IDOK) {
        // Without a `check_` function every text is accepted.
        const int refused = check_ ? check_(Text()) : 0;
        if (refused != 0) {
            refusal_.text = common::LoadString(refused);
            Invalidate();
            if (field_) field_->setFocus();
            // Returning here keeps IDOK from the base class, which leaves the window open with the
            // typed text intact.
            return 0;
        }
    }
    if (message == platform::WM_KEYDOWN && wparam == platform::VK_ESCAPE) {
        EndDialog(IDCANCEL);
        return 0;
    }
    return CPopupWindow::WindowProc(message, wparam, lparam);
}

void CTextInputWnd::OnDraw(gui::Canvas& canvas) {
    DrawMessageFrame(canvas, width(), height(), titleBar_, title_);
    DrawImageItem(canvas, closeButton);
    DrawTextItem(canvas, messageItem);
    DrawTextItem(canvas, refusal_);
    DrawImageItem(canvas, okButton);
    DrawImageItem(canvas, cancelButton);
}

}  // namespace uitoolkit
