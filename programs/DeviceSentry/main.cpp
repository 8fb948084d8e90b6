/*
 * Exits with whatever RunDeviceSentry returns for the full argument list.
 */
#include <string>
#include <vector>

#include "devicewatch/DeviceSentry.h"

int main(int argc, char** argv) { return DeviceDetectLibrary::RunDeviceSentry(std::vector<std::string>(argv, argv + argc)); }
