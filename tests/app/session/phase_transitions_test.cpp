// The table of moves between the session's phases: what a session does is
// allowed, everything else is refused.

#include "app/session/phase_transitions.h"

#include <gtest/gtest.h>

namespace {

using tolmira::SupportPhase;
using P = SupportPhase;

struct Move {
  P from;
  P to;
  bool allowed;
};

void PrintTo(const Move& move, std::ostream* out) {
  *out << tolmira::supportPhaseName(move.from) << " -> " << tolmira::supportPhaseName(move.to);
}

class PhaseTransitionTest : public ::testing::TestWithParam<Move> {};

TEST_P(PhaseTransitionTest, FollowsTheTable) {
  EXPECT_EQ(tolmira::isPhaseTransitionAllowed(GetParam().from, GetParam().to), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(Moves, PhaseTransitionTest,
                         ::testing::Values(Move{P::idle, P::requestingPermission, true},
                                           Move{P::error, P::requestingPermission, true},
                                           Move{P::requestingPermission, P::connecting, true},
                                           Move{P::connecting, P::waiting, true}, Move{P::waiting, P::connected, true},
                                           Move{P::connected, P::waiting, true},
                                           Move{P::connecting, P::connected, true}, Move{P::connected, P::error, true},
                                           Move{P::requestingPermission, P::error, true},
                                           Move{P::connected, P::idle, true}, Move{P::waiting, P::waiting, true},
                                           Move{P::idle, P::connected, true}, Move{P::error, P::connected, true},
                                           // Never: skipping the permission check, or a session out of nothing.
                                           Move{P::idle, P::connecting, false}, Move{P::idle, P::waiting, false},
                                           Move{P::idle, P::error, false}, Move{P::error, P::waiting, false},
                                           Move{P::waiting, P::requestingPermission, false},
                                           Move{P::connected, P::requestingPermission, false}));

TEST(RefusedTransitionTest, ARefusedMoveReachesTheHandler) {
  std::vector<std::pair<P, P>> refused;
  tolmira::setRefusedTransitionHandler([&](P from, P to) { refused.emplace_back(from, to); });
  tolmira::reportRefusedTransition(P::idle, P::connected);
  tolmira::setRefusedTransitionHandler({});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], std::make_pair(P::idle, P::connected));
}

}  // namespace
