/*
 * Hands the arguments after the program name to runTpk.
 */
#include "tools/tpk/TpkCommands.h"

int main(int argc, char** argv)
{
    return runTpk(std::vector<std::string>(argv + 1, argv + argc));
}
