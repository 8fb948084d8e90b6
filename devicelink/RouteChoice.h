#pragma once

#include "devicelink/AdbDeviceReplies.h"

namespace devicelink {

// What connecting the arrived tablet does next. The steps of one round come in this order;
// each is taken at most once a round.
enum class RouteStep {
    kNone,                // nothing yet this round
    kAskKnownAdbOnly,     // a tablet whose companion never answered: adb alone first
    kAskRunningCompanion, // the first round: a companion that runs already may answer at once
    kStartCompanion,      // install it (once a pass), start its service and ask it
    kAskAdbOnly,          // the companion cannot serve: adb alone
    kConnected,           // the last question was answered: the device view
    kWaitForListing,      // adb does not list the tablet yet: look again shortly
    kShowBlock,           // adb lists it but cannot use it: say why and look again
    kNextRound,           // wait a moment, then another round
    kNotConnected,        // nothing to connect: the welcome view
};

// What is known of the tablet and of this round when the next step is chosen.
struct RouteFacts {
    int interfaces = 0;                     // ADB interfaces present
    bool listed = false;                    // the adb server lists exactly one tablet
    TabletBlock block = TabletBlock::kNone; // what keeps adb from using it
    int listing_wait_ms = 0;                // how long this pass has waited for the listing
    int usable_ms = 0;                      // how long the tablet has been usable this pass
    int round = 0;                          // rounds with a usable tablet, from 0
    bool known_adb_only = false;            // its companion did not answer earlier this session
    bool installed = false;                 // the companion installed in this pass
    bool service_refused = false;           // its service said "Error:" when started
    RouteStep last = RouteStep::kNone;      // the last step taken this round
    bool answered = false;                  // the last step's question was answered
};

struct RouteLimits {
    int listing_wait_ms = 60000;    // an interface adb never lists: then the welcome view
    int companion_grace_ms = 3000;  // a started companion may take this long to listen
    int companion_rounds = 240;
};

struct RouteChoice {
    RouteStep step;
    const char* why = nullptr;  // with kAskAdbOnly and kAskKnownAdbOnly: why not the companion
};

// The one place that decides between the companion and adb alone and when to give up.
RouteChoice ChooseRouteStep(const RouteFacts& facts, const RouteLimits& limits);

}  // namespace devicelink
