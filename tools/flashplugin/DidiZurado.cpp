// The sample flashing plug-in "DidiZurado.Plg": it honours the flashing plug-in's contract
// and simulates a flash. It accepts sample images only (SampleImage.h), watches the USB
// devices for a tablet in its flashing mode (vendor 2207, product efe0, as the simulated
// tablet shows one), and flashes it as the image says: start, the format question when asked
// for, the progress reports, then failure or success. A tablet that vanishes mid-flash is a
// failure. After a success it tells the tablet (a file in the device's folder, the
// simulation's stand-in for the USB talk), and the tablet starts again as a normal tablet.
// A tablet it does not flash by itself (flashed once in this stay, or no image yet) is
// reported as waiting, and flashed when the page asks (DIDI_MSG_FLASH_NOW).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "firmware/FlashPluginApi.h"
#include "tools/flashplugin/SampleImage.h"

namespace {

using flashplugin::SampleImage;

constexpr const char* kFlashVendor = "2207";
constexpr const char* kFlashProduct = "efe0";
constexpr const char* kFlashDoneFile = "flash-done";
constexpr auto kScanInterval = std::chrono::milliseconds(100);

enum FailReason { kImageFailed = 1, kTabletGone = 2 };

std::string ReadLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The folder of a USB device in flashing mode, if one is there now.
std::optional<std::filesystem::path> FlashingDevice() {
    const char* root = std::getenv("DAVIRA_SYSFS_ROOT");
    const std::filesystem::path devices = std::filesystem::path(root && *root ? root : "/sys") / "bus/usb/devices";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(devices, error))
        if (ReadLine(entry.path() / "idVendor") == kFlashVendor && ReadLine(entry.path() / "idProduct") == kFlashProduct)
            return entry.path();
    return std::nullopt;
}

struct Callbacks {
    DidiCallback started, progress, failed, waiting, succeeded, askFormat;
};

class Flasher {
public:
    ~Flasher() { Stop(); }

    // A refused image clears the choice: a flash never takes the image chosen before it.
    int32_t SetImage(const char* path) {
        auto image = path ? flashplugin::ReadSampleImage(path) : std::nullopt;
        std::lock_guard guard(lock_);
        image_ = std::move(image);
        return image_ ? 0 : 1;
    }

    int32_t Initialise(const Callbacks& callbacks) {
        std::lock_guard guard(lock_);
        if (worker_.joinable()) return 1;
        callbacks_ = callbacks;
        worker_ = std::thread([this] { Watch(); });
        return 0;
    }

    void Hooked() { ++hooked_; }
    void FlashNow() {
        {
            std::lock_guard guard(lock_);
            flash_now_ = true;
        }
        wake_.notify_all();
    }
    void ReportProgress(int32_t percent) {
        if (callbacks_.progress) callbacks_.progress(0, percent);
    }
    int32_t HookedMessages() const { return hooked_; }
    int32_t LastFormatAnswer() const { return formatAnswer_; }

    // The plug-in's threads end before its module goes.
    void Stop() {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

private:
    // False when stopping; the watch's pause also ends at the page's request.
    bool Pause(std::chrono::milliseconds period, bool until_asked = false) {
        std::unique_lock guard(lock_);
        if (period.count() > 0) wake_.wait_for(guard, period, [&] { return stopping_ || (until_asked && flash_now_); });
        return !stopping_;
    }

    // One flash by itself per stay of the tablet in its flashing mode (a stay is known by the
    // device number its enumeration got); more when the page asks.
    void Watch() {
        std::string flashed_stay;
        bool told_waiting = false;
        while (Pause(kScanInterval, true)) {
            const auto device = FlashingDevice();
            std::optional<SampleImage> image;
            bool asked = false;
            {
                std::lock_guard guard(lock_);
                image = image_;
                asked = std::exchange(flash_now_, false);
            }
            const std::string stay = device ? device->string() + "#" + ReadLine(*device / "devnum") : std::string();
            if (device && image && (stay != flashed_stay || asked)) {
                flashed_stay = stay;
                told_waiting = false;
                Flash(*image, *device);
                continue;
            }
            if (told_waiting != device.has_value()) {
                told_waiting = device.has_value();
                callbacks_.waiting(0, told_waiting ? 1 : 0);
            }
        }
    }

    void Flash(const SampleImage& image, const std::filesystem::path& device) {
        callbacks_.started(0, 0);
        if (image.askFormat) formatAnswer_ = callbacks_.askFormat(0, 0);
        for (const int percent : image.progress) {
            if (!Pause(std::chrono::milliseconds(image.stepMs))) return;
            if (!std::filesystem::exists(device)) {
                callbacks_.failed(kTabletGone, 0);
                return;
            }
            callbacks_.progress(0, percent);
            if (image.failAfter && percent >= *image.failAfter) {
                callbacks_.failed(kImageFailed, 0);
                return;
            }
        }
        callbacks_.succeeded(0, 0);
        std::ofstream(device / kFlashDoneFile) << "ok\n";
    }

    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool flash_now_ = false;
    std::optional<SampleImage> image_;
    Callbacks callbacks_{};
    std::thread worker_;
    std::atomic<int32_t> hooked_{0};
    std::atomic<int32_t> formatAnswer_{-1};
};

Flasher& TheFlasher() {
    static Flasher flasher;  // destroyed when the module is unloaded
    return flasher;
}

int32_t SetImage(const char* path) { return TheFlasher().SetImage(path); }
// Slot 1: the answer to the last format question (-1: none asked yet).
int32_t LastFormatAnswer() { return TheFlasher().LastFormatAnswer(); }
// Slot 2: how many page messages the hook has seen.
int32_t HookedMessages() { return TheFlasher().HookedMessages(); }

int32_t Initialise(DidiPageHandle page, DidiCallback started, DidiCallback progress, DidiCallback failed, DidiCallback waiting,
                   DidiCallback succeeded, DidiCallback, DidiCallback, DidiCallback ask_format) {
    if (!page || !started || !progress || !failed || !waiting || !succeeded || !ask_format) return 1;
    return TheFlasher().Initialise({started, progress, failed, waiting, succeeded, ask_format});
}

// WM_APP + 1 to the page: the plug-in reports wparam as its progress from inside the hook, as
// a plug-in that acts on the page's own messages would.
constexpr uint32_t kReportFromHook = 0x8000 + 1;

void MessageHook(DidiPageHandle, uint32_t message, uintptr_t wparam, intptr_t) {
    TheFlasher().Hooked();
    if (message == kReportFromHook) TheFlasher().ReportProgress(static_cast<int32_t>(wparam));
    if (message == DIDI_MSG_FLASH_NOW) TheFlasher().FlashNow();
}

DidiZuradoApi kInterface = {SetImage, LastFormatAnswer, HookedMessages, Initialise, MessageHook};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* GetInterface(const char*) { return &kInterface; }
