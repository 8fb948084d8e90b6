#pragma once

#include <cstdint>
#include <string>

#include "tools/tabletsim/TabletState.h"

namespace tabletsim {

// A real PNG: `size` × `size` pixels of one colour (0xRRGGBB), stored without compression.
std::string SolidPng(int size, std::uint32_t rgb);

// Adds `count` user apps com.generated.app0001 … with labels "应用 0001" …, sizes and versions
// that differ, each with its own icon colour.
void AddGeneratedApps(TabletState& tablet, int count);

}  // namespace tabletsim
