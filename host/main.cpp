#include "host/program.h"

int main(int argc, char** argv) { return tolmira::host::runProgram(argc, argv); }
