#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Platform/Security/Code.h"
#include "VentrellaSecurity/ClientAuthorizationFailure.h"
#include "VentrellaSecurity/ClientCodeEvidence.h"
#include "VentrellaSecurity/LiveClientCodeInspector.h"
#include "VentrellaSecurity/Result.h"

namespace ventrella::security {

// Decides whether a connecting process is the genuine client. Never throws:
// a refusal is one named reason.
struct ClientCodeAuthorizer {
    // Judges what the peer's signature states (identifier, then flags, then code hash) as
    // authorize() does, so that the provider can stop before it reads the peer's image.
    using EvidenceScreen = LiveClientCodeInspector::EvidenceScreen;
    using EvidenceProvider = std::function<Result<ClientCodeEvidence, ClientAuthorizationFailure>(
        std::int32_t, const EvidenceScreen&)>;
    using ExpectedHashProvider = std::function<Result<std::string, ClientAuthorizationFailure>()>;

    // Both providers must be safe to call from any thread; they are asked on
    // every call, so a changed expected hash takes effect at the next client.
    // Without an evidence provider, the live one through the given code-signing
    // services (by default the system's, with a cache of its own): it refuses a
    // wrong identifier, missing flags or another code hash before it hashes the
    // image, so that only an image whose signature states the expected hash is
    // ever read, and hashes an unchanged image only once for this authorizer.
    ClientCodeAuthorizer(std::string expectedIdentifier, std::uint32_t requiredSignatureFlags,
                         ExpectedHashProvider expectedHashProvider);
    ClientCodeAuthorizer(std::string expectedIdentifier, std::uint32_t requiredSignatureFlags,
                         platform::security::CodeSigningServices services,
                         ExpectedHashProvider expectedHashProvider);
    ClientCodeAuthorizer(std::string expectedIdentifier, std::uint32_t requiredSignatureFlags,
                         EvidenceProvider evidenceProvider,
                         ExpectedHashProvider expectedHashProvider);

    Result<Success, ClientAuthorizationFailure> authorize(std::int32_t processIdentifier) const;

    std::string expectedIdentifier;
    std::uint32_t requiredSignatureFlags;
    EvidenceProvider evidenceProvider;
    ExpectedHashProvider expectedHashProvider;
};

}  // namespace ventrella::security
