// Where the record goes and what the bench is called, from settings.ini and --record.
#include <gtest/gtest.h>

#include <fstream>

#include "core/record/postgres_connection.h"
#include "core/record/record_settings.h"
#include "core/settings/private_profile.h"
#include "tests/support/temp_folder.h"

namespace pellrun::testing {
namespace {

TEST(RecordSettings, TargetComesFromTheOptionThenTheKeyThenTheSettingsFolder) {
    TempFolder folder;
    const std::string settings = (folder.Path() / "settings.ini").string();
    const std::string beside = (folder.Path() / "records.db").string();
    EXPECT_EQ(ResolveRecordTarget("", settings).target, beside);
    std::string error;
    ASSERT_TRUE(SaveRecordTarget(settings, "/srv/line/records.db", error)) << error;
    EXPECT_EQ(ResolveRecordTarget("", settings).target, "/srv/line/records.db");
    EXPECT_EQ(ResolveRecordTarget("/tmp/x.db", settings).target, "/tmp/x.db");
    // A server keeps its queue beside settings.ini.
    const RecordTarget server = ResolveRecordTarget("postgresql://db.line/pellrun", settings);
    EXPECT_EQ(server.target, "postgresql://db.line/pellrun");
    EXPECT_EQ(server.localFile, beside);
}

// The URL is read as libpq reads it, so a password is found however it is spelled; a URL libpq
// cannot read is refused too, since its own message may repeat the URL.
TEST(RecordSettings, AUrlWithAPasswordIsNeverStored) {
    enum class Refused { No, Password, Unreadable };
    const struct {
        const char* url;
        Refused refused;
    } cases[] = {
        {"postgresql://line@db.line:5432/pellrun", Refused::No},
        {"postgresql:///pellrun?host=/run/postgresql&sslmode=require", Refused::No},
        {"postgresql://[::1]:5432/pellrun", Refused::No},
        {"postgres://line:@db.line/pellrun", Refused::No},  // an empty password is none
        {"postgresql://line:secret@db.line/pellrun", Refused::Password},
        {"postgresql://li%3Ane:secret@db.line/pellrun", Refused::Password},
        {"postgresql://db.line/pellrun?user=line&password=secret", Refused::Password},
        {"postgresql://db.line/pellrun?%70assword=secret", Refused::Password},
        {"postgresql://db.line/pellrun?%70%61ssword=secret&sslmode=require", Refused::Password},
        {"postgresql://db.line/pellrun?password=", Refused::Password},
        {"postgresql://db.line/pellrun?sslpassword=secret", Refused::Password},
        {"postgresql://db.line/pellrun?Password=secret", Refused::Unreadable},
        {"postgresql://line:secret@[::1/pellrun", Refused::Unreadable},
        {"POSTGRESQL://line:secret@db.line/pellrun", Refused::Unreadable},
    };
    TempFolder folder;
    const std::string settings = (folder.Path() / "settings.ini").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(UrlHoldsPassword(c.url), c.refused == Refused::Password);
        const std::string refusal = ServerUrlRefusal(c.url);
        EXPECT_EQ(refusal.empty(), c.refused == Refused::No) << refusal;
        EXPECT_EQ(refusal.find("secret"), std::string::npos);
        std::string error;
        EXPECT_EQ(SaveRecordTarget(settings, c.url, error), c.refused == Refused::No);
        std::ifstream in(settings);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        if (c.refused == Refused::No) continue;
        EXPECT_EQ(error, refusal);
        EXPECT_EQ(ProductionRecord::Open({c.url, (folder.Path() / "q.db").string()}).error,
                  refusal);
        if (c.refused == Refused::Password) {
            EXPECT_EQ(refusal,
                      "the URL holds a password; give it through ~/.pgpass, PGPASSWORD or a "
                      "service file");
        }
    }
}

// A line break in a value would write a line of its own into settings.ini (a station name that
// sets RecordTarget): every value with a control character is refused and the file kept.
TEST(RecordSettings, ValuesWithControlCharactersAreNeverWritten) {
    TempFolder folder;
    const std::string settings = (folder.Path() / "settings.ini").string();
    ASSERT_TRUE(SaveRecordStation(settings, "工位 3"));
    std::string error;
    ASSERT_TRUE(SaveRecordTarget(settings, "/srv/line/records.db", error)) << error;
    const auto content = [&] {
        std::ifstream in(settings, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string before = content();
    for (const char* bad :
         {"a\nRecordTarget=/tmp/evil.db", "a\rRecordTarget=x", "a\tb", "a\x7F", "\x1B[2J"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(bad)));
        EXPECT_FALSE(SaveRecordStation(settings, bad));
        EXPECT_FALSE(SaveRecordTarget(settings, bad, error));
        EXPECT_NE(error.find("control character"), std::string::npos) << error;
        EXPECT_FALSE(SaveRecordOperatorAndBatch(settings, "王工", bad));
        EXPECT_FALSE(WriteProfileString(settings, "DATA", "RunTime", bad).ok);
        EXPECT_FALSE(WriteProfileString(settings, "DATA", bad, "1").ok);
        EXPECT_EQ(content(), before);
    }
    EXPECT_EQ(StationName(settings), "工位 3");
    EXPECT_EQ(ResolveRecordTarget("", settings).target, "/srv/line/records.db");
}

TEST(RecordSettings, StationIsTheKeyOrTheHostName) {
    TempFolder folder;
    const std::string settings = (folder.Path() / "settings.ini").string();
    EXPECT_EQ(StationName(settings), HostName());
    EXPECT_FALSE(HostName().empty());
    ASSERT_TRUE(SaveRecordStation(settings, " 工位 3 "));
    EXPECT_EQ(StationName(settings), " 工位 3 ");
    ASSERT_TRUE(SaveRecordOperatorAndBatch(settings, "王工", "B-7"));
    const RecordSettings loaded = LoadRecordSettings(settings);
    EXPECT_EQ(loaded.operatorName, "王工");
    EXPECT_EQ(loaded.batch, "B-7");
}

}  // namespace
}  // namespace pellrun::testing
