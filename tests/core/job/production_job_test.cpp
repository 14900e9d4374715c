// The job file: what it keeps, what it refuses to read, the device-ID rules, and what a changed
// folder is reported as.
#include <gtest/gtest.h>

#include <fstream>

#include "core/job/job_folder.h"
#include "core/job/production_job.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_fixture.h"

namespace pellrun {
namespace {

ProductionJob SampleJob() {
    ProductionJob job;
    job.name = "门铃 A";
    job.note = "two voices = one product";
    job.folder = "录音/a b";
    job.imageSha256 = std::string(64, 'a');
    job.files = {{"1 欢迎.wav", 1200, std::string(64, 'b')}, {"b.wav", 0, std::string(64, 'c')}};
    job.layout = JobLayout::Channels;
    job.block = {0, 0xFA, 0x05, 0, 0x80, 0, 0x80, 0, 0x10, 0, 0, 0, 0, 0, 0, 0xFF};
    job.verify = VerifyMode::Quick;
    job.ids = {3, 5, 6, 7, 239, 241, 12};
    return job;
}

TEST(ProductionJob, KeepsEveryFieldThroughItsFile) {
    const ProductionJob job = SampleJob();
    const ParsedJob parsed = ParseJob(FormatJob(job));
    ASSERT_TRUE(parsed.job) << parsed.error;
    EXPECT_EQ(*parsed.job, job);
    EXPECT_NE(FormatJob(job).find("ids = 3,5-7,239-241,12\n"), std::string::npos);

    testing::TempFolder folder;
    const auto path = folder.Path() / "a.job";
    ASSERT_EQ(WriteJobFile(path, job), "");
    const ParsedJob read = ReadJobFile(path);
    ASSERT_TRUE(read.job) << read.error;
    EXPECT_EQ(*read.job, job);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "a.job.tmp"));
}

TEST(ProductionJob, RefusesWhatItCannotReadWithTheLine) {
    const std::string good = FormatJob(SampleJob());
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"", "not a Pellrun job file"},
        {"name = x\n", "line 1: not a Pellrun job file"},
        {replaced("pellrun-job 1", "pellrun-job 2"), "line 1: made by a newer Pellrun (job format 2)"},
        {replaced("verify = quick", "verify = maybe"), "line 10: verify is full, quick or off"},
        {replaced("block = FA", "block = FA FA"), "block is 15 bytes in hex"},
        {replaced("ids = 3,", "ids = 240,"), "设备ID:0xF0 已被系统占用，请换用其他ID"},
        {replaced("ids = 3,", "ids = 6,"), "device ID 6 is given twice"},
        {replaced("file = 1200 ", "file = -1 "), "expected file = SIZE SHA256 NAME"},
        {replaced("settings = channels", "colour = red"), "unknown key \"colour\""},
        {replaced("image_sha256 = " + std::string(64, 'a') + "\n", ""), "no image_sha256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedJob parsed = ParseJob(c.text);
        EXPECT_FALSE(parsed.job);
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
}

TEST(ProductionJob, DeviceIdRules) {
    struct Case {
        std::string text;
        bool list;  // an IDs file rather than --ids
        std::vector<int> ids;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"5-20", false, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, ""},
        {"238-242", false, {238, 239, 241, 242}, ""},
        {"240-240", false, {}, "no device IDs"},
        {"0-3", false, {}, "not within 1 to 255"},
        {"250-256", false, {}, "not within 1 to 255"},
        {"20-5", false, {}, "not a range"},
        {"7", false, {}, "expected FIRST-LAST"},
        {"9\n\n# spare\n3\n 200 \n", true, {9, 3, 200}, ""},
        {"9\n240\n", true, {}, "line 2: 设备ID:0xF0"},
        {"9\n9\n", true, {}, "line 2: device ID 9 is given twice"},
        {"9\nx\n", true, {}, "line 2: \"x\" is not an ID"},
        {"", true, {}, "no device IDs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedIds parsed = c.list ? ParseIdList(c.text) : ParseIdRange(c.text);
        EXPECT_EQ(parsed.ids, c.ids);
        if (c.error.empty())
            EXPECT_EQ(parsed.error, "");
        else
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
    EXPECT_EQ(IdsUsedUpText(ParseIdRange("5-20").ids), "设备ID已用完（5–20）");
}

TEST(ProductionJob, TheDeviceIdGoesIntoTheBlockWithItsSum) {
    const ConfigBlock block = BlockWithDeviceId({0, 0xFA, 0x01, 0, 1, 1, 0}, 17);
    EXPECT_EQ(block[2], 17);
    EXPECT_EQ(block[0], (0xFA + 17 + 1 + 1) % 256);  // the sum wraps
}

TEST(ProductionJob, ARelativeFolderIsTheJobFilesNeighbour) {
    ProductionJob job;
    job.folder = "rec";
    EXPECT_EQ(JobFolderPath(job, "/srv/jobs/a.job"), std::filesystem::path("/srv/jobs/rec"));
    job.folder = "/data/rec";
    EXPECT_EQ(JobFolderPath(job, "/srv/jobs/a.job"), std::filesystem::path("/data/rec"));
}

// A folder as pinned, then changed: each change is named, in the job's order, new files last.
TEST(JobFolder, NamesWhatChanged) {
    testing::TempFolder folder;
    auto write = [&](const std::string& name, std::size_t size, std::uint8_t seed) {
        testing::WavLayout wav;
        wav.audio = testing::PatternAudio(size, seed);
        folder.Write(name, testing::WavBytes(wav));
    };
    write("a.wav", 300, 1);
    write("b.wav", 400, 2);
    write("c.wav", 500, 3);
    const FolderPin pinned = PinFolder(folder.Path());
    ASSERT_TRUE(pinned.ok()) << pinned.error;
    ProductionJob job;
    job.files = pinned.files;
    job.imageSha256 = pinned.imageSha256;
    EXPECT_TRUE(JobFolderChanges(job, PinFolder(folder.Path())).empty());

    write("a.wav", 300, 9);  // the same size, other bytes
    std::filesystem::remove(folder.Path() / "b.wav");
    write("0.wav", 100, 4);
    const std::vector<std::string> changes = JobFolderChanges(job, PinFolder(folder.Path()));
    EXPECT_EQ(changes, (std::vector<std::string>{"a.wav 已修改", "b.wav 已删除", "0.wav 新增"}));
    EXPECT_EQ(JobChangedText(changes),
              "作业的录音文件夹已改变：a.wav 已修改，b.wav 已删除，0.wav 新增");
}

}  // namespace
}  // namespace pellrun
