/*
 * Tests the platform security layer's code signing. signFile appends a signature record and a
 * trailer to a program, and readSignedImage and the static-code calls read that back and check it.
 * The record and entitlements encoders and decoders are also exercised directly, including their
 * bounds. SignatureFileTest gives each test a fresh temporary directory holding a copy of the
 * unsigned probe program; the SignatureRecord tests need no files. Tests cover signing and
 * re-signing, tampering and damaged trailers, entitlements parsing limits, bundle path resolution,
 * paths that are not regular files, and the command-line signing tool. One shared request,
 * requestA, supplies identifier, flags, entitlements and team for many of them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include "Platform/Security/Code.h"
#include "Platform/Security/CodeSignature.h"
#include "SecurityProbes.h"
#include "Support/FileContents.h"
#include "Support/ProbeProcess.h"

namespace {

namespace ps = platform::security;

using ventrella::testsupport::readFile;

// Truncates first, so the file holds exactly these bytes afterwards, with no trace of an earlier
// signature.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Opens the file read-only and close-on-exec, lets readSignedImage parse it, then closes the
// descriptor.
ps::SignedImage signedImageOf(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    auto image = ps::readSignedImage(fd);
    ::close(fd);
    return image;
}

// If creating the static code fails, that status is returned as is. A missing path therefore
// reports statusStaticCodeNotFound rather than a validity result.
ps::OSStatus staticValidity(const std::filesystem::path& path) {
    ps::StaticCode code;
    const auto status = ps::createStaticCodeWithPath(path, 0, code);
    return status != ps::statusSuccess ? status
                                       : ps::checkStaticCodeValidity(code, ps::validityStrict);
}

// Each test gets its own directory and its own copy of the unsigned probe, so signing never alters
// the shared probe and tests cannot see each other's files.
class SignatureFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the buffer must be a writable array;
        // afterwards it names the created directory.
        char pattern[] = "/tmp/ventrella-signing-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory = pattern;
        program = directory / "program";
        std::filesystem::copy_file(probePath("unsigned"), program);
    }
    // Removes the directory with everything a test left in it, including signed copies and fifos.
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::filesystem::path directory;
    std::filesystem::path program;
};

// Identifier, flags 0x12000, entitlements and team identifier. The entitlements hold a boolean and
// a nested dictionary with a string, a number and data, so one request covers each supported value
// type.
const ps::SigningRequest requestA{
    "com.quillmoor.Ventrella", 0x12000,
    ps::Dictionary{{"com.apple.security.cs.disable-library-validation", ps::Value(true)},
                   {"nested", ps::Value(ps::Dictionary{{"text", ps::Value("x")},
                                                       {"n", ps::Value(ps::Number{7})},
                                                       {"bytes", ps::Value(ps::Data{1, 2})}})}},
    "QUILLMOOR1"};

TEST_F(SignatureFileTest, SigningAppendsARecordAndReSigningReplacesIt) {
    const auto originalSize = std::filesystem::file_size(program);
    const auto originalMode = std::filesystem::status(program).permissions();
    // The file grows by the record plus the fixed trailer, both appended after the unchanged
    // image.
    const auto record = ps::signFile(program, requestA);
    EXPECT_EQ(std::filesystem::file_size(program),
              originalSize + record.size() + ps::signatureTrailerSize);
    // Signing must keep the file's permission bits.
    EXPECT_EQ(std::filesystem::status(program).permissions(), originalMode);

    auto image = signedImageOf(program);
    ASSERT_EQ(image.state, ps::SignedImage::State::signedImage);
    // The recorded image size equals the unsigned length, so the image is everything before the
    // record.
    EXPECT_EQ(image.imageSize, originalSize);
    EXPECT_EQ(image.signature->identifier, requestA.identifier);
    EXPECT_EQ(image.signature->flags, requestA.flags);
    EXPECT_EQ(ps::entitlementsFromPropertyList(image.signature->entitlementsPropertyList),
              requestA.entitlements);
    EXPECT_EQ(image.signature->teamIdentifier, requestA.teamIdentifier);
    EXPECT_EQ(image.signature->imageSize, originalSize);
    EXPECT_EQ(staticValidity(program), ps::statusSuccess);

    // Laid out as the bundle's programs are, it stays so.
    const gid_t group = ps::lookUpHardenedRuntimeGroup().value_or(0);
    const bool asRoot = ::geteuid() == 0;
    // Ownership and setgid mode 02755 can only be set as root. Without root this part checks size
    // and content alone.
    if (asRoot) {
        ASSERT_EQ(::chown(program.c_str(), 65534, group), 0);
        ASSERT_EQ(::chmod(program.c_str(), 02755), 0);
    }
    // Re-signs with no entitlements and no team, to show these fields are cleared rather than
    // kept.
    const auto second =
        ps::signFile(program, ps::SigningRequest{"com.quillmoor.Other", 0, {}, std::nullopt});
    // The size is the original plus only the second record, so re-signing replaces the first
    // record instead of stacking a new one on it.
    EXPECT_EQ(std::filesystem::file_size(program),
              originalSize + second.size() + ps::signatureTrailerSize);
    if (asRoot) {
        struct stat info {};
        ASSERT_EQ(::stat(program.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, group);
        EXPECT_EQ(info.st_mode & 07777, 02755u);
    }
    image = signedImageOf(program);
    ASSERT_EQ(image.state, ps::SignedImage::State::signedImage);
    EXPECT_EQ(image.signature->identifier, "com.quillmoor.Other");
    EXPECT_TRUE(image.signature->entitlementsPropertyList.empty());
    EXPECT_EQ(image.signature->teamIdentifier, std::nullopt);
    // Records with different identifier, flags and entitlements give different code directory
    // hashes.
    EXPECT_NE(ps::codeDirectoryHash(record), ps::codeDirectoryHash(second));
}

TEST_F(SignatureFileTest, SigningInformationHasTypedValues) {
    const auto record = ps::signFile(program, requestA);
    ps::StaticCode code;
    ASSERT_EQ(ps::createStaticCodeWithPath(program, 0, code), ps::statusSuccess);

    ps::Value information;
    // With the flag, the dictionary holds the identifier, the code directory hash as data under
    // the unique key, the flags, the entitlements as a dictionary and the team.
    ASSERT_EQ(ps::copySigningInformation(code, ps::signingInformationFlag, information),
              ps::statusSuccess);
    const auto cdHash = ps::codeDirectoryHash(record);
    const ps::Value expected(ps::Dictionary{
        {ps::infoIdentifier, ps::Value("com.quillmoor.Ventrella")},
        {ps::infoUnique, ps::Value(ps::Data(cdHash.begin(), cdHash.end()))},
        {ps::infoFlags, ps::Value(ps::Number{0x12000})},
        {ps::infoEntitlementsDict, ps::Value(requestA.entitlements)},
        {ps::infoTeamIdentifier, ps::Value("QUILLMOOR1")},
    });
    EXPECT_EQ(information, expected);

    // Without the flag only two entries remain; which two is not checked here.
    ASSERT_EQ(ps::copySigningInformation(code, 0, information), ps::statusSuccess);
    EXPECT_EQ(information.dictionary()->size(), 2u);

    ps::StaticCode unsignedCode;
    ASSERT_EQ(ps::createStaticCodeWithPath(probePath("unsigned"), 0, unsignedCode),
              ps::statusSuccess);
    // An unsigned program still gives success with an empty dictionary, while the validity check
    // reports statusUnsigned.
    ASSERT_EQ(ps::copySigningInformation(unsignedCode, ps::signingInformationFlag, information),
              ps::statusSuccess);
    EXPECT_EQ(information, ps::Value(ps::Dictionary{}));
    EXPECT_EQ(ps::checkStaticCodeValidity(unsignedCode, 0), ps::statusUnsigned);
}

TEST_F(SignatureFileTest, ChangedImagesAndDamagedTrailersAreInvalid) {
    ps::signFile(program, requestA);
    std::string bytes = readFile(program);

    std::string tampered = bytes;
    // One changed byte inside the image no longer matches the recorded image hash.
    tampered[tampered.find("ventrella-probe-marker-0000")] = 'W';
    writeFile(program, tampered);
    EXPECT_EQ(staticValidity(program), ps::statusSignatureInvalid);

    // A trailer whose length points beyond the file, or past the bound, is damaged, not trusted.
    const auto trailer = ps::signatureTrailer(0x7fffffff);
    writeFile(program, bytes.substr(0, 100) + std::string(trailer.begin(), trailer.end()));
    EXPECT_EQ(signedImageOf(program).state, ps::SignedImage::State::damaged);
    EXPECT_EQ(staticValidity(program), ps::statusSignatureInvalid);
    // signFile refuses a damaged file by throwing, rather than appending a second record behind
    // the bad trailer.
    EXPECT_THROW(ps::signFile(program, requestA), ps::SigningError);

    std::string wrongVersion = bytes;
    wrongVersion[wrongVersion.size() - 12] = 1;  // the earlier format
    writeFile(program, wrongVersion);
    // A trailer whose version differs counts as damaged, not as unsigned.
    EXPECT_EQ(signedImageOf(program).state, ps::SignedImage::State::damaged);

    // Five bytes cannot hold a trailer, so the file is plainly unsigned and validity reports
    // statusUnsigned.
    writeFile(program, "short");
    EXPECT_EQ(signedImageOf(program).state, ps::SignedImage::State::unsignedImage);
    EXPECT_EQ(staticValidity(program), ps::statusUnsigned);
}

TEST(SignatureRecord, DecodingAcceptsOnlyTheExactRecord) {
    // Fields in order: identifier, flags, entitlements property list, team, image hash and image
    // size 123456.
    ps::CodeSignature signature{"com.quillmoor.Ventrella",
                                0x12000,
                                ps::entitlementsToPropertyList(requestA.entitlements),
                                "TEAM",
                                {},
                                123456};
    signature.imageHash.fill(0xab);
    const auto record = ps::encodeSignatureRecord(signature);
    EXPECT_EQ(ps::decodeSignatureRecord(record), signature);
    // Every proper prefix, from the empty one up, must decode to nullopt, and so must the record
    // plus one byte. Decoding accepts only the exact length.
    for (std::size_t length = 0; length < record.size(); ++length) {
        EXPECT_EQ(ps::decodeSignatureRecord(std::span(record).first(length)), std::nullopt)
            << length;
    }
    auto longer = record;
    longer.push_back(0);
    EXPECT_EQ(ps::decodeSignatureRecord(longer), std::nullopt);
    auto lying = record;
    // A length of 0xffff cannot fit inside the record, so decoding must refuse it rather than read
    // past the end.
    lying[4] = 0xff;  // identifier length beyond the record
    lying[5] = 0xff;
    EXPECT_EQ(ps::decodeSignatureRecord(lying), std::nullopt);

    // An empty signature, with no identifier, cannot be encoded.
    EXPECT_THROW(ps::encodeSignatureRecord(ps::CodeSignature{}), ps::SigningError);
    // Two lowercase digits per byte with leading zeros kept, so 0x00, 0x9f, 0xfa becomes 009ffa.
    EXPECT_EQ(ps::lowercaseHex(std::vector<std::uint8_t>{0x00, 0x9f, 0xfa}), "009ffa");
}

TEST(SignatureRecord, EntitlementsAcceptOnlyTheSupportedTypes) {
    const std::string header = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
    // Booleans and strings under a top-level dictionary are read as typed values.
    EXPECT_EQ(
        ps::entitlementsFromPropertyList(
            header + "<dict><key>a</key><true/><key>b</key><string>x</string></dict></plist>"),
        (ps::Dictionary{{"a", ps::Value(true)}, {"b", ps::Value("x")}}));
    // Arrays are not a supported type, and a top level that is not a dictionary is refused.
    EXPECT_THROW(ps::entitlementsFromPropertyList(
                     header + "<dict><key>a</key><array><true/></array></dict></plist>"),
                 ps::SigningError);
    EXPECT_THROW(ps::entitlementsFromPropertyList(header + "<string>x</string></plist>"),
                 ps::SigningError);
    // The explicit length 53 keeps the embedded NUL; the literal's markup and text add up to
    // exactly 53 characters. Without the length, construction would stop at the NUL and the string
    // would be a different, broken document.
    EXPECT_THROW(
        ps::entitlementsFromPropertyList(
            header + std::string("<dict><key>a</key><string>x\0y</string></dict></plist>", 53)),
        ps::SigningError);
    // Text that is no property list, and the empty string, both throw rather than yield an empty
    // dictionary.
    EXPECT_THROW(ps::entitlementsFromPropertyList("not a property list"), ps::SigningError);
    EXPECT_THROW(ps::entitlementsFromPropertyList(""), ps::SigningError);
    // Encoding then decoding requestA's entitlements returns them unchanged.
    EXPECT_EQ(
        ps::entitlementsFromPropertyList(ps::entitlementsToPropertyList(requestA.entitlements)),
        requestA.entitlements);
}

TEST(SignatureRecord, EntitlementIntegersKeepTheirValueOrAreRefused) {
    const std::string header = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // The cases sit at the int64 limits. One past the maximum, the unsigned maximum, and
    // hexadecimal text must throw rather than wrap to a negative value.
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"-3", -3},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        // Beyond what a signed 64-bit number holds: refused rather than read as negative.
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"0xFFFFFFFFFFFFFFFF", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The integer sits one dictionary down, so nested dictionaries carry numbers too.
        const std::string nested = header + "<dict><key>a</key><dict><key>n</key><integer>" +
                                   c.text + "</integer></dict></dict></plist>";
        if (c.value) {
            const ps::Dictionary expected{
                {"a", ps::Value(ps::Dictionary{{"n", ps::Value(ps::Number{*c.value})}})}};
            EXPECT_EQ(ps::entitlementsFromPropertyList(nested), expected);
            // What is read writes back to the same value.
            EXPECT_EQ(ps::entitlementsFromPropertyList(ps::entitlementsToPropertyList(expected)),
                      expected);
        } else {
            EXPECT_THROW(ps::entitlementsFromPropertyList(nested), ps::SigningError);
        }
    }
}

TEST(SignatureRecord, EntitlementsAreBoundedXMLOnly) {
    const std::string header = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
    // nested(n) wraps a true value in n dictionaries, each under key k. nested(15) reaches 17
    // elements deep, one past the limit.
    const auto nested = [&](std::size_t depth) {
        std::string text = header;
        for (std::size_t i = 0; i < depth; ++i)
            text += "<dict><key>k</key>";
        text += "<true/>";
        for (std::size_t i = 0; i < depth; ++i)
            text += "</dict>";
        return text + "</plist>";
    };
    // manyKeys(n) has 2n+2 elements: plist, dict, and a key and a value per entry. So 500 gives
    // 1002 and is accepted, while 520 gives 1042 and is refused, which puts the element cap
    // between them.
    const auto manyKeys = [&](std::size_t keys) {
        std::string text = header + "<dict>";
        for (std::size_t i = 0; i < keys; ++i)
            text += "<key>k" + std::to_string(i) + "</key><true/>";
        return text + "</dict></plist>";
    };
    // A binary-format property list, which is refused because only XML is read.
    const std::string binary = "bplist00\xd1\x01\x02Qa\t\x08\x0b\x0d";
    // Entity b expands to four copies of a, used three times. Any document that declares entities
    // is refused, whatever they expand to.
    const std::string laughs =
        R"(<?xml version="1.0"?><!DOCTYPE plist [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>)"
        R"(<plist version="1.0"><dict><key>k</key><string>&b;&b;&b;</string></dict></plist>)";
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // Comments and a document type without internal declarations are accepted. Leading text, an
    // unterminated tag, or a single string as long as the size cap are refused.
    const Case cases[] = {
        {"plain", header + "<dict><key>a</key><true/></dict></plist>", true},
        {"comment", header + "<!-- note --><dict><key>a</key><false/></dict></plist>", true},
        {"document type without declarations",
         R"(<?xml version="1.0"?><!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "x">)"
         R"(<plist version="1.0"><dict/></plist>)",
         true},
        // plist, 14 dictionaries and the innermost key: 16 elements deep.
        {"as deep as allowed", nested(14), true},
        {"one level deeper", nested(15), false},
        {"many elements within the cap", manyKeys(500), true},
        {"too many elements", manyKeys(520), false},
        {"binary property list", binary, false},
        {"entities declared in the document", laughs, false},
        {"text before the markup", "x" + header + "<dict/></plist>", false},
        {"unterminated tag", header + "<dict", false},
        {"over the size cap",
         header + "<dict><key>a</key><string>" + std::string(ps::maximumEntitlementsBytes, 'x') +
             "</string></dict></plist>",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            EXPECT_NO_THROW(ps::entitlementsFromPropertyList(c.text));
        } else {
            EXPECT_THROW(ps::entitlementsFromPropertyList(c.text), ps::SigningError);
        }
    }
}

TEST(SignatureRecord, ImageSizeIsRecordedAndBounded) {
    ps::CodeSignature signature{"com.quillmoor.Ventrella", 0, "", std::nullopt, {}, 0};
    // An image size exactly at maximumImageBytes must encode and decode back to the same
    // signature.
    signature.imageSize = ps::maximumImageBytes;
    auto record = ps::encodeSignatureRecord(signature);
    ASSERT_EQ(ps::decodeSignatureRecord(record), signature);

    // A record claiming a larger image, made by hand: the image size sits before the hash.
    const std::uint64_t tooLarge = ps::maximumImageBytes + 1;
    // Writes the 8 bytes lowest first, starting 40 bytes before the end of the record.
    for (int i = 0; i < 8; ++i)
        record[record.size() - 40 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(tooLarge >> (8 * i));
    // One past the bound is refused both ways: decoding gives nullopt and encoding throws.
    EXPECT_EQ(ps::decodeSignatureRecord(record), std::nullopt);
    signature.imageSize = tooLarge;
    EXPECT_THROW(ps::encodeSignatureRecord(signature), ps::SigningError);

    // Whatever is signed must read back.
    signature.imageSize = 1;
    // Entitlements holding an array could not be read back, so encoding refuses them.
    signature.entitlementsPropertyList = "<plist><dict><key>a</key><array/></dict></plist>";
    EXPECT_THROW(ps::encodeSignatureRecord(signature), ps::SigningError);
}

TEST_F(SignatureFileTest, ImageIsHashedOnlyAtTheRecordedSizeAndEntitlementsOnlyWhenAskedFor) {
    ps::signFile(program, requestA);
    const std::string bytes = readFile(program);

    // One byte more in front of the image: the recorded size no longer fits the file.
    writeFile(program, "x" + bytes);
    // With one extra byte at the front, the recorded size no longer matches the data before the
    // record, so the image is damaged and invalid.
    EXPECT_EQ(signedImageOf(program).state, ps::SignedImage::State::damaged);
    EXPECT_EQ(staticValidity(program), ps::statusSignatureInvalid);

    // A sparse image of 2 GiB behind a trailer that tells the truth about it: never read.
    {
        ps::CodeSignature huge{"com.quillmoor.Ventrella", 0x12000, "", std::nullopt, {}, 0};
        huge.imageSize = 2ULL * 1024 * 1024 * 1024;
        // Encoded with image size 1, then patched to 2 GiB in the same byte positions as above.
        auto record = ps::encodeSignatureRecord(
            ps::CodeSignature{huge.identifier, huge.flags, "", std::nullopt, {}, 1});
        for (int i = 0; i < 8; ++i)
            record[record.size() - 40 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(huge.imageSize >> (8 * i));
        const auto trailer = ps::signatureTrailer(record.size());
        std::string tail(record.begin(), record.end());
        tail.append(trailer.begin(), trailer.end());
        const int fd = ::open(program.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // After truncation, writing at offset 2 GiB leaves a hole before the record. The file
        // reports the full size while taking little disk.
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(huge.imageSize)),
                  static_cast<ssize_t>(tail.size()));
        ::close(fd);
        // The file is reported damaged, and hashImage returns nullopt for the 2 GiB size.
        EXPECT_EQ(signedImageOf(program).state, ps::SignedImage::State::damaged);
        EXPECT_EQ(staticValidity(program), ps::statusSignatureInvalid);
        int readable = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(ps::hashImage(readable, huge.imageSize), std::nullopt);
        ::close(readable);
    }

    // Entitlements that do not parse, in a record whose image matches: the signature is valid,
    // the entitlements are refused only when someone asks for them.
    std::string broken = bytes;
    // Replaces the first dict tag in the signed file. Validity stays success afterwards, so this
    // change lies outside what the image hash covers.
    const auto at = broken.find("<dict>");
    ASSERT_NE(at, std::string::npos);
    broken.replace(at, 6, "<dixt>");
    writeFile(program, broken);
    EXPECT_EQ(staticValidity(program), ps::statusSuccess);
    ps::StaticCode code;
    ASSERT_EQ(ps::createStaticCodeWithPath(program, 0, code), ps::statusSuccess);
    ps::Value information;
    EXPECT_EQ(ps::copySigningInformation(code, 0, information), ps::statusSuccess);
    // The entitlements are parsed only when the information flag asks for them, and only then does
    // the broken markup give statusSignatureInvalid.
    EXPECT_EQ(ps::copySigningInformation(code, ps::signingInformationFlag, information),
              ps::statusSignatureInvalid);
}

TEST_F(SignatureFileTest, BundlePathsOpenTheMainExecutable) {
    const auto bundle = directory / "Ventrella.app";
    const auto macos = bundle / "Contents" / "MacOS";
    std::filesystem::create_directories(macos);
    std::filesystem::copy_file(program, macos / "Ventrella");
    ps::signFile(macos / "Ventrella", requestA);
    // A bundle maps to Contents/MacOS/ followed by its stem; a trailing slash and an upper-case
    // extension still work. A plain file maps to itself.
    EXPECT_EQ(ps::bundleMainExecutable(bundle), macos / "Ventrella");
    EXPECT_EQ(ps::bundleMainExecutable(directory / "Ventrella.APP/"),
              directory / "Ventrella.APP" / "Contents" / "MacOS" / "Ventrella");
    EXPECT_EQ(ps::bundleMainExecutable(program), program);

    ps::StaticCode code;
    ASSERT_EQ(ps::createStaticCodeWithPath(bundle, 0, code), ps::statusSuccess);
    EXPECT_EQ(ps::checkStaticCodeValidity(code, 0x11), ps::statusSuccess);
    std::filesystem::path path;
    ASSERT_EQ(ps::copyPath(code, 0, path), ps::statusSuccess);
    // copyPath gives back the bundle path that was passed in, not the executable inside it.
    EXPECT_EQ(path, bundle);

    const auto plist = [&](const std::string& executable) {
        writeFile(
            bundle / "Contents" / "Info.plist",
            R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>CFBundleExecutable</key><string>)" +
                executable + "</string></dict></plist>");
    };
    // CFBundleExecutable in Info.plist names the executable. Real does not exist, so no static
    // code can be created.
    plist("Real");
    EXPECT_EQ(ps::bundleMainExecutable(bundle), macos / "Real");
    EXPECT_EQ(ps::createStaticCodeWithPath(bundle, 0, code), ps::statusStaticCodeNotFound);
    // A name that would leave Contents/MacOS is ignored.
    plist("../../../program");
    // A name that climbs out of Contents/MacOS is dropped, and the stem is used again.
    EXPECT_EQ(ps::bundleMainExecutable(bundle), macos / "Ventrella");
}

TEST_F(SignatureFileTest, PathsThatAreNotRegularFilesAreNotCode) {
    ps::StaticCode code;
    // Missing paths, directories and fifos give statusStaticCodeNotFound, an empty path gives
    // statusInvalidParameter, and code stays empty throughout.
    EXPECT_EQ(ps::createStaticCodeWithPath(directory / "missing", 0, code),
              ps::statusStaticCodeNotFound);
    EXPECT_EQ(ps::createStaticCodeWithPath(directory, 0, code), ps::statusStaticCodeNotFound);
    EXPECT_EQ(ps::createStaticCodeWithPath("", 0, code), ps::statusInvalidParameter);
    ASSERT_EQ(::mkfifo((directory / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(ps::createStaticCodeWithPath(directory / "fifo", 0, code),
              ps::statusStaticCodeNotFound);
    EXPECT_FALSE(code);
}

TEST_F(SignatureFileTest, CodesignToolSignsShowsAndVerifies) {
    // std::system runs the line through the shell. A tool ended by a signal yields -1, never a
    // valid exit code.
    const auto run = [](const std::string& arguments) {
        const int status = std::system(
            (std::string(CODESIGN_TOOL) + " " + arguments + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const auto entitlements = directory / "entitlements.plist";
    writeFile(entitlements, ps::entitlementsToPropertyList(requestA.entitlements));
    // Verifying the unsigned copy exits 1.
    EXPECT_EQ(run("verify " + program.string()), 1);
    EXPECT_EQ(run("sign --identifier com.quillmoor.Ventrella --flags 0x12000 --team QUILLMOOR1 "
                  "--entitlements " +
                  entitlements.string() + " " + program.string()),
              0);
    EXPECT_EQ(run("verify " + program.string()), 0);
    EXPECT_EQ(run("show " + program.string()), 0);
    const auto image = signedImageOf(program);
    ASSERT_TRUE(image.signature.has_value());
    EXPECT_EQ(ps::entitlementsFromPropertyList(image.signature->entitlementsPropertyList),
              requestA.entitlements);
    EXPECT_EQ(image.signature->teamIdentifier, "QUILLMOOR1");

    // A malformed flags value, or a missing identifier, is a usage error with exit 2; an
    // unreadable file exits 1 instead.
    EXPECT_EQ(run("sign --identifier com.x --flags 0x1g " + program.string()), 2);
    EXPECT_EQ(run("sign --flags 0x1 " + program.string()), 2);
    EXPECT_EQ(run("sign --identifier com.x --flags 1 " + (directory / "missing").string()), 1);
}

}  // namespace
