/*
 * Installs a test copy of a program the way the bundle's programs are laid out. It looks up the
 * hardened-runtime group first and throws runtime_error if the group is missing. It then copies
 * the program over any existing file, sets owner root and that group, and finally sets mode 02755.
 */
#include "Support/HardenedCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "Platform/Security/HardenedProcess.h"

namespace ventrella::testsupport {

namespace fs = std::filesystem;

fs::path installHardenedCopy(const fs::path& program, const fs::path& folder,
                             const std::string& name) {
    const auto group = platform::security::lookUpHardenedRuntimeGroup();
    if (!group) {
        throw std::runtime_error(std::string("no group ") +
                                 platform::security::hardenedRuntimeGroupName +
                                 " (scripts/setup creates it)");
    }
    const fs::path copy = folder / name;
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    // The mode after the owner: a change of owner clears the set-group-ID bit.
    if (::chown(copy.c_str(), 0, *group) != 0 || ::chmod(copy.c_str(), 02755) != 0) {
        // Because || stops at the first failure, errno here comes from whichever of chown or chmod
        // failed.
        throw std::system_error(errno, std::generic_category(), "cannot lay out " + copy.string());
    }
    return copy;
}

}  // namespace ventrella::testsupport
