/*
 * Tests ClientCodeAuthorizer, which decides from a process's code evidence and an expected hash
 * whether to accept it. Harness builds an authorizer for a fixed identifier and the required
 * flags. Its evidence provider records the pid, runs the authorizer's screen over the stored
 * evidence, and returns either that evidence or a preset failure; a second provider returns the
 * expected hash. The tests show that the expected hash is fetched and validated before the
 * provider is called, that evidence is judged by identifier, then flags, then hash, and that
 * ClientAuthorizationFailure names round-trip through strings and JSON.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "VentrellaSecurity/ClientAuthorizationFailure.h"
#include "VentrellaSecurity/ClientCodeAuthorizer.h"
#include "VentrellaSecurity/ClientCodeSignaturePolicy.h"

namespace ventrella::security {
namespace {

using Failure = ClientAuthorizationFailure;
using EvidenceResult = Result<ClientCodeEvidence, Failure>;
using HashResult = Result<std::string, Failure>;

// The same 40 hex digits in lower and upper case.
const std::string hashLower = "0123456789abcdef0123456789abcdef01234567";
const std::string hashUpper = "0123456789ABCDEF0123456789ABCDEF01234567";

// Evidence that passes: the matching identifier, the lowercase hash, hardenedRuntime flags and no
// library-validation exception.
ClientCodeEvidence goodEvidence() {
    return ClientCodeEvidence{"com.quillmoor.Ventrella", hashLower,
                              ClientCodeSignaturePolicy::hardenedRuntime, false};
}

struct Harness {
    ClientCodeEvidence evidence = goodEvidence();
    // When set, the provider returns this failure instead of the evidence, after it has still run
    // the screen.
    std::optional<Failure> evidenceFailure;
    HashResult expected = HashResult::success(hashLower);
    int evidenceCalls = 0;
    std::int32_t lastPid = 0;
    // What the authorizer's screen said of the evidence when the provider asked it, as the live
    // provider does before it reads the image.
    std::optional<Failure> screened;

    Result<Success, Failure> authorize(
        std::uint32_t required = ClientCodeSignaturePolicy::hardenedRuntime) {
        const ClientCodeAuthorizer authorizer(
            "com.quillmoor.Ventrella", required,
            [this](std::int32_t pid, const ClientCodeAuthorizer::EvidenceScreen& screen) {
                ++evidenceCalls;
                lastPid = pid;
                // The screen runs whether or not a failure is preset, so screened holds the
                // authorizer's verdict in every case.
                screened = screen(evidence);
                return evidenceFailure ? EvidenceResult::failure(*evidenceFailure)
                                       : EvidenceResult::success(evidence);
            },
            [this] { return expected; });
        // The pid is fixed at 4242, and one test checks that it reaches the provider unchanged.
        return authorizer.authorize(4242);
    }
};

Result<Success, Failure> refused(Failure failure) {
    return Result<Success, Failure>::failure(failure);
}
const auto accepted = Result<Success, Failure>::success(Success{});

TEST(ClientCodeAuthorizer, AcceptsTheGenuineClientAndAsksForItsProcess) {
    Harness harness;
    EXPECT_EQ(harness.authorize(), accepted);
    EXPECT_EQ(harness.lastPid, 4242);
}

TEST(ClientCodeAuthorizer, ExpectedHashIsTrimmedLowercasedAndMatchedIgnoringCase) {
    Harness harness;
    // A leading space and tab and a trailing newline are trimmed, and the uppercase digits are
    // still accepted.
    harness.expected = HashResult::success(" \t" + hashUpper + "\n");
    EXPECT_EQ(harness.authorize(), accepted);
    // White space and line breaks of all of Unicode, at either end and several in a row.
    for (const std::string space :
         {"\r\n", "\v\f", "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x8a",
          "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80",
          "\xe3\x80\x80\xc2\xa0 \n"}) {
        // The same sequence is placed at both ends of the hash.
        harness.expected = HashResult::success(space + hashUpper + space);
        EXPECT_EQ(harness.authorize(), accepted) << ::testing::PrintToString(space);
    }
    // Neither a zero-width space nor a byte-order mark is white space, nor is a lone byte of a
    // longer sequence.
    for (const std::string notSpace : {"\xe2\x80\x8b", "\xef\xbb\xbf", "\xa0", "\xe3\x80"}) {
        // Each of these sequences, placed at either end, makes the expected hash invalid.
        harness.expected = HashResult::success(hashLower + notSpace);
        EXPECT_EQ(harness.authorize(), refused(Failure::expectedHashInvalid))
            << ::testing::PrintToString(notSpace);
        harness.expected = HashResult::success(notSpace + hashLower);
        EXPECT_EQ(harness.authorize(), refused(Failure::expectedHashInvalid))
            << ::testing::PrintToString(notSpace);
    }
    // Case is ignored on the evidence side too.
    harness.evidence.cdHash = hashUpper;
    harness.expected = HashResult::success(hashLower);
    EXPECT_EQ(harness.authorize(), accepted);
}

TEST(ClientCodeAuthorizer, ExpectedHashProblemsComeBeforeThePeerIsExamined) {
    Harness harness;
    // The provider would fail, but the unavailable expected hash is reported instead, so the hash
    // is checked first.
    harness.evidenceFailure = Failure::guestLookupFailed;
    harness.expected = HashResult::failure(Failure::expectedHashUnavailable);
    EXPECT_EQ(harness.authorize(), refused(Failure::expectedHashUnavailable));

    // These inputs are 39 digits, 41 digits, a non-hex "g", an inner space, empty, and 38 digits.
    // The last shows that a shorter even length is still refused.
    for (const std::string& bad :
         {hashLower.substr(0, 39), hashLower + "0", hashLower.substr(0, 38) + "g0",
          hashLower.substr(0, 20) + " " + hashLower.substr(21), std::string(),
          hashLower.substr(0, 38)}) {
        harness.expected = HashResult::success(bad);
        EXPECT_EQ(harness.authorize(), refused(Failure::expectedHashInvalid)) << bad;
    }
    // None of the refusals above reached the evidence provider.
    EXPECT_EQ(harness.evidenceCalls, 0);

    // Longer hashes of an even length are well formed.
    harness.evidenceFailure.reset();
    harness.expected = HashResult::success(hashLower + "ab");
    // 42 digits pass the format check, and then fail only by not matching the evidence.
    EXPECT_EQ(harness.authorize(), refused(Failure::cdHashMismatch));
}

TEST(ClientCodeAuthorizer, PassesEvidenceFailuresOnUnchanged) {
    Harness harness;
    harness.evidenceFailure = Failure::signatureFlagsMissing;
    // A provider failure is returned unchanged.
    EXPECT_EQ(harness.authorize(), refused(Failure::signatureFlagsMissing));
}

TEST(ClientCodeAuthorizer, StatementsAreJudgedIdentifierFlagsThenHashBeforeTheImageIsRead) {
    struct Case {
        const char* identifier;
        std::uint32_t flags;
        std::string cdHash;
        std::optional<Failure> expected;
    };
    // The identifier is compared case-sensitively, flags are checked before the hash, and the
    // 38-digit prefix is refused rather than matched as a prefix.
    const Case cases[] = {
        {"com.quillmoor.ventrella", 0, std::string(40, '0'), Failure::identifierMismatch},
        {"com.quillmoor.Ventrella", 0, std::string(40, '0'), Failure::requiredFlagsMissing},
        // Another hash is refused before the image is hashed, whatever that image holds.
        {"com.quillmoor.Ventrella", 0x12000, std::string(40, 'f'), Failure::cdHashMismatch},
        {"com.quillmoor.Ventrella", 0x12000, hashLower.substr(0, 38), Failure::cdHashMismatch},
        {"com.quillmoor.Ventrella", 0x12000, hashUpper, std::nullopt},
    };
    for (const auto& c : cases) {
        Harness harness;
        harness.evidence = ClientCodeEvidence{c.identifier, c.cdHash, c.flags, false};
        EXPECT_EQ(harness.authorize(), c.expected ? refused(*c.expected) : accepted) << c.cdHash;
        // The screen's verdict equals the final result, so the decision is complete before the
        // provider goes on.
        EXPECT_EQ(harness.screened, c.expected) << c.cdHash;
    }
}

TEST(ClientCodeAuthorizer, RequiredFlagsAllowOnlyTheEntitledLibraryValidationException) {
    struct Case {
        std::uint32_t required;
        std::uint32_t flags;
        bool entitled;
        bool accepted;
    };
    // From the table: bits beyond those required are fine, and a required value of 0 accepts
    // anything. With the entitlement, a missing 0x2000 is excused only when 0x10000 is present; a
    // requirement of 0x2000 alone is not excused. Any other required bit, such as 0x1, is still
    // needed.
    const Case cases[] = {
        {0x12000, 0x12000, false, true},  {0x12000, 0x10000, true, true},
        {0x12000, 0x10000, false, false}, {0x12000, 0x2000, true, false},
        {0x12000, 0x0, true, false},      {0x2000, 0x0, true, false},
        {0x12000, 0x13001, false, true},  {0x0, 0x0, false, true},
        {0x12001, 0x10001, true, true},   {0x12001, 0x10000, true, false},
    };
    for (const auto& c : cases) {
        Harness harness;
        harness.evidence.signatureFlags = c.flags;
        harness.evidence.disablesLibraryValidation = c.entitled;
        EXPECT_EQ(harness.authorize(c.required),
                  c.accepted ? accepted : refused(Failure::requiredFlagsMissing))
            << std::hex << c.required << " " << c.flags << " " << c.entitled;
    }
}

TEST(ClientAuthorizationFailure, RawValuesAreTheCaseNamesInOrderAndRoundTrip) {
    const char* names[] = {
        "expectedHashUnavailable", "expectedHashInvalid",   "guestLookupFailed",
        "liveValidationFailed",    "staticCodeUnavailable", "signingInformationUnavailable",
        "identifierMissing",       "cdHashMissing",         "signatureFlagsMissing",
        "identifierMismatch",      "requiredFlagsMissing",  "cdHashMismatch"};
    // The name list must cover every failure, in enum order.
    ASSERT_EQ(std::size(names), allClientAuthorizationFailures.size());
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const auto failure = allClientAuthorizationFailures[i];
        EXPECT_EQ(static_cast<std::size_t>(failure), i);
        EXPECT_EQ(rawValue(failure), names[i]);
        EXPECT_EQ(clientAuthorizationFailure(names[i]), failure);
        const nlohmann::json json = failure;
        // Each failure encodes as a JSON string of its name and decodes back to the same value.
        EXPECT_EQ(json.dump(), std::string("\"") + names[i] + "\"");
        EXPECT_EQ(json.get<ClientAuthorizationFailure>(), failure);
    }
    // Parsing is case-sensitive, and unknown names and non-string JSON are rejected.
    EXPECT_EQ(clientAuthorizationFailure("CDHashMismatch"), std::nullopt);
    EXPECT_THROW(nlohmann::json("noSuchReason").get<ClientAuthorizationFailure>(),
                 nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json(3).get<ClientAuthorizationFailure>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace ventrella::security
