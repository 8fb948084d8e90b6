/*
 * Fills a simulated tablet's storage with a fixed set of files. Put stores each file's content and
 * then its time; the content is a generated PNG, a short text or a run of zeros that records only
 * its size. Times are offsets from one fixed date, not the clock, so they are the same on every
 * run. Card files follow only where the tablet has a card.
 */
#include "tools/tabletsim/DemoFiles.h"

#include <string>

#include "tools/tabletsim/GeneratedApps.h"

namespace tabletsim {
namespace {

constexpr std::int64_t kNewYear = 1767225600;  // 2026-01-01 00:00 UTC
constexpr std::int64_t kDay = 86400;
constexpr int kPictureSize = 320;

void Put(TabletState& tablet, const std::string& path, StoredFile content, std::int64_t time) {
    tablet.PutStoredFile(path, std::move(content));
    tablet.SetFileTime(path, time);
}

// Only the length is set, so a 48 MiB video needs no 48 MiB buffer here.
StoredFile Zeros(std::uint64_t size) {
    StoredFile file;
    file.zeros = size;
    return file;
}

std::string Two(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

}  // namespace

void AddDemoFiles(TabletState& tablet) {
    const std::string shared = "/sdcard/";
    // Pictures are 317 seconds apart and the name repeats the time: i = 11 gives 3487 s, so
    // IMG_20260101_085807. The hour in the name is fixed at 08, which holds while i * 317 stays
    // below 3600.
    for (int i = 0; i < 12; ++i) {
        const std::int64_t time = kNewYear + 8 * 3600 + i * 317;
        Put(tablet, shared + "DCIM/Camera/IMG_20260101_08" + Two(i * 317 / 60 % 60) + Two(i * 317 % 60) + ".png",
            SolidPng(kPictureSize, 0x3060A0u + static_cast<std::uint32_t>(i) * 0x0B1307u), time);
    }
    // 36610 s is 10:10:10, as in the name.
    Put(tablet, shared + "DCIM/Camera/VID_20260102_101010.mp4", Zeros(48u << 20), kNewYear + kDay + 36610);
    for (int i = 1; i <= 3; ++i)
        Put(tablet, shared + "Pictures/Screenshots/Screenshot_2025122" + std::to_string(i) + "-201500.png", SolidPng(kPictureSize, 0xE0E0E0u - 0x202020u * i),
            kNewYear - (10 - i) * kDay);
    Put(tablet, shared + "Documents/会议记录 第一季度.txt", std::string("第一季度会议记录\n1. 预算\n2. 新版平板助手\n"), kNewYear - 3 * kDay);
    Put(tablet, shared + "Documents/It's a \"quoted\" name.txt", std::string("A name with quotes in it.\n"), kNewYear - 5 * kDay);
    Put(tablet, shared + "Documents/projects/2026/q1/drafts/old/notes.txt", std::string("Found at the bottom of a deep folder.\n"), kNewYear - 40 * kDay);
    Put(tablet, shared + "Download/app-release.apk", Zeros(12u << 20), kNewYear - 9 * kDay);
    Put(tablet, shared + "Music/Recordings/voice_0001.amr", Zeros(23552), kNewYear - kDay);
    // No file goes into this folder, so it is made by itself.
    tablet.MakeFolder(shared + "Movies");
    if (tablet.sd_total_kb > 0 && tablet.profile != TabletProfile::kLegacy) {
        for (int i = 1; i <= 6; ++i)
            Put(tablet, std::string(kSdCardFolder) + "/Photos/holiday_" + Two(i) + ".png", SolidPng(kPictureSize, 0x58A050u + 0x101008u * i),
                kNewYear - 60 * kDay + i * 600);
        Put(tablet, std::string(kSdCardFolder) + "/Backup/contacts.vcf", std::string("BEGIN:VCARD\nVERSION:3.0\nFN:Demo\nEND:VCARD\n"),
            kNewYear - 30 * kDay);
    }
}

}  // namespace tabletsim
