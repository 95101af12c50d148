#pragma once

#include <sys/types.h>

#include <string>

namespace virtualmac {

// Who may authorise root on this machine, as a Mac's administrators may: root, the user the
// machine runs as, and the members of one group of the account database, by primary group or
// supplementary membership. Looked up afresh for every question, from the user the kernel names.
class MachineAdministrators {
  public:
    static constexpr const char* kDefaultGroup = "virtual-mac-admin";

    explicit MachineAdministrators(std::string group = kDefaultGroup) : group_(std::move(group)) {}

    const std::string& group() const { return group_; }
    // Whether the group exists (without it, only root and the machine's user are
    // administrators).
    bool groupExists() const;
    bool includes(uid_t user) const;

  private:
    std::string group_;
};

}  // namespace virtualmac
