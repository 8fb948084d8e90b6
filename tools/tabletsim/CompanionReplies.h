#pragma once

#include <string>
#include <vector>

namespace tabletsim {

class TabletState;
struct AppPackage;

// The XML the companion service answers with, as the suite's readers expect it.
std::string DeviceInfoReply(const TabletState& tablet);
std::string StorageInfoReply(const TabletState& tablet);
// <appsList> of the packages; with details, every attribute and the Base64 icon.
std::string AppListReply(const std::vector<const AppPackage*>& packages, bool with_details);

std::string EncodeBase64(const std::string& bytes);
std::string EscapeAttribute(const std::string& text);

}  // namespace tabletsim
