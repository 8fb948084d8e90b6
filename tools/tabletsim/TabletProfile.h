#pragma once

#include <optional>
#include <string_view>

namespace tabletsim {

// What the tablet imitates:
// kClassic: the described Android 4.4 tablet with the companion service (no adb features, eight
//   shell commands);
// kLegacy: an Android 4.4 tablet served by adb alone (toolbox shell in a pty, no shell_v2, no
//   exec:);
// kNougat: an Android 7 tablet (toybox of that age, shell_v2 and cmd, /data/app/<pkg>-<n>/);
// kModern: a current one as adb 29 meets it (shell v2, cmd, streamed install, toybox output,
//   randomised APK folders) whose companion never runs.
enum class TabletProfile { kClassic, kLegacy, kNougat, kModern };

// How the profile's adbd and shell differ where adb and the suite can tell.
struct ProfileTraits {
    std::string_view name;      // as the scenario file and --profile write it
    std::string_view features;  // the handshake's adb features, empty for none
    bool shell_in_pty;          // shell: output comes through a pty (LF as CR LF)
    bool shell_v2_and_exec;     // the shell protocol, exec: and cmd's streamed installs
    bool toybox;                // toybox tools (stat, tail, dd of=/dev/null, ls -l with links)
    bool dd_byte_flags;         // toybox dd knows iflag=skip_bytes,count_bytes (Android 10+)
};
const ProfileTraits& TraitsOf(TabletProfile profile);
std::optional<TabletProfile> ProfileNamed(std::string_view name);

}  // namespace tabletsim
