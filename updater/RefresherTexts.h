#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace updater {

// Whether the arguments ask for a report when the installed version is current: "/s" in any
// of them, in any case, also inside a longer word. The program path is not an argument: a
// folder whose name starts with "s" must not count.
bool ReportWhenCurrent(const std::vector<std::string>& arguments);

// The new-version prompt: the language's text 8 with its first two "%s" replaced by the
// version. Nothing else in the text is a conversion: "%d" or "%n" stay as they are, so no
// language file can make the prompt read or write memory.
std::string NewVersionPrompt(const std::string& format, const std::string& version);

// "安装包大小%d K" below 1 MiB (whole KiB), else "安装包大小%.2fM".
std::string PackageSizeText(std::uint64_t total_bytes);

// The downloaded share in per cent, 0..100; a total below 100 bytes counts by the byte, not
// by a division by zero.
int DownloadedPercent(std::uint64_t done_bytes, std::uint64_t total_bytes);

// The status line while downloading: the size text and "，已经下载N%".
std::string DownloadedText(const std::string& size_text, int percent);

}  // namespace updater
