// Where this program's executable is, so that an installed program finds its shared files
// wherever the installation was put.
#pragma once

#include <string>

// The folder holding the running executable (from /proc/self/exe); empty where the system does not say.
std::string HostExecutableFolder();
