// A user's own program asking the simulated Mac's launchd about a daemon of the bundle it runs
// from (the machine takes the bundle from the kernel's word when it connects).
//
//   status BUNDLE PLIST        prints the status launchd gives, or its refusal
//   race BUNDLE PLIST ATTEMPTS [A B [C D]]
//                              while a thread per pair swaps A with B (and C with D) over and
//                              over (renameat2 RENAME_EXCHANGE), asks launchd to register the
//                              daemon ATTEMPTS times; prints "registered N" and then each
//                              distinct refusal once as "refused: TEXT"

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/LineExchange.h"
#include "Platform/Foundation/PlatformRoot.h"

namespace {

nlohmann::json ask(const std::string& command, const std::string& bundle,
                   const std::string& plist) {
    const nlohmann::json request{{"command", command}, {"bundle", bundle}, {"plist", plist}};
    return nlohmann::json::parse(platform::foundation::exchangeLine(
        platform::foundation::resolveMacPath("/var/run/virtual-mac/control.sock"), request.dump(),
        60.0));
}

int race(const std::string& bundle, const std::string& plist, int attempts,
         const std::vector<std::string>& names) {
    std::atomic<bool> stop = false;
    std::vector<std::thread> swappers;
    for (std::size_t pair = 0; pair + 1 < names.size(); pair += 2) {
        swappers.emplace_back([&, pair] {
            while (!stop) {
                ::renameat2(AT_FDCWD, names[pair].c_str(), AT_FDCWD, names[pair + 1].c_str(),
                            RENAME_EXCHANGE);
            }
        });
    }
    int registered = 0;
    std::set<std::string> refusals;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto reply = ask("service.register", bundle, plist);
        if (reply.value("ok", false)) {
            ++registered;
        } else if (refusals.size() < 16) {
            refusals.insert(reply.value("error", "?"));
        }
    }
    stop = true;
    for (auto& swapper : swappers) {
        swapper.join();
    }
    std::cout << "registered " << registered << "\n";
    for (const auto& refusal : refusals) {
        std::cout << "refused: " << refusal << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 3 && words[0] == "status") {
        const auto reply = ask("service.status", words[1], words[2]);
        std::cout << reply.value("status", reply.value("error", "?")) << "\n";
        return 0;
    }
    if ((words.size() == 4 || words.size() == 6 || words.size() == 8) && words[0] == "race") {
        return race(words[1], words[2], std::atoi(words[3].c_str()),
                    std::vector<std::string>(words.begin() + 4, words.end()));
    }
    std::cerr
        << "usage: launchd-probe status BUNDLE PLIST | race BUNDLE PLIST ATTEMPTS [A B [C D]]\n";
    return 2;
}
