// The state diagram of the support phases in docs/architecture.md draws the
// table of moves exactly: every arrow is an allowed move, every allowed move
// has its arrow. Changing one without the other fails here.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/session/phase_transitions.h"

namespace {

using tolmira::SupportPhase;
using Arrow = std::pair<SupportPhase, SupportPhase>;

constexpr SupportPhase kPhases[] = {SupportPhase::idle,       SupportPhase::requestingPermission,
                                    SupportPhase::connecting, SupportPhase::waiting,
                                    SupportPhase::connected,  SupportPhase::error};

std::optional<SupportPhase> phaseNamed(const std::string& name) {
  for (SupportPhase phase : kPhases)
    if (name == tolmira::supportPhaseName(phase)) return phase;
  return std::nullopt;
}

std::string describe(const Arrow& move) {
  return std::string(tolmira::supportPhaseName(move.first)) + " --> " + tolmira::supportPhaseName(move.second);
}

// The lines of the one ```mermaid block that holds a stateDiagram.
std::vector<std::string> diagramLines(const std::string& document) {
  std::istringstream in(document);
  std::vector<std::string> block;
  bool inBlock = false;
  for (std::string line; std::getline(in, line);) {
    if (!inBlock && line.rfind("```mermaid", 0) == 0) {
      inBlock = true;
      block.clear();
    } else if (inBlock && line.rfind("```", 0) == 0) {
      inBlock = false;
      if (!block.empty() && block.front().find("stateDiagram") != std::string::npos) return block;
    } else if (inBlock) {
      block.push_back(line);
    }
  }
  return {};
}

struct Diagram {
  std::set<Arrow> moves;
  std::vector<std::string> unreadable;
};

// Reads "from --> to" and "from --> to : label"; the start marker [*] draws
// no move of the table.
Diagram readDiagram(const std::vector<std::string>& lines) {
  static const std::regex arrow(R"(^\s*(\S+)\s*-->\s*([^\s:]+)\s*(:.*)?$)");
  Diagram diagram;
  for (const std::string& line : lines) {
    std::smatch match;
    if (!std::regex_match(line, match, arrow)) continue;
    if (match[1] == "[*]") continue;
    const auto from = phaseNamed(match[1]);
    const auto to = phaseNamed(match[2]);
    if (!from || !to)
      diagram.unreadable.push_back(line);
    else
      diagram.moves.insert({*from, *to});
  }
  return diagram;
}

TEST(PhaseDiagramTest, TheDocumentedDiagramDrawsTheTableOfMoves) {
  const std::string path = std::string(TOLMIRA_SOURCE_DIR) + "/docs/architecture.md";
  std::ifstream file(path);
  ASSERT_TRUE(file) << "cannot read " << path;
  std::stringstream text;
  text << file.rdbuf();
  const auto lines = diagramLines(text.str());
  ASSERT_FALSE(lines.empty()) << path << " has no ```mermaid stateDiagram block";
  const Diagram diagram = readDiagram(lines);
  EXPECT_TRUE(diagram.unreadable.empty())
      << "arrows between unknown phases: " << ::testing::PrintToString(diagram.unreadable);

  for (SupportPhase from : kPhases) {
    for (SupportPhase to : kPhases) {
      if (from == to) continue;
      const Arrow move{from, to};
      const bool drawn = diagram.moves.count(move) > 0;
      if (tolmira::isPhaseTransitionAllowed(from, to))
        EXPECT_TRUE(drawn) << "the table allows " << describe(move) << " but the diagram has no such arrow";
      else
        EXPECT_FALSE(drawn) << "the diagram draws " << describe(move) << " but the table refuses it";
    }
  }
}

TEST(PhaseDiagramTest, ReadsArrowsWithAndWithoutLabels) {
  const Diagram diagram =
      readDiagram({"stateDiagram-v2", "    [*] --> idle", "    idle --> requestingPermission : Start",
                   "    connected --> waiting", "    idle --> nowhere"});
  EXPECT_EQ(diagram.moves, (std::set<Arrow>{{SupportPhase::idle, SupportPhase::requestingPermission},
                                            {SupportPhase::connected, SupportPhase::waiting}}));
  EXPECT_EQ(diagram.unreadable, std::vector<std::string>{"    idle --> nowhere"});
}

}  // namespace
