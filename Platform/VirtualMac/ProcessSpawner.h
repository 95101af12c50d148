#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace virtualmac {

// Starts a program as launchd starts what it runs: `arguments` in `environment`, standard input
// from /dev/null, standard output and error on `output`, the working folder "/", default signal
// handling with no signal blocked, a process group of its own, and no other descriptor of this
// process. What runs is the open file `program` when it is not negative (arguments[0] then only
// names it; a script's interpreter reads it as /dev/fd/4), else the file at arguments[0]. The
// process, or -1 with errno.
pid_t spawnProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
                   int output, int program = -1);

}  // namespace virtualmac
