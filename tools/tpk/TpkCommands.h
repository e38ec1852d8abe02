#pragma once

#include <string>
#include <vector>

// The package tool, callable in-process (tests) as well as from main:
//   tpk pack OUT.tpk DIR [--version 0|1] [--key HEX]
//   tpk list FILE.tpk [--key HEX]
//   tpk extract FILE.tpk DIR [--key HEX]
// --settings FILE names the settings file whose "package_key" is the default key (default: the
// build's data folder). Returns the process exit code; messages go to standard error.
int runTpk(const std::vector<std::string>& args);
