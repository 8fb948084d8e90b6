#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/ToolsWorker.h"

namespace apps {

// Up to three names, "、" between them; more are told as "a、b、c 等 N 个应用".
std::string NameFew(const std::vector<std::string>& names);

// How a restore or batch install with failures ended, in words: how many items were done and
// how many failed (and how many were not tried after the tablet stopped answering), then the
// failed items grouped by their reason ("a.apk、b.apk：<why>"). One item alone that failed is
// just its line.
std::string InstallFailureSummary(int mode, std::uint32_t succeeded, std::uint32_t not_tried,
                                  const std::vector<CToolsWorker::ItemFailure>& failures);

}  // namespace apps
