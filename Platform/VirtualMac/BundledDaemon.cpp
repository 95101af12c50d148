/*
 * Checks the name and contents of a daemon property list that an application bundle ships, and
 * turns its bytes into a DaemonDefinition whose program stays inside the bundle. Parsing runs in
 * this order: size limit, dictionary, Label, BundleProgram, then ProgramArguments. The first
 * problem found throws DaemonDefinitionError, prefixed with the caller's name.
 */
#include "Platform/VirtualMac/BundledDaemon.h"

#include <plist/plist.h>

#include <optional>

#include "Platform/Foundation/BoundedPropertyList.h"

namespace virtualmac {

namespace fs = std::filesystem;

namespace {

// A null node and a node of another type both give nothing, so a missing key and a wrongly typed
// one fail the same test in the parser.
std::optional<std::string> text(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    return std::string(value, length);
}

}  // namespace

bool isPropertyListName(const std::string& plistName) {
    return !plistName.empty() && plistName.find('/') == std::string::npos && plistName != "." &&
           plistName != "..";
}

fs::path bundledDaemonPropertyList(const fs::path& bundle, const std::string& plistName) {
    return bundle / kBundledDaemonsFolder / plistName;
}

BundledDaemonDefinition parseBundledDaemonPropertyList(std::string_view bytes,
                                                       const fs::path& bundle,
                                                       const std::string& name) {
    const auto fail = [&](const std::string& problem) {
        return DaemonDefinitionError(name + ": " + problem);
    };
    // The size is checked before parsing, so oversized bytes never reach the property-list parser.
    if (bytes.size() > maximumDaemonPropertyListBytes) {
        throw fail("is too large");
    }
    const auto document = platform::foundation::parseBoundedPropertyList(bytes);
    const plist_t parsed = document.get();
    if (parsed == nullptr || plist_get_node_type(parsed) != PLIST_DICT) {
        throw fail("is not a property list dictionary");
    }
    const auto label = text(plist_dict_get_item(parsed, "Label"));
    if (!label || label->empty()) {
        throw fail("has no Label");
    }
    if (!isDaemonLabel(*label)) {
        throw fail("has a Label that is not a reverse-DNS name");
    }
    const auto program = text(plist_dict_get_item(parsed, "BundleProgram"));
    if (!program || program->empty()) {
        throw fail("has no BundleProgram");
    }
    // After lexical normalisation, "bin/../tool" becomes "tool", while "../tool" keeps its leading
    // "..", which is refused. A trailing slash, as in "bin/", leaves no filename and is refused as
    // well.
    const fs::path relative = fs::path(*program).lexically_normal();
    if (relative.is_absolute() || relative.empty() || *relative.begin() == ".." ||
        !relative.has_filename()) {
        throw fail("names a BundleProgram outside the bundle");
    }
    // The arguments start with the program's full path under the bundle, and the ProgramArguments
    // entries are appended after it.
    BundledDaemonDefinition daemon{{*label, {(bundle / relative).string()}}, relative};
    if (plist_t arguments = plist_dict_get_item(parsed, "ProgramArguments");
        arguments != nullptr && plist_get_node_type(arguments) == PLIST_ARRAY) {
        // Starting at index 1 skips the list's own first entry, since the bundle program takes its
        // place. A ProgramArguments that is not an array is ignored, but a non-string entry inside
        // an array throws.
        for (std::uint32_t index = 1; index < plist_array_get_size(arguments); ++index) {
            const auto argument = text(plist_array_get_item(arguments, index));
            if (!argument) {
                throw fail("has a ProgramArguments entry that is not a string");
            }
            daemon.definition.arguments.push_back(*argument);
        }
    }
    return daemon;
}

}  // namespace virtualmac
