/*
 * Decides whether a process may be served. authorize() fetches the expected code hash, normalizes
 * and validates it, then asks the evidence provider for the peer's evidence, handing it a screen
 * that judges identifier, flags and code hash so the provider can stop before it hashes the image.
 * The returned evidence is screened once more. The constructors chain: the first builds the
 * system's code-signing services with a fresh image cache, the second wraps services in a
 * live-inspector evidence provider, and the third stores everything. A refusal is returned as a
 * single ClientAuthorizationFailure.
 */
#include "VentrellaSecurity/ClientCodeAuthorizer.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "Platform/Security/Code.h"
#include "VentrellaSecurity/ClientCodeSignaturePolicy.h"
#include "VentrellaSecurity/LiveClientCodeInspector.h"
#include "VentrellaSecurity/UTF8Text.h"

namespace ventrella::security {
namespace {

using AuthorizationResult = Result<Success, ClientAuthorizationFailure>;

// ASCII-only lowering: any byte outside A-Z passes unchanged, including UTF-8 multibyte bytes.
char lowercase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string trimmedLowercase(std::string_view text) {
    std::string result(UTF8Text::trimmingWhitespaceAndNewlines(text));
    std::transform(result.begin(), result.end(), result.begin(), lowercase);
    return result;
}

// The hash is already lowercased, so only 0-9 and a-f count as digits. It must have at least 40
// digits and an even length so that it decodes to whole bytes: 40 characters pass, while 39 or 41
// fail.
bool isWellFormedHash(const std::string& hash) {
    return hash.size() >= 40 && hash.size() % 2 == 0 &&
           std::all_of(hash.begin(), hash.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The two-range std::equal returns false when the lengths differ, so a hash that is a prefix of
// the other never matches.
bool equalIgnoringCase(std::string_view left, std::string_view right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](char a, char b) { return lowercase(a) == lowercase(b); });
}

// What the signature states, judged in this order: identifier, flags, code hash.
std::optional<ClientAuthorizationFailure> statementFailure(const std::string& expectedIdentifier,
                                                           std::uint32_t requiredSignatureFlags,
                                                           const std::string& expectedHash,
                                                           const ClientCodeEvidence& peer) {
    // The identifier is compared exactly, with case significant, unlike the hash.
    if (peer.identifier != expectedIdentifier)
        return ClientAuthorizationFailure::identifierMismatch;
    // Only library validation may be absent, and only for a hardened-runtime
    // requirement whose client explicitly holds the entitlement that disables it.
    const std::uint32_t missing = requiredSignatureFlags & ~peer.signatureFlags;
    // For example, if the required flags are runtime plus libraryValidation and the peer holds
    // only runtime, missing is exactly libraryValidation, and the check passes only if the peer
    // has the entitlement. If runtime is also missing, the check fails.
    const bool flagsPass =
        missing == 0 || (missing == ClientCodeSignaturePolicy::libraryValidation &&
                         (requiredSignatureFlags & ClientCodeSignaturePolicy::runtime) != 0 &&
                         peer.disablesLibraryValidation);
    if (!flagsPass)
        return ClientAuthorizationFailure::requiredFlagsMissing;
    // expectedHash is lowercase already; the peer's cdHash may be in either case.
    if (!equalIgnoringCase(peer.cdHash, expectedHash))
        return ClientAuthorizationFailure::cdHashMismatch;
    return std::nullopt;
}

}  // namespace

ClientCodeAuthorizer::ClientCodeAuthorizer(std::string expectedIdentifier,
                                           std::uint32_t requiredSignatureFlags,
                                           ExpectedHashProvider expectedHashProvider)
    : ClientCodeAuthorizer(std::move(expectedIdentifier), requiredSignatureFlags,
                           // An image already hashed (the same client reconnecting) is not read
                           // again.
                           platform::security::systemCodeSigningServices(
                               std::make_shared<platform::security::ImageVerificationCache>()),
                           std::move(expectedHashProvider)) {}

ClientCodeAuthorizer::ClientCodeAuthorizer(std::string expectedIdentifier,
                                           std::uint32_t requiredSignatureFlags,
                                           platform::security::CodeSigningServices services,
                                           ExpectedHashProvider expectedHashProvider)
    : ClientCodeAuthorizer(
          std::move(expectedIdentifier), requiredSignatureFlags,
          [services = std::move(services)](std::int32_t pid, const EvidenceScreen& screen) {
              // The services are moved into the lambda and kept for as long as the evidence
              // provider lives.
              return LiveClientCodeInspector::evidence(pid, services, screen);
          },
          std::move(expectedHashProvider)) {}

ClientCodeAuthorizer::ClientCodeAuthorizer(std::string expectedIdentifier,
                                           std::uint32_t requiredSignatureFlags,
                                           EvidenceProvider evidenceProvider,
                                           ExpectedHashProvider expectedHashProvider)
    : expectedIdentifier(std::move(expectedIdentifier)),
      requiredSignatureFlags(requiredSignatureFlags),
      evidenceProvider(std::move(evidenceProvider)),
      expectedHashProvider(std::move(expectedHashProvider)) {}

AuthorizationResult ClientCodeAuthorizer::authorize(std::int32_t processIdentifier) const {
    // The provider is asked on every call; its failure is passed through unchanged.
    const auto expected = expectedHashProvider();
    if (!expected.isSuccess())
        return AuthorizationResult::failure(expected.error());
    // The expected hash is checked before the peer is examined at all.
    const std::string expectedHash = trimmedLowercase(expected.value());
    if (!isWellFormedHash(expectedHash))
        return AuthorizationResult::failure(ClientAuthorizationFailure::expectedHashInvalid);

    // The peer's statements are judged before its image is read, and again here whatever the
    // provider did with them.
    const EvidenceScreen screen = [&](const ClientCodeEvidence& peer) {
        return statementFailure(expectedIdentifier, requiredSignatureFlags, expectedHash, peer);
    };
    const auto evidence = evidenceProvider(processIdentifier, screen);
    if (!evidence.isSuccess())
        return AuthorizationResult::failure(evidence.error());
    // The screen runs again so that evidence from a provider that ignored the screen is still
    // judged.
    if (const auto failure = screen(evidence.value()))
        return AuthorizationResult::failure(*failure);
    return AuthorizationResult::success(Success{});
}

}  // namespace ventrella::security
