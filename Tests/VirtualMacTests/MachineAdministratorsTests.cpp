#include "Platform/VirtualMac/MachineAdministrators.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "Support/LocalUser.h"

namespace virtualmac {
namespace {

using ventrella::testsupport::LocalUser;

TEST(MachineAdministrators, AreRootTheMachinesUserAndTheMembersOfItsGroupAlone) {
    // scripts/setup makes the application's user a member of the default group.
    const MachineAdministrators machine;
    ASSERT_TRUE(machine.groupExists()) << "run scripts/setup";
    const uid_t application = LocalUser::application().uid;
    const uid_t nobody = LocalUser::named("nobody").uid;
    const uid_t unknown = 4242;  // in no account database
    EXPECT_TRUE(machine.includes(0));
    EXPECT_TRUE(machine.includes(::geteuid()));
    EXPECT_TRUE(machine.includes(application));
    EXPECT_FALSE(machine.includes(nobody));
    EXPECT_FALSE(machine.includes(unknown));

    // By primary group as well: nobody's own.
    EXPECT_TRUE(MachineAdministrators("nogroup").includes(nobody));
    const MachineAdministrators none("no-such-group");
    EXPECT_FALSE(none.groupExists());
    EXPECT_TRUE(none.includes(0));
    EXPECT_FALSE(none.includes(application));
}

}  // namespace
}  // namespace virtualmac
