// The support trace's lines: hex, meanings told from the frames before, and the file itself.
#include "core/link/trace_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "core/link/frames.h"

namespace pellrun {
namespace {

// Copies the bytes, so a step or event owns them and does not depend on how long the builder's
// result lives.
std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> span) {
    return {span.begin(), span.end()};
}

TEST(TraceHexTest, EveryByteIsWritten) {
    EXPECT_EQ(TraceHex(std::vector<std::uint8_t>{}), "");
    EXPECT_EQ(TraceHex(std::vector<std::uint8_t>{0xC0, 0x06, 0x0a, 0x00, 0xFF}), "C0 06 0A 00 FF");
    std::vector<std::uint8_t> page(265);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<std::uint8_t>(i);
    const std::string hex = TraceHex(page);
    EXPECT_EQ(hex.size(), page.size() * 3 - 1);
    EXPECT_EQ(hex.substr(hex.size() - 5), "07 08");
}

// The frame builders' own output, as the port sees it, with what the trace says of each.
TEST(FrameMeaningTest, EveryFrameTheToolSendsAndTheAnswersToThem) {
    const std::array<Byte, 16> block{};
    struct Step {
        bool write;
        std::vector<std::uint8_t> bytes;
        // Used for reads only; OfWrite gets just the bytes.
        int asked;
        const char* meaning;
    };
    // The order of the steps matters, since a meaning can depend on the frames before it. Stream
    // data takes its address and announced length from the stream write before it, so 60 bytes
    // after a frame for 100 are told as such. An answer is named after the request before it: the
    // first 0x01 answers the Modbus write, while the same byte read again has no request left and
    // is only "bytes received".
    const std::vector<Step> steps = {
        {true, Bytes(kHandshakePreamble), 8, "handshake preamble"},
        {true, Bytes(ModeFrame(kModeRead)), 4, "mode frame 0x00"},
        {false, {0xC0, 0x06, 0x04, 0x00}, 127, "handshake answer (4 of 127 asked)"},
        {true, Bytes(ModeFrame(kModeWrite)), 4, "mode frame 0x01"},
        {true, Bytes(WriteEnableFrame()), 5, "write enable"},
        {true, Bytes(SectorEraseFrame(0x002000)), 7, "erase sector 0x002000"},
        {false, {}, 4, "erase answer: nothing (4 asked)"},
        {true, Bytes(PageProgramFrame(0x000010, block)), 24, "page program 16 bytes at 0x000010"},
        {true, Bytes(StreamWriteFrame(0x001080, 256)), 9, "stream write 256 bytes at 0x001080"},
        {true, std::vector<std::uint8_t>(256, 0x80), 256, "stream data 256 bytes for 0x001080"},
        {true, Bytes(StreamWriteFrame(0x001180, 100)), 9, "stream write 100 bytes at 0x001180"},
        {true, std::vector<std::uint8_t>(60, 0x80), 60,
         "stream data 60 bytes for 0x001180 (100 announced)"},
        {true, Bytes(ConfigReadFrame()), 23, "read 15 bytes at 0x000001"},
        {false, std::vector<std::uint8_t>(23, 0xFF), 23, "read answer"},
        {true, Bytes(ModbusWriteFrame(1, 4, 2)), 8, "play segment 2 at address 1"},
        {false, {}, 8, "modbus answer: nothing (8 asked)"},
        {true, Bytes(ModbusWriteFrame(7, 9, 1)), 8, "modbus write register 9 = 1 at address 7"},
        {false, {0x01}, 8, "modbus answer (1 of 8 asked)"},
        {false, {0x01}, 8, "bytes received (1 of 8 asked)"},
        {true, {0x55, 0xAA}, 2, "bytes that are no frame"},
    };
    // One object for all the steps, because it carries what was last sent from one call to the
    // next. A new one for each step would lose the addresses and the names of the answers.
    FrameMeaning meaning;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.meaning);
        EXPECT_EQ(step.write ? meaning.OfWrite(step.bytes) : meaning.OfRead(step.bytes, step.asked),
                  step.meaning);
    }
}

class TraceFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time out of each
        // other's files. Removing a leftover file first means Lines sees only what this test
        // wrote.
        path_ = std::filesystem::temp_directory_path() /
                ("pellrun-trace-" + std::to_string(::getpid()) + ".txt");
        std::filesystem::remove(path_);
    }
    void TearDown() override { std::filesystem::remove(path_); }
    // Reads the file afresh on each call and gives an empty list if it cannot be opened.
    std::vector<std::string> Lines() const {
        std::ifstream file(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    std::filesystem::path path_;
};

TEST_F(TraceFileTest, OneLinePerTransferAndPauseWithTimeDirectionLengthHexAndMeaning) {
    TraceFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path_.string(), error)) << error;
    const auto start = std::chrono::steady_clock::now();
    const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
    writer.OnEvent({TraceKind::Write, at(12), Bytes(StreamWriteFrame(0x001080, 2)), 9, 9});
    writer.OnEvent({TraceKind::Write, at(13), {0x01, 0x02}, 2, -1});
    writer.OnEvent({TraceKind::Pause, at(14), {}, 35, 0});
    writer.OnEvent({TraceKind::Read, at(300), {}, 4, 0});
    writer.OnEvent({TraceKind::Drain, at(350), {}, 48, 1});
    writer.OnEvent({TraceKind::Drain, at(360), {}, 7, 0});
    writer.Close();
    writer.OnEvent({TraceKind::Pause, at(400), {}, 1, 0});  // after closing: nothing

    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_THAT(lines[0], ::testing::MatchesRegex(
                              "# Pellrun serial trace, started 20[0-9-]+T[0-9:]+\\.[0-9]{3}Z"));
    // Times count from the trace's own start, taken inside Open: a moment before `start`.
    const struct {
        int ms;
        const char* rest;
    } expected[] = {
        {12, "\t->\t9\tstream write 2 bytes at 0x001080\tC0 06 09 08 00 10 80 00 02"},
        {13, "\t->\t2\tstream data 2 bytes for 0x001080 (write failed)\t01 02"},
        {14, "\t--\t\tpause 35 ms\t"},
        {300, "\t<-\t0\tbytes received: nothing (4 asked)\t"},
        {350, "\t--\t\twaited 48 ms for the line to drain\t"},
        {360, "\t--\t\tline not drained after 7 ms\t"},
    };
    // Each line: UTC time, milliseconds since the start, then the rest.
    const auto fields = [](const std::string& line) {
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        return std::tuple{line.substr(0, first),
                          std::stoi(line.substr(first + 1, second - first - 1)),
                          line.substr(second)};
    };
    const int skew = std::get<1>(fields(lines[1])) - expected[0].ms;
    EXPECT_GE(skew, 0);
    EXPECT_LE(skew, 1000);
    std::string previousUtc;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto [utc, ms, rest] = fields(lines[i + 1]);
        EXPECT_THAT(utc, ::testing::MatchesRegex("20[0-9-]+T[0-9:]+\\.[0-9]{3}Z"));
        EXPECT_GE(utc, previousUtc);  // the same width throughout: text order is time order
        previousUtc = utc;
        EXPECT_EQ(ms, expected[i].ms + skew);
        EXPECT_EQ(rest, expected[i].rest);
    }
}

// The folder does not exist, so Open fails; it must hand back a reason and leave the writer
// closed.
TEST_F(TraceFileTest, UnwritableFileGivesTheOsReason) {
    TraceFileWriter writer;
    std::string error;
    EXPECT_FALSE(writer.Open("/nonexistent-folder/trace.txt", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(writer.IsOpen());
}

// A file that cannot take more (a full disk) is told once with the OS's reason; the trace ends
// there and the events keep coming without harm.
TEST(TraceFileWriteFailureTest, AFullDiskIsToldOnce) {
    TraceFileWriter writer;
    std::vector<std::string> reports;
    writer.OnWriteFailure([&](const std::string& reason) { reports.push_back(reason); });
    std::string error;
    // On Linux /dev/full opens normally and fails each write with ENOSPC, so the open succeeds and
    // the error comes only with the writing.
    ASSERT_TRUE(writer.Open("/dev/full", error)) << error;
    for (int i = 0; i < 5; ++i)
        writer.OnEvent({TraceKind::Pause, std::chrono::steady_clock::now(), {}, 5, 0});
    // Five events give one report, so the writer stops trying after the first failure instead of
    // repeating the reason for each event.
    EXPECT_EQ(reports, std::vector<std::string>{std::strerror(ENOSPC)});
}

}  // namespace
}  // namespace pellrun
