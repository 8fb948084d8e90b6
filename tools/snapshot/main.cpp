// Renders one of the suite's windows, in a chosen state, to a PNG without a display:
//   snapshot <program folder> <window> <out.png>
// Windows: main-window, main-connecting, main-connected, usb-guide, message-one, message-two, message-long, message-disabled, toast, popup-box.
#include <QApplication>
#include <QPainter>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/AppValues.h"
#include "shell/AppMessages.h"
#include "shell/UsbDebugGuide.h"
#include "shell/VErurizAve.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"

namespace {

using Maker = std::function<std::unique_ptr<gui::Window>()>;

// The main window with its home page showing one of its views (no connection flow runs).
std::unique_ptr<gui::Window> Main(int home_state) {
    shell::CHomeWnd::Timing timing;
    timing.start_flow = false;
    auto window = std::make_unique<shell::VErurizAve>(timing);
    window->Initialise();
    const devicelink::DeviceDetails details{"SimTab 7 Pro", "4.4.2", "3.4.39", "Ruroz", "02:00:00:4e:2d:01"};
    const devicelink::StorageFigures figures{13631488, 9437184, 31457280, 22020096};
    window->HomePage()->PreviewState(home_state, details, figures, home_state == shell::CHomeWnd::kConnecting ? 209 : 141);
    if (home_state == shell::CHomeWnd::kConnected) gui::SendMessage(window.get(), shell::kMsgStatusText, 218, 0);
    return window;
}

const std::map<std::string, Maker>& Windows() {
    using namespace uitoolkit;
    static const std::map<std::string, Maker> windows = {
        {"message-one", [] { return std::make_unique<CMessageWindow>("提示", nullptr, "设备已连接", false); }},
        {"message-two", [] { return std::make_unique<CMessageWindow>("提示", nullptr, "确定要卸载选中的应用吗？", true); }},
        {"message-long",
         [] {
             std::string text;
             for (int i = 0; i < 6; ++i) text += "安装失败：设备存储空间不足，请清理不需要的应用和文件后重试。";
             return std::make_unique<CMessageWindow>("安装应用", nullptr, text, true);
         }},
        {"message-disabled",
         [] {
             auto window = std::make_unique<CMessageWindow>("备份应用", nullptr, "正在备份，请稍候……", false);
             window->Initialise();
             window->EnableMessageButtons(false);
             return std::unique_ptr<gui::Window>(std::move(window));
         }},
        {"toast", [] { return std::make_unique<CToastWnd>("已加入下载队列", nullptr); }},
        {"main-window", [] { return Main(shell::CHomeWnd::kNotConnected); }},
        {"main-connecting", [] { return Main(shell::CHomeWnd::kConnecting); }},
        {"main-connected", [] { return Main(shell::CHomeWnd::kConnected); }},
        {"usb-guide", [] { return std::make_unique<shell::CUSBDebugTipsWnd>(nullptr); }},
        {"popup-box",
         [] {
             auto box = std::make_unique<CPopupBoxDialog>(nullptr);
             box->SetTitle("备份应用");
             return std::unique_ptr<gui::Window>(std::move(box));
         }},
    };
    return windows;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto it = argc == 4 ? Windows().find(argv[2]) : Windows().end();
    if (it == Windows().end()) {
        std::fprintf(stderr, "usage: snapshot <program folder> <window> <out.png>\nwindows:");
        for (const auto& [name, maker] : Windows()) std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    if (!uitoolkit::OpenSkinLibrary(std::string(argv[1]) + "/Zorizi_Ziv.so")) {
        std::fprintf(stderr, "snapshot: no skin library in %s\n", argv[1]);
        return 1;
    }
    shell::App().ExeDir = std::string(argv[1]) + "/";
    shell::App().ProductCaption = shell::kProductCaption;
    auto window = it->second();
    window->Initialise();
    QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // A real desktop cuts the window to its shape; do the same here.
    if (!window->mask().isEmpty()) {
        QImage shaped(shot.size(), QImage::Format_ARGB32);
        shaped.fill(Qt::transparent);
        QPainter painter(&shaped);
        painter.setClipRegion(window->mask());
        painter.drawImage(0, 0, shot);
        painter.end();
        shot = shaped;
    }
    return shot.save(argv[3]) ? 0 : 1;
}
