#pragma once

namespace tolmira::host {

// The whole program: the start-up check (management commands and refused
// unattended launches end here, before any display is touched), then the
// Qt application, the main window and the event loop. Returns the exit status.
int runProgram(int argc, char** argv);

}  // namespace tolmira::host
