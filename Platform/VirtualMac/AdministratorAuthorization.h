#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/VirtualMac/MachineAdministrators.h"

namespace virtualmac {

// How the simulated user answers the administrator-password prompt that running a script with
// administrator privileges raises: allow (the default), deny, or cancel the dialog. As on a Mac,
// the prompt takes an administrator's password: anyone else is denied, whatever the setting.
class AdministratorAuthorization {
  public:
    enum class Answer { allow, deny, cancel };

    explicit AdministratorAuthorization(const MachineAdministrators& administrators)
        : administrators_(administrators) {}

    // The answer to `user` (the kernel's word; nothing when it cannot tell).
    Answer answerFor(std::optional<uid_t> user) const {
        return user && administrators_.includes(*user) ? answer_ : Answer::deny;
    }
    void setAnswer(Answer answer) { answer_ = answer; }

    // "authorization" {"answer": "allow" | "deny" | "cancel"} sets the answer. Nothing for other
    // commands.
    std::optional<nlohmann::ordered_json> handle(const std::string& command,
                                                 const nlohmann::json& request);

  private:
    const MachineAdministrators& administrators_;
    Answer answer_ = Answer::allow;
};

std::string_view toString(AdministratorAuthorization::Answer answer);
std::optional<AdministratorAuthorization::Answer> authorizationAnswerNamed(std::string_view name);

}  // namespace virtualmac
