#include "tools/tabletsim/TabletProfile.h"

#include <array>

namespace tabletsim {
namespace {

// What Android 13 advertises; adb 29 acts on those it knows (shell protocol v2, "cmd",
// stat/list v2, "abb_exec" installs) and ignores the rest.
constexpr std::string_view kModernFeatures =
    "shell_v2,cmd,stat_v2,ls_v2,fixed_push_mkdir,apex,abb,fixed_push_symlink_timestamp,abb_exec,remount_shell,track_app,"
    "sendrecv_v2,sendrecv_v2_brotli,sendrecv_v2_lz4,sendrecv_v2_zstd,sendrecv_v2_dry_run_send";

constexpr std::array<std::pair<TabletProfile, ProfileTraits>, 4> kProfiles = {{
    {TabletProfile::kClassic, {"classic", "", false, false, false, false}},
    {TabletProfile::kLegacy, {"legacy", "", true, false, false, false}},
    // Android 7's adbd: the shell protocol and cmd; stat_v2 came with 8.
    {TabletProfile::kNougat, {"nougat", "shell_v2,cmd", false, true, true, false}},
    {TabletProfile::kModern, {"modern", kModernFeatures, false, true, true, true}},
}};

}  // namespace

const ProfileTraits& TraitsOf(TabletProfile profile) {
    for (const auto& [known, traits] : kProfiles)
        if (known == profile) return traits;
    return kProfiles.front().second;
}

std::optional<TabletProfile> ProfileNamed(std::string_view name) {
    for (const auto& [profile, traits] : kProfiles)
        if (traits.name == name) return profile;
    return std::nullopt;
}

}  // namespace tabletsim
