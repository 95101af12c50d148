/*
 * Exercises DiagnosticLog through DiagnosticLogFixture, whose open takes a size limit, an optional
 * home path and an optional text hook. Tests call settle before reading files back. Records land
 * in an active JSON Lines file that rotates into a backup file, and each line is parsed back as
 * JSON. The cases cover exact line bytes, size limits and rotation, sanitising and cutting of
 * text, metadata limits, non-file obstacles at the logs' places, concurrent writers, locale
 * independence and draining of the queue.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <functional>
#include <future>
#include <locale>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "DiagnosticLogFixture.h"
#include "Platform/Foundation/ScopedDescriptor.h"
#include "ScopedGermanLocale.h"
#include "Support/Eventually.h"

namespace ventrella::diagnostics::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::foundation::ScopedDescriptor;

std::string repeat(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        text.append(piece);
    }
    return text;
}

// Parses newline-separated JSON, one value per line. A last line without a line feed is parsed
// too, because npos makes substr take the rest, and empty text gives no lines.
std::vector<json> lines(const std::string& text) {
    std::vector<json> parsed;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        parsed.push_back(json::parse(text.substr(start, end - start)));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return parsed;
}

// A message and metadata that make the line of event "pad" exactly `length` bytes long.
struct Padding {
    std::string message;
    DiagnosticMetadata metadata;
};

// Starts from up to 512 'x' characters and adds 256-byte 'y' values under keys p0, p1, … until the
// line reaches `length`. It then shortens the message by the overshoot; each 'x' is one byte in
// JSON, so each removed character takes exactly one byte off.
Padding paddingFor(std::size_t length) {
    Padding padding{std::string(std::min<std::size_t>(length, 512), 'x'), {}};
    const auto size = [&] {
        return DiagnosticRecord{mayFirst, DiagnosticLevel::info, "pad", padding.message,
                                padding.metadata}
            .jsonLine()
            ->size();
    };
    while (size() < length) {
        padding.metadata["p" + std::to_string(padding.metadata.size())] = std::string(256, 'y');
    }
    padding.message.resize(padding.message.size() - (size() - length));
    return padding;
}

void recordLineOf(DiagnosticLog& log, std::size_t length) {
    const Padding padding = paddingFor(length);
    log.record(DiagnosticLevel::info, "pad", padding.message, padding.metadata);
}

TEST_F(DiagnosticLogFixture, FirstRecordCreatesPrivateFolderAndFileWithOneExactLine) {
    open();
    // The message mixes characters JSON must escape with ones it need not, and the metadata is
    // given as b before a; the stored line has the keys sorted.
    log->record(DiagnosticLevel::info, "app.started", "Hello / \"quoted\" \\ é\ttab",
                {{"b", "2"}, {"a", std::string("x\x01", 2)}});
    settle();

    // The folders, including the home's Library, are private to the owner, and the file is
    // read-write for the owner only.
    EXPECT_EQ(mode(home / "Library"), 0700u);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(log->activeFile()), 0600u);
    EXPECT_EQ(
        contents(log->activeFile()),
        R"({"event":"app.started","level":"info","message":"Hello / \"quoted\" \\ é\u0009tab",)"
        R"("metadata":{"a":"x\u0001","b":"2"},"timestamp":"2024-05-01T10:00:00Z"})"
        "\n");
    EXPECT_FALSE(fs::exists(log->backupFile()));
}

TEST_F(DiagnosticLogFixture, OversizedRecordIsStoredAsAMarkerNamingTheEvent) {
    open(1024);
    // 600 two-byte é make a line well past 1024 bytes, so only a marker line naming the dropped
    // event is stored.
    log->record(DiagnosticLevel::error, "sensor.read", repeat("é", 600), {});
    settle();
    EXPECT_EQ(contents(log->activeFile()),
              R"({"event":"diagnostics.record_too_large","level":"warning",)"
              R"("message":"Oversized diagnostic event dropped.",)"
              R"("metadata":{"original_event":"sensor.read"},"timestamp":"2024-05-01T10:00:00Z"})"
              "\n");
}

TEST_F(DiagnosticLogFixture, LimitBelowTheSmallestBecomes1024) {
    open(100);
    // 100 is below the smallest allowed limit and is raised to 1024, and a line of exactly 1024
    // bytes, line feed included, still fits.
    EXPECT_EQ(log->fileSizeLimit(), 1024);
    recordLineOf(*log, 1024);
    settle();
    EXPECT_EQ(contents(log->activeFile()).size(), 1024u);
    EXPECT_EQ(lines(contents(log->activeFile())).at(0)["event"], "pad");
}

TEST_F(DiagnosticLogFixture, RotatesOnlyWhenTheLineWouldPassTheLimit) {
    struct Case {
        std::size_t existing;  // bytes already in the active file
        std::size_t line;      // bytes of the next line, line feed included
        bool rotates;
    };
    // A line fits when existing plus line is at most 1024: 824 + 200 = 1024 appends, 825 + 200 =
    // 1025 rotates, and a full 1024-byte line fits only an empty file.
    for (const Case& c : {Case{824, 200, false}, Case{825, 200, true}, Case{1000, 200, true},
                          Case{0, 1024, false}, Case{1, 1024, true}}) {
        SCOPED_TRACE(std::to_string(c.existing) + " + " + std::to_string(c.line));
        fs::remove_all(folder);
        const std::string old = std::string(c.existing, 'o');
        write(folder / "Ventrella.jsonl", old);
        write(folder / "Ventrella.previous.jsonl", "older\n");
        open(1024);
        recordLineOf(*log, c.line);
        settle();
        const std::string active = contents(log->activeFile());
        if (c.rotates) {
            // Rotation moves the old active file over the backup, replacing its earlier content.
            EXPECT_EQ(contents(log->backupFile()), old);
            EXPECT_EQ(active.size(), c.line);
        } else {
            EXPECT_EQ(contents(log->backupFile()), "older\n");
            EXPECT_EQ(active.size(), c.existing + c.line);
            EXPECT_EQ(active.substr(0, c.existing), old);
        }
    }
}

TEST_F(DiagnosticLogFixture, SanitisingReplacesTheHomeAndLineBreaks) {
    struct Case {
        std::string home;
        std::string message;
        std::string stored;
    };
    for (const Case& c : {
             // Each of \r and \n becomes one space, so \r\n gives two. The home becomes ~ with or
             // without a trailing slash, while homes of /, empty or // replace nothing.
             Case{"/Users/me", "Saved /Users/me/x.txt\r\nnext", "Saved ~/x.txt  next"},
             Case{"/Users/me/", "at /Users/me/a and /Users/me", "at ~/a and ~"},
             Case{"/", "/a/b\n", "/a/b "},
             Case{"", "/a/b", "/a/b"},
             Case{"//", "/a//b", "/a//b"},
         }) {
        SCOPED_TRACE("home \"" + c.home + "\"");
        fs::remove_all(folder);
        open(262144, c.home);
        // The same text goes in as both message and metadata value, so both are checked for the
        // same sanitising.
        log->record(DiagnosticLevel::info, "e", c.message, {{"k", c.message}});
        settle();
        const json line = lines(contents(log->activeFile())).at(0);
        EXPECT_EQ(line["message"], c.stored);
        EXPECT_EQ(line["metadata"]["k"], c.stored);
    }
}

TEST_F(DiagnosticLogFixture, CutsCountUnicodeScalarsAndRepairInvalidText) {
    struct Case {
        std::string name;
        std::string event;
        std::string message;
        DiagnosticMetadata metadata;
        json expected;  // the stored event, message and metadata
    };
    const std::string replacement = "\xEF\xBF\xBD";
    // Event names and metadata keys are cut to 80 Unicode scalars, messages to 512 and metadata
    // values to 256. Four-byte characters are dropped whole at the cut, and invalid bytes are
    // replaced by U+FFFD before cutting.
    const std::vector<Case> cases = {
        {"event of 81 two-byte scalars",
         repeat("é", 81),
         "",
         {},
         {{"event", repeat("é", 80)}, {"message", ""}, {"metadata", json::object()}}},
        {"message of 513 scalars, four-byte ones at the cut",
         "e",
         "a" + repeat("😀", 512),
         {},
         {{"event", "e"}, {"message", "a" + repeat("😀", 511)}, {"metadata", json::object()}}},
        {"invalid bytes become U+FFFD before the cut",
         "e\xE2\x82",
         std::string("ab\xC3(\xFF", 5),
         {},
         {{"event", "e" + replacement},
          {"message", "ab" + replacement + "(" + replacement},
          {"metadata", json::object()}}},
        {"metadata keys to 80 and values to 256 scalars",
         "e",
         "",
         {{repeat("ж", 81), repeat("ß", 257)}, {"bad\xFF", "v\xC0"}},
         {{"event", "e"},
          {"message", ""},
          {"metadata",
           {{repeat("ж", 80), repeat("ß", 256)}, {"bad" + replacement, "v" + replacement}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        open();
        log->record(DiagnosticLevel::info, c.event, c.message, c.metadata);
        settle();
        json line = lines(contents(log->activeFile())).at(0);
        // Level and timestamp are removed, so the comparison covers only the cut and repaired
        // fields.
        line.erase("level");
        line.erase("timestamp");
        EXPECT_EQ(line, c.expected);
    }
}

TEST_F(DiagnosticLogFixture, MetadataKeepsTheTwentySmallestKeysAndTheLaterOfCollidingCuts) {
    open();
    DiagnosticMetadata many;
    // 25 keys, k00 to k24, are inserted largest first. Zero-padding below 10 makes string order
    // match number order, so the 20 kept keys are k00 to k19.
    for (int index = 24; index >= 0; --index) {
        many[(index < 10 ? "k0" : "k") + std::to_string(index)] = std::to_string(index);
    }
    log->record(DiagnosticLevel::info, "many", "", many);
    const std::string stem(80, 'k');
    // Both 81-character keys cut to the same 80-character stem, and the value of the later key,
    // stem + "b", is the one kept.
    log->record(DiagnosticLevel::info, "colliding", "",
                {{stem + "a", "first"}, {stem + "b", "second"}, {"z", "last"}});
    settle();
    const auto stored = lines(contents(log->activeFile()));
    ASSERT_EQ(stored.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& item : stored[0]["metadata"].items()) {
        keys.push_back(item.key());
    }
    ASSERT_EQ(keys.size(), 20u);
    EXPECT_EQ(keys.front(), "k00");
    EXPECT_EQ(keys.back(), "k19");
    EXPECT_EQ(stored[1]["metadata"], (json{{stem, "second"}, {"z", "last"}}));
}

TEST_F(DiagnosticLogFixture, AnObstacleDropsTheRecordAndTheNextOneAfterItGoesIsWritten) {
    // A regular file where the log folder should be stops the folder from being made. The record
    // is dropped without throwing, and the file is left as it was.
    write(folder, "not a folder");
    open();
    EXPECT_NO_THROW(log->record(DiagnosticLevel::error, "lost", "", {}));
    settle();
    EXPECT_EQ(contents(folder), "not a folder");

    // Once the obstacle is gone, the log makes its folder again, and only the later record
    // appears.
    fs::remove(folder);
    log->record(DiagnosticLevel::info, "kept", "", {});
    settle();
    const auto stored = lines(contents(log->activeFile()));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["event"], "kept");
}

// Whatever is at the logs' places other than a regular file is neither followed nor waited on:
// the active one gives way to a fresh file, and the report reads past both.
TEST_F(DiagnosticLogFixture, AnythingButARegularFileAtTheLogsPlacesGivesWay) {
    const fs::path elsewhere = scratch / "elsewhere.jsonl";
    write(elsewhere, "not the log's\n");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // Declared outside the loop so that each FIFO with a reader keeps that reader open until the
    // test ends.
    std::vector<ScopedDescriptor> readers;
    const std::vector<Case> cases = {
        {"a symbolic link", [&](const fs::path& place) { fs::create_symlink(elsewhere, place); }},
        // Opening one for writing waits for a reader that never comes.
        {"a FIFO", [](const fs::path& place) { ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0); }},
        // One that someone reads takes the line instead of the log.
        {"a FIFO with a reader",
         [&](const fs::path& place) {
             ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0);
             // O_NONBLOCK lets a read-only open of a FIFO return without waiting for a writer.
             readers.emplace_back(::open(place.c_str(), O_RDONLY | O_NONBLOCK));
             ASSERT_GE(readers.back().get(), 0);
         }},
        {"a socket",
         [](const fs::path& place) {
             // Binding leaves a socket file at the place, and that file remains after the
             // descriptor closes.
             ScopedDescriptor socket(::socket(AF_UNIX, SOCK_STREAM, 0));
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // The path plus its terminating zero must fit in sun_path; the zeroed address
             // supplies the terminator.
             ASSERT_LT(place.native().size(), sizeof(address.sun_path));
             place.native().copy(address.sun_path, sizeof(address.sun_path) - 1);
             ASSERT_EQ(
                 ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
                 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's log is dropped before its folder is removed and made again.
        log.reset();
        fs::remove_all(folder);
        fs::create_directories(folder);
        open();
        c.make(log->activeFile());
        c.make(log->backupFile());
        // An ASSERT inside make returns only from the lambda, so a fatal failure there is checked
        // here.
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const fs::path report = scratch / "report.txt";
        // Running on another thread lets a record or report stuck on a FIFO show up as a timeout
        // instead of hanging the test.
        auto exported = std::async(std::launch::async, [&] {
            log->record(DiagnosticLevel::info, "fresh", "", {});
            log->writeReport(report, {});
        });
        const bool returned =
            exported.wait_for(testsupport::eventDeadline) == std::future_status::ready;
        if (!returned) {
            // A reader at each place lets a writer stuck on it go, so that the case fails.
            const ScopedDescriptor active(::open(log->activeFile().c_str(), O_RDONLY | O_NONBLOCK));
            const ScopedDescriptor backup(::open(log->backupFile().c_str(), O_RDONLY | O_NONBLOCK));
            exported.wait();
        }
        ASSERT_TRUE(returned);
        ASSERT_NO_THROW(exported.get());
        EXPECT_EQ(contents(elsewhere), "not the log's\n");
        // symlink_status does not follow a link, so this checks that the active place itself is
        // now a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log->activeFile())));
        EXPECT_EQ(lines(contents(log->activeFile())).at(0)["event"], "fresh");
        EXPECT_EQ(contents(report).find("not the log's"), std::string::npos);
        EXPECT_NE(contents(report).find("\"event\":\"fresh\""), std::string::npos);
    }
}

TEST_F(DiagnosticLogFixture, ConcurrentRecordsAreAllWrittenAsWholeLines) {
    // 64 MiB keeps all 4000 lines in the active file without rotation.
    open(64 * 1024 * 1024);
    constexpr int threads = 8;
    constexpr int perThread = 500;
    std::vector<std::thread> workers;
    for (int thread = 0; thread < threads; ++thread) {
        workers.emplace_back([this, thread] {
            for (int index = 0; index < perThread; ++index) {
                log->record(DiagnosticLevel::info, "load", "",
                            {{"thread", std::to_string(thread)}, {"index", std::to_string(index)}});
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    settle();
    // Every line must parse as JSON and each thread-index pair is distinct, so 4000 entries means
    // no record was lost or torn.
    std::set<std::pair<std::string, std::string>> seen;
    for (const json& line : lines(contents(log->activeFile()))) {
        seen.emplace(line["metadata"]["thread"], line["metadata"]["index"]);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(threads * perThread));
}

TEST_F(DiagnosticLogFixture, TimesDoNotFollowTheProcessLocale) {
    const fs::path report = scratch / "report.txt";
    {
        ScopedGermanLocale german;
        open();
        log->record(DiagnosticLevel::info, "e", "", {});
        log->writeReport(report, {});
    }
    // The timestamps come back in the fixed form with Z even though a German locale was in force
    // when they were written.
    EXPECT_EQ(lines(contents(log->activeFile())).at(0)["timestamp"], "2024-05-01T10:00:00Z");
    EXPECT_NE(contents(report).find("generated_at: 2024-05-01T10:00:00Z\n"), std::string::npos);
}

TEST_F(DiagnosticLogFixture, DrainWritesWhatWasQueuedAndDropsWhatComesAfter) {
    open();
    for (int index = 0; index < 200; ++index) {
        log->record(DiagnosticLevel::info, "monitor.sample", "", {});
    }
    log->record(DiagnosticLevel::info, "app.terminating", "", {});
    // Drain returns true once the 201 queued records are written; the record after it is dropped,
    // so app.terminating stays last.
    EXPECT_TRUE(log->drain(5.0));
    log->record(DiagnosticLevel::info, "too.late", "", {});
    settle();
    const auto stored = lines(contents(log->activeFile()));
    ASSERT_EQ(stored.size(), 201u);
    EXPECT_EQ(stored.back()["event"], "app.terminating");
}

TEST_F(DiagnosticLogFixture, DrainGivesUpAtItsBoundAndDropsRecordsNotYetBegun) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    // The hook passes each text through unchanged, except that on the report title it first
    // signals entry and then blocks until released.
    open(262144, std::nullopt, [&, released](const std::string& text) {
        if (text == "Ventrella Diagnostic Report") {
            entered.set_value();
            released.wait();
        }
        return text;
    });
    // A report holds the queue until released.
    std::thread reporter([this] { log->writeReport(scratch / "held.txt", {}); });
    // The record and the drain happen only after the report is blocked inside the hook.
    entered.get_future().wait();
    log->record(DiagnosticLevel::info, "queued", "", {});
    // With the queue held, a 0.05-second drain gives up and returns false.
    EXPECT_FALSE(log->drain(0.05));
    release.set_value();
    reporter.join();
    log.reset();  // runs whatever is left on the queue
    // The queued record had not begun when drain gave up, so it is dropped and the active file is
    // never created.
    EXPECT_FALSE(fs::exists(folder / "Ventrella.jsonl"));
}

}  // namespace
}  // namespace ventrella::diagnostics::testing
