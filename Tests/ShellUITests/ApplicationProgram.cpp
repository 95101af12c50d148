/*
 * Builds a temporary root folder for UI tests, holding a copy of the application bundle and a
 * tester home, and launches the bundle's program from it as a child process. ApplicationRoot
 * either creates and owns a new root, removing it when destroyed, or adopts an existing root and
 * leaves it in place. ApplicationProgram points the program's environment at that root and sends
 * its output to test artifact files, which log, count and waitFor read. Free functions find the
 * tray icon and popover windows and count pixels close to a colour in a screenshot.
 */
#include "ApplicationProgram.h"

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "Platform/Foundation/PropertyListUserDefaults.h"
#include "Support/FileContents.h"
#include "Support/HardenedCopy.h"
#include "Ventrella/Core/GuardSettingsJSON.h"

namespace ventrella::shelluitests {

namespace fs = std::filesystem;

namespace {

constexpr const char* bundleInRoot = "Applications/Ventrella.app";

using testsupport::readFile;

// Creates missing parent folders and truncates, so an existing file is replaced whole.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

// The bundle's resources are copied before the tables are written. A table such as {"de", text}
// therefore replaces Resources/de.lproj/Localizable.strings in the copy.
ApplicationRoot::ApplicationRoot(const std::map<std::string, std::string>& tables) {
    // Short, so that the sockets' paths under it fit.
    std::string pattern = "/tmp/vu-XXXXXX";
    // mkdtemp replaces the Xs in the buffer itself, which is why pattern is passed by data() and
    // then read back.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a root folder");
    }
    root_ = pattern;
    // Set as soon as the folder exists, so the destructor removes it even if a later step throws
    // and leaves a partial tree.
    owned_ = true;
    // Root's and open to every user, as a Mac's root (mkdtemp makes it 0700).
    fs::permissions(root_, fs::perms(0755));
    const fs::path built(VENTRELLA_APP_BUNDLE_DIR);
    const fs::path bundle = root_ / bundleInRoot;
    fs::create_directories(bundle / "Contents" / "MacOS");
    fs::copy_file(built / "Contents" / "Info.plist", bundle / "Contents" / "Info.plist");
    // Set-group-ID, as the bundle's programs are installed.
    testsupport::installHardenedCopy(built / "Contents" / "MacOS" / "Ventrella",
                                     program().parent_path(), program().filename());
    fs::copy(built / "Contents" / "Resources", bundle / "Contents" / "Resources",
             fs::copy_options::recursive);
    for (const auto& [language, text] : tables) {
        write(bundle / "Contents" / "Resources" / (language + ".lproj") / "Localizable.strings",
              text);
    }
    makeHome();
}

// Adds only the home and runtime folders. No bundle is created here.
ApplicationRoot::ApplicationRoot(fs::path root, bool owned)
    : root_(std::move(root)), owned_(owned) {
    makeHome();
}

// create_directories on runtime also creates home as its parent. Both are then limited to their
// owner before the home is handed over to user_.
void ApplicationRoot::makeHome() const {
    fs::create_directories(runtime());
    fs::permissions(home(), fs::perms::owner_all);
    fs::permissions(runtime(), fs::perms::owner_all);
    user_.handOver(home());
}

// skip_existing keeps any resource file already in the root and only adds what is missing. The
// returned root is not owned, so the folder outlives it.
ApplicationRoot ApplicationRoot::existing(const fs::path& root) {
    const fs::path resources = root / bundleInRoot / "Contents" / "Resources";
    fs::copy(fs::path(VENTRELLA_APP_BUNDLE_DIR) / "Contents" / "Resources", resources,
             fs::copy_options::recursive | fs::copy_options::skip_existing);
    return ApplicationRoot(root, false);
}

ApplicationRoot::ApplicationRoot(ApplicationRoot&& other) noexcept
    : root_(std::move(other.root_)), owned_(other.owned_), user_(std::move(other.user_)) {
    // Only the moved-to object removes the folder, so the move leaves one owner.
    other.owned_ = false;
}

ApplicationRoot::~ApplicationRoot() {
    if (owned_) {
        // Removal errors are ignored, so the destructor never throws.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

fs::path ApplicationRoot::program() const {
    return root_ / bundleInRoot / "Contents" / "MacOS" / "Ventrella";
}

fs::path ApplicationRoot::home() const {
    return root_ / "Users" / "tester";
}

fs::path ApplicationRoot::runtime() const {
    return home() / ".runtime";
}

// The settings are encoded and stored under guardSettings in the home's preferences plist. The
// home is handed over again because the plist is created after makeHome ran.
void ApplicationRoot::storeSettings(const core::GuardSettings& settings) const {
    platform::foundation::PropertyListUserDefaults defaults(home() / "Library" / "Preferences" /
                                                            "com.quillmoor.Ventrella.plist");
    defaults.setData("guardSettings", core::encodeGuardSettings(settings));
    user_.handOver(home());
}

ApplicationProgram::ApplicationProgram(
    const testsupport::VirtualDesktop& desktop, const ApplicationRoot& root,
    const std::string& name, const std::map<std::string, std::optional<std::string>>& environment)
    : output_(testsupport::testArtifact(name + ".log")) {
    testsupport::ChildProcess::Options options;
    // The arguments start with whatever the root's user supplies as launcher, with the program
    // path after it.
    options.arguments = root.user().launcher();
    options.arguments.push_back(root.program().string());
    std::map<std::string, std::optional<std::string>> changes = {
        {"VIRTUAL_MAC_ROOT", root.path().string()},
        {"HOME", root.home().string()},
        {"XDG_RUNTIME_DIR", root.runtime().string()},
        {"XDG_CONFIG_HOME", std::nullopt},
        {"LANGUAGE", "en"},
        {"LANG", "en_US.UTF-8"},
        {"LC_ALL", std::nullopt},
    };
    // The caller's entries override the defaults above, since insert_or_assign replaces a key that
    // is already present.
    for (const auto& [variable, value] : environment) {
        changes.insert_or_assign(variable, value);
    }
    options.environment = desktop.environment(changes);
    options.output = output_;
    // Standard error goes to a sibling file whose name is the log's path plus .err.
    options.errors = output_.string() + ".err";
    process_ = std::make_unique<testsupport::ChildProcess>(std::move(options));
}

std::string ApplicationProgram::log() const {
    // Standard output comes first and standard error after it. Lines from the two are not
    // interleaved by time.
    return readFile(output_) + readFile(output_.string() + ".err");
}

int ApplicationProgram::count(const std::string& text) const {
    const std::string all = log();
    int found = 0;
    // Each search starts one character past the last match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
        ++found;
    }
    return found;
}

bool ApplicationProgram::waitFor(const std::string& text, int times, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The count is checked before the deadline, so text already present returns true even with
    // zero seconds.
    while (count(text) < times) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<testsupport::DisplayWindow> trayIcon(const testsupport::VirtualDesktop& desktop) {
    for (const auto& window : desktop.visibleWindows("^Ventrella$", true)) {
        // The first window titled exactly Ventrella that starts above the panel's height and is at
        // most 32 wide.
        if (window.y < testsupport::VirtualDesktop::panelHeight && window.width <= 32) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<testsupport::DisplayWindow> popover(const testsupport::VirtualDesktop& desktop) {
    for (const auto& window : desktop.visibleWindows("^Ventrella$")) {
        if (window.width >= 300) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<testsupport::DisplayWindow> waitForIcon(const testsupport::VirtualDesktop& desktop) {
    return desktop.waitForWindow([&] { return trayIcon(desktop); });
}

std::optional<testsupport::DisplayWindow> waitForPopover(const testsupport::VirtualDesktop& desktop,
                                                         bool shown) {
    return desktop.waitForWindow([&]() -> std::optional<testsupport::DisplayWindow> {
        auto window = popover(desktop);
        if (shown) {
            return window;
        }
        // When waiting for the popover to close, an empty DisplayWindow stands for success, so
        // waitForWindow gets a value once no popover is found.
        return window ? std::nullopt
                      : std::optional<testsupport::DisplayWindow>(testsupport::DisplayWindow{});
    });
}

int pixelsNear(const std::filesystem::path& screenshot, const testsupport::DisplayWindow& area,
               const QColor& color) {
    const QImage image(QString::fromStdString(screenshot.string()));
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel must differ by less than 40. A pixel (0xff, 0xd6, 0x30) counts as the
            // Boost yellow (0xff, 0xd6, 0x0a), since blue differs by 38.
            if (std::abs(pixel.red() - color.red()) < 40 &&
                std::abs(pixel.green() - color.green()) < 40 &&
                std::abs(pixel.blue() - color.blue()) < 40) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace ventrella::shelluitests
