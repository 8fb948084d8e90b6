#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace apps {

// What a tablet can take of an app set: its processor's ABIs, its preferred first
// (ro.product.cpu.abilist), and its screen density in dpi (ro.sf.lcd_density); either may be
// unknown (empty, 0), and then every split of that kind is kept.
struct TabletFit {
    std::vector<std::string> abis;
    int density = 0;
};
// From `getprop` output; ro.product.cpu.abi and abi2 where there is no list (Android before 5).
TabletFit ReadTabletFit(std::string_view getprop);

// The files of a backed-up app set to install on that tablet: the base, the ABI split of the
// most preferred ABI it has, the density split nearest the tablet's (the smallest as dense, else
// the densest), and every other split (languages, features). `left_out` names the splits not
// taken; `fits` is false when the set has ABI splits and none for the tablet.
struct FittingSet {
    std::vector<std::string> files, left_out;
    bool fits = true;
};
FittingSet FitSet(const std::vector<std::string>& files, const TabletFit& tablet);

}  // namespace apps
