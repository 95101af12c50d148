#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/VirtualMac/DaemonSupervisor.h"

namespace virtualmac {

// Whether `plistName` names a file of that folder and nothing beyond it.
bool isPropertyListName(const std::string& plistName);

// Where in an application bundle the property lists of the daemons it registers lie.
inline constexpr std::string_view kBundledDaemonsFolder = "Contents/Library/LaunchDaemons";

// Where an application bundle keeps the property list of a daemon it registers.
std::filesystem::path bundledDaemonPropertyList(const std::filesystem::path& bundle,
                                                const std::string& plistName);

// A daemon property list shipped inside an application bundle, as parsed.
struct BundledDaemonDefinition {
    // The program is the bundle's path joined with `program`.
    DaemonDefinition definition;
    // The program's path relative to the bundle: names only, inside it.
    std::filesystem::path program;
};

// Parses a daemon property list shipped inside an application bundle: `Label` (isDaemonLabel)
// and `BundleProgram`, the program's path relative to the bundle (which must stay inside it),
// with optional `ProgramArguments` whose first entry the program replaces. Throws
// DaemonDefinitionError naming `name` and the problem.
BundledDaemonDefinition parseBundledDaemonPropertyList(std::string_view bytes,
                                                       const std::filesystem::path& bundle,
                                                       const std::string& name);

}  // namespace virtualmac
