#include "tools/launchctl/launch_agent_unit.h"

#include <algorithm>

namespace tolmira::launchctl {
namespace {

bool validLabel(const std::string& label) {
  if (label.empty() || label.size() > 200 || label.front() == '.' || label.front() == '-') return false;
  return std::all_of(label.begin(), label.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

bool hasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// One argument of a unit's command line: quoted, with the characters systemd
// would otherwise read as escapes, specifiers or variables made literal.
std::string quoted(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '%':
        out += "%%";
        break;
      case '$':
        out += "$$";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

bool flag(const os::PropertyList& list, const char* key) {
  const os::PropertyList* value = list.find(key);
  if (!value) return false;
  const bool* yes = value->boolean();
  if (!yes) throw AgentError(std::string(key) + " must be true or false");
  return *yes;
}

bool limitedToGraphicalSessions(const os::PropertyList& list) {
  const os::PropertyList* value = list.find("LimitLoadToSessionType");
  if (!value) return false;
  if (const std::string* type = value->string()) return *type == "Aqua";
  if (const auto* types = value->array())
    return std::any_of(types->begin(), types->end(),
                       [](const os::PropertyList& item) { return item.string() && *item.string() == "Aqua"; });
  throw AgentError("LimitLoadToSessionType must be a string or an array of strings");
}

}  // namespace

LaunchAgent launchAgentFrom(const os::PropertyList& list) {
  if (!list.dictionary()) throw AgentError("the property list is not a dictionary");
  LaunchAgent agent;
  const os::PropertyList* label = list.find("Label");
  if (!label || !label->string() || !validLabel(*label->string()))
    throw AgentError("Label must be letters, digits, '.', '_' or '-'");
  agent.label = *label->string();

  const os::PropertyList* arguments = list.find("ProgramArguments");
  if (arguments) {
    if (!arguments->array()) throw AgentError("ProgramArguments must be an array of strings");
    for (const auto& item : *arguments->array()) {
      if (!item.string()) throw AgentError("ProgramArguments must be an array of strings");
      agent.programArguments.push_back(*item.string());
    }
  }
  if (const os::PropertyList* program = list.find("Program")) {
    if (!program->string()) throw AgentError("Program must be a string");
    if (agent.programArguments.empty())
      agent.programArguments.push_back(*program->string());
    else
      agent.programArguments.front() = *program->string();
  }
  if (agent.programArguments.empty()) throw AgentError("the agent names no program");
  if (agent.programArguments.front().empty() || agent.programArguments.front().front() != '/')
    throw AgentError("the program must be an absolute path");
  for (const auto& argument : agent.programArguments)
    if (hasControlCharacter(argument)) throw AgentError("a program argument holds a control character");

  agent.runAtLoad = flag(list, "RunAtLoad");
  agent.keepAlive = flag(list, "KeepAlive");
  agent.graphicalSessionOnly = limitedToGraphicalSessions(list);
  return agent;
}

std::string unitNameFor(const std::string& label) { return label + ".service"; }

std::string unitFileFor(const LaunchAgent& agent) {
  std::string command;
  for (const auto& argument : agent.programArguments) command += (command.empty() ? "" : " ") + quoted(argument);

  std::string unit = "# Written by launchctl bootstrap for the launch agent " + agent.label +
                     ".\n# launchctl bootout removes it.\n[Unit]\nDescription=" + agent.label +
                     "\n"
                     // launchd never gives up on an agent it keeps alive.
                     "StartLimitIntervalSec=0\n";
  if (agent.graphicalSessionOnly)
    unit += "PartOf=graphical-session.target\nAfter=graphical-session.target\nRequisite=graphical-session.target\n";
  unit += "\n[Service]\nType=simple\nExecStart=" + command + "\n";
  // Exit status 2 is a launch the program refused (unattended access turned
  // off, or its settings unreadable): starting it again cannot help.
  unit += agent.keepAlive ? "Restart=always\nRestartSec=10\nRestartPreventExitStatus=2\n" : "Restart=no\n";
  unit += "\n[Install]\nWantedBy=";
  unit += agent.graphicalSessionOnly ? "graphical-session.target\n" : "default.target\n";
  return unit;
}

}  // namespace tolmira::launchctl
