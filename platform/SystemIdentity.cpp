/*
 * Reads the host's hardware address from the system's interface list, and derives a Windows locale
 * number from the environment through a fixed table. The two lookups share no state.
 */
#include "platform/SystemIdentity.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {

struct LocaleId {
    std::string_view name;
    std::uint32_t id;
};

constexpr LocaleId kLocaleIds[] = {
    {"zh_CN", 2052}, {"zh_SG", 4100}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"en_US", 1033}, {"en_GB", 2057},
    {"en_AU", 3081}, {"en_CA", 4105}, {"ja_JP", 1041}, {"ko_KR", 1042}, {"de_DE", 1031}, {"fr_FR", 1036},
    {"es_ES", 3082}, {"it_IT", 1040}, {"pt_BR", 1046}, {"pt_PT", 2070}, {"ru_RU", 1049}, {"nl_NL", 1043},
    {"pl_PL", 1045}, {"tr_TR", 1055}, {"ar_SA", 1025}, {"th_TH", 1054}, {"vi_VN", 1066}, {"id_ID", 1057},
};
constexpr std::uint32_t kDefaultLocaleId = 1033;

}  // namespace

std::optional<std::array<std::uint8_t, 6>> FirstAdapterAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::array<std::uint8_t, 6>> best;
    int best_index = 0;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An entry may carry no address at all, and only an AF_PACKET one is a sockaddr_ll, so
        // these tests must come before the cast.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != 6) continue;
        std::array<std::uint8_t, 6> address{};
        bool zero = true;
        for (int i = 0; i < 6; ++i) {
            address[static_cast<std::size_t>(i)] = link->sll_addr[i];
            zero = zero && link->sll_addr[i] == 0;
        }
        // The list's order is not relied on: with indexes 3 and then 2, the second replaces the
        // first.
        if (zero || (best && link->sll_ifindex >= best_index)) continue;
        best = address;
        best_index = link->sll_ifindex;
    }
    ::freeifaddrs(list);
    return best;
}

std::uint32_t LocaleIdOf(std::string_view locale_name) {
    // "de_DE.UTF-8" is cut to "de_DE"; without '.' or '@' the whole name stays. The match is
    // exact, so a bare "de" gets the default.
    const std::string_view base = locale_name.substr(0, locale_name.find_first_of(".@"));
    for (const auto& entry : kLocaleIds)
        if (entry.name == base) return entry.id;
    return kDefaultLocaleId;
}

std::uint32_t SystemLocaleId() {
    // An empty variable counts as unset. The first non-empty one decides even when its locale is
    // unknown: LC_ALL=C gives 1033 although LANG says de_DE.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return LocaleIdOf(value);
    return kDefaultLocaleId;
}

}  // namespace platform
