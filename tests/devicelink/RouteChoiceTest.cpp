/*
 * Checks ChooseRouteStep, which picks the next step towards a tablet from the facts gathered so
 * far and a set of limits. The first test gives it single situations, with values on both sides of
 * the limits. The second plays a whole round by writing each chosen step back as the last one
 * taken, as the chooser learns only from the facts what was already tried.
 */
#include "devicelink/RouteChoice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using devicelink::RouteFacts;
using devicelink::RouteStep;
using devicelink::TabletBlock;

// A usable tablet, listed by adb, in the middle of a round.
RouteFacts Usable(RouteStep last, int round = 1) {
    // The default round is 1 because round 0 differs: only there is a companion that may already
    // be running asked first. Fields not set here keep their defaults, and the cases change one or
    // two of them.
    RouteFacts facts;
    facts.interfaces = 1;
    facts.listed = true;
    facts.round = round;
    facts.installed = true;
    facts.last = last;
    return facts;
}

TEST(RouteChoiceTest, EachStepFollowsFromWhatTheTabletAnswered) {
    // In order: the wait for adb's listing, the companion's grace, and the last round. A limit
    // counts as reached when equalled: 999 ms unlisted still waits and 1000 gives up; 2999 ms of
    // silence goes to the next round and 3000 turns to adb alone.
    const devicelink::RouteLimits limits{1000, 3000, 5};
    // Some rows fix which fact wins. A block is shown even in round 9, past the limit of 5, and an
    // answer in round 5 still connects although that round is the last.
    struct Case {
        const char* name;
        RouteFacts facts;
        RouteStep step;
        std::string why;
    } cases[] = {
        {"no interface", [] { RouteFacts f; return f; }(), RouteStep::kNotConnected, ""},
        {"two interfaces", [] { RouteFacts f = Usable(RouteStep::kNone); f.interfaces = 2; return f; }(), RouteStep::kNotConnected, ""},
        {"not listed yet", [] { RouteFacts f = Usable(RouteStep::kNone); f.listed = false; f.listing_wait_ms = 999; return f; }(),
         RouteStep::kWaitForListing, ""},
        {"never listed", [] { RouteFacts f = Usable(RouteStep::kNone); f.listed = false; f.listing_wait_ms = 1000; return f; }(),
         RouteStep::kNotConnected, ""},
        {"unauthorized", [] { RouteFacts f = Usable(RouteStep::kNone); f.block = TabletBlock::kUnauthorized; return f; }(),
         RouteStep::kShowBlock, ""},
        {"blocked, past every round", [] { RouteFacts f = Usable(RouteStep::kNone, 9); f.block = TabletBlock::kOffline; return f; }(),
         RouteStep::kShowBlock, ""},
        {"first round: a running companion", Usable(RouteStep::kNone, 0), RouteStep::kAskRunningCompanion, ""},
        {"later round: no early question", Usable(RouteStep::kNone), RouteStep::kStartCompanion, ""},
        {"known not to answer", [] { RouteFacts f = Usable(RouteStep::kNone, 0); f.known_adb_only = true; return f; }(),
         RouteStep::kAskKnownAdbOnly, "known not to answer"},
        {"known, adb alone failed: the companion", [] { RouteFacts f = Usable(RouteStep::kAskKnownAdbOnly, 0); f.known_adb_only = true; return f; }(),
         RouteStep::kAskRunningCompanion, ""},
        {"running companion silent", Usable(RouteStep::kAskRunningCompanion, 0), RouteStep::kStartCompanion, ""},
        {"not installed", [] { RouteFacts f = Usable(RouteStep::kStartCompanion); f.installed = false; return f; }(), RouteStep::kAskAdbOnly,
         "not installed"},
        {"service refused", [] { RouteFacts f = Usable(RouteStep::kStartCompanion); f.service_refused = true; return f; }(),
         RouteStep::kAskAdbOnly, "service did not start"},
        {"silent past its grace", [] { RouteFacts f = Usable(RouteStep::kStartCompanion); f.usable_ms = 3000; return f; }(),
         RouteStep::kAskAdbOnly, "does not answer"},
        {"silent within its grace", [] { RouteFacts f = Usable(RouteStep::kStartCompanion); f.usable_ms = 2999; return f; }(),
         RouteStep::kNextRound, ""},
        {"adb alone failed too", Usable(RouteStep::kAskAdbOnly), RouteStep::kNextRound, ""},
        {"the last round", Usable(RouteStep::kAskAdbOnly, 5), RouteStep::kNotConnected, ""},
        {"answered", [] { RouteFacts f = Usable(RouteStep::kStartCompanion); f.answered = true; return f; }(), RouteStep::kConnected, ""},
        {"answered by adb alone", [] { RouteFacts f = Usable(RouteStep::kAskAdbOnly, 5); f.answered = true; return f; }(),
         RouteStep::kConnected, ""},
    };
    for (const auto& c : cases) {
        const auto choice = devicelink::ChooseRouteStep(c.facts, limits);
        EXPECT_EQ(choice.step, c.step) << c.name;
        // The reason may be a null pointer, which is compared as an empty string; building a
        // std::string from null would be undefined.
        EXPECT_EQ(choice.why ? std::string(choice.why) : std::string(), c.why) << c.name;
    }
}

// Taking every step a round offers ends the round: no step is chosen twice.
TEST(RouteChoiceTest, ARoundOfSilenceTakesEveryStepOnce) {
    // With a grace of 0 the silent companion is past it at once, so adb alone is asked in the same
    // round. With the 3000 above, the round could end before that step.
    const devicelink::RouteLimits limits{1000, 0, 5};
    RouteFacts facts = Usable(RouteStep::kNone, 0);
    // Adds the step that only a tablet known not to answer gets, so the round offers all four.
    facts.known_adb_only = true;
    std::vector<RouteStep> taken;
    for (;;) {
        const RouteStep step = devicelink::ChooseRouteStep(facts, limits).step;
        // Relies on the order of the enum: steps that ask something come no later than
        // kAskAdbOnly, and steps that end a round come after it. A new step has to be declared on
        // the right side.
        if (step > RouteStep::kAskAdbOnly) {
            EXPECT_EQ(step, RouteStep::kNextRound);
            break;
        }
        taken.push_back(step);
        facts.last = step;
        // Ends the loop if steps repeat: four are expected, and a fifth fails the test instead of
        // running forever.
        ASSERT_LT(taken.size(), 5u);
    }
    EXPECT_EQ(taken, (std::vector<RouteStep>{RouteStep::kAskKnownAdbOnly, RouteStep::kAskRunningCompanion, RouteStep::kStartCompanion,
                                             RouteStep::kAskAdbOnly}));
}

}  // namespace
