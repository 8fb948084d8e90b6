#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace apkinspect {

// The value of `key` (with its '=', e.g. "versionName=") on the first line of `aapt d badging`
// output that starts with `line_prefix` ("package:", "application:"); nothing when there is no
// such line or the line has no such key.
//
// The line is read as aapt writes it: blank-separated key=value pairs. A value in single quotes
// may hold blanks; aapt escapes '"', '\' and line feeds there with a backslash but leaves the
// apostrophe as it is (label='It's Time'), so a quote closes the value only where the line ends
// or another key follows it. An unquoted value ends at the first blank. Only a CR is dropped
// from a line's end. A key or a prefix inside another value (a label holding
// "application: label='x' icon='y'") is never taken for one.
std::optional<std::string> FindBadgingValue(std::string_view output, std::string_view line_prefix, std::string_view key);

// What `aapt d badging` says of an APK's identity: each text empty when its key is missing,
// the version code none when missing or empty.
struct BadgingIdentity {
    std::string packageName, versionName, label, iconEntry;
    std::optional<int> versionCode;
};
BadgingIdentity ReadBadgingIdentity(std::string_view output);

// The application's label as a tablet of this locale ("zh-CN", "zh-Hans-CN", "pt") shows it:
// the line "application-label-<language>-<region>:" of that locale, else its language's, else
// the default label ("application: label="); empty when the APK has none.
std::string LabelForLocale(std::string_view output, std::string_view locale);

// The application's icon entry: "application: icon=", else (aapt stops before that line when a
// label has no default) the densest of the "application-icon-<density>:" lines; empty for none.
std::string IconEntryOf(std::string_view output);

// The leading decimal digits of a version code text as a number ("0012" → 12); 0 without any;
// at most INT_MAX.
int VersionCodeOf(std::string_view text);

}  // namespace apkinspect
