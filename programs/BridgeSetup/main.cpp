/*
 * Hands the whole command line, program name included, to RunBridgeSetup.
 */
#include <string>
#include <vector>

#include "driversetup/BridgeSetup.h"

int main(int argc, char** argv) { return driversetup::RunBridgeSetup(std::vector<std::string>(argv, argv + argc)); }
