#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tabletsim/TabletState.h"

namespace tabletsim {

// Pieces the tablet's tools print alike.

// The package manager's own (hash) order, never sorted.
std::vector<AppPackage> PackagesInManagerOrder(const TabletState& tablet);

// "2024-05-01 12:33:04", or without seconds as ls shows it.
std::string DateTime(std::int64_t seconds, bool with_seconds);

// toybox's human-readable size: "0", "572K", "9.8G", "52G"; one decimal below 10.
std::string HumanSize(std::uint64_t bytes);

ShellResult Fail(std::string error, int code = 1);

}  // namespace tabletsim
