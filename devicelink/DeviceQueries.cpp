/*
 * Asks the companion for device details and storage sizes, one request cycle each. The lambda
 * handed to RunRequestCycle parses the reply file and writes straight into the caller's structure,
 * and its result feeds the code that the cycle returns. Codes this query defines go through
 * unchanged, while other failures of the channel are folded into the query's own connect-failed
 * code.
 */
#include "devicelink/DeviceQueries.h"

#include "xml/XmlDoc.h"

namespace devicelink {

std::uint32_t SizeFromText(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return 0;
    bool negative = false;
    // The sign is consumed here, so the digit loop starts behind it.
    if (text[at] == '-' || text[at] == '+') negative = text[at++] == '-';
    std::uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) value = value * 10 + static_cast<unsigned>(text[at] - '0');
    // A negative number wraps as unsigned arithmetic does: "-1" gives 4294967295. "4294967297"
    // gives 1, since the upper 32 bits are dropped.
    return static_cast<std::uint32_t>(negative ? 0 - value : value);
}

int GetDeviceInfo(ADBSocketMan& channel, DeviceDetails& details) {
    const int code = channel.RunRequestCycle("LGetDeviceInfo", kDeviceInfoRequestFailed, [&](const std::string& path) {
        xml::CXmlDoc doc;
        if (!doc.LoadFile(path)) return kDeviceInfoNotLoaded;
        if (!doc.FindNext()) return kDeviceInfoNoElement;
        // Filled by position: the attributes must stay in the order in which DeviceDetails
        // declares its members.
        details = {doc.GetAttribute("mode"), doc.GetAttribute("androidver"), doc.GetAttribute("kernalver"),
                   doc.GetAttribute("manufacturer"), doc.GetAttribute("macaddr")};
        return 0;
    });
    // The channel's copy is replaced only after success, so a failed query leaves the earlier
    // details there.
    if (code == 0)
        channel.SetDeviceInformation(
            {details.mode, details.android_version, details.kernel_version, details.manufacturer, details.mac_address});
    else if (code != kDeviceInfoRequestFailed && code != kDeviceInfoNotLoaded && code != kDeviceInfoNoElement)
        return kDeviceInfoConnectFailed;
    return code;
}

int GetStorageInfo(ADBSocketMan& channel, StorageFigures& figures) {
    const int code = channel.RunRequestCycle("LGetStorageInfo", kStorageRequestFailed, [&](const std::string& path) {
        xml::CXmlDoc doc;
        if (!doc.LoadFile(path)) return kStorageNotLoaded;
        // Unlike the device query, which accepts whichever element comes first, this needs one
        // named "StorageInfo".
        if (!doc.FindNext("StorageInfo")) return kStorageNoElement;
        doc.Enter();
        // Forward searches among the children: "Extern0" must come before "Data".
        if (doc.FindNext("Extern0")) {
            figures.sd_total = SizeFromText(doc.GetAttribute("totalSize"));
            figures.sd_free = SizeFromText(doc.GetAttribute("curUnusedSize"));
        }
        if (doc.FindNext("Data")) {
            figures.internal_total = SizeFromText(doc.GetAttribute("totalSize"));
            figures.internal_free = SizeFromText(doc.GetAttribute("curUnusedSize"));
        }
        return 0;
    });
    // A new failure code returned by the lambda must be added to this test, or it would be
    // reported as a connect failure.
    if (code != 0 && code != kStorageRequestFailed && code != kStorageNotLoaded && code != kStorageNoElement)
        return kStorageConnectFailed;
    return code;
}

}  // namespace devicelink
