#include "devicelink/RouteChoice.h"

namespace devicelink {

RouteChoice ChooseRouteStep(const RouteFacts& facts, const RouteLimits& limits) {
    // Not exactly one tablet: nothing to wait for (and no endless retry).
    if (facts.interfaces != 1) return {RouteStep::kNotConnected};
    if (!facts.listed)
        return {facts.listing_wait_ms >= limits.listing_wait_ms ? RouteStep::kNotConnected : RouteStep::kWaitForListing};
    if (facts.block != TabletBlock::kNone) return {RouteStep::kShowBlock};
    if (facts.answered) return {RouteStep::kConnected};
    const RouteStep last = facts.last;
    if (last < RouteStep::kAskKnownAdbOnly && facts.known_adb_only) return {RouteStep::kAskKnownAdbOnly, "known not to answer"};
    // The first query may have come before adb listed the tablet: a companion that runs
    // already (the tablet was here before) is asked once more before anything is installed.
    if (last < RouteStep::kAskRunningCompanion && facts.round == 0) return {RouteStep::kAskRunningCompanion};
    if (last < RouteStep::kStartCompanion) return {RouteStep::kStartCompanion};
    if (last < RouteStep::kAskAdbOnly) {
        const char* why = !facts.installed               ? "not installed"
                          : facts.service_refused        ? "service did not start"
                          : facts.usable_ms >= limits.companion_grace_ms ? "does not answer"
                                                          : nullptr;
        if (why) return {RouteStep::kAskAdbOnly, why};
    }
    if (facts.round >= limits.companion_rounds) return {RouteStep::kNotConnected};
    return {RouteStep::kNextRound};
}

}  // namespace devicelink
