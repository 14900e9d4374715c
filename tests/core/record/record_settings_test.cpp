// Where the record goes and what the bench is called, from settings.ini and --record.
#include <gtest/gtest.h>

#include <fstream>

#include "core/record/postgres_connection.h"
#include "core/record/record_settings.h"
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

TEST(RecordSettings, AUrlWithAPasswordIsNeverStored) {
    const struct {
        const char* url;
        bool password;
    } cases[] = {
        {"postgresql://line@db.line:5432/pellrun", false},
        {"postgresql://line:secret@db.line/pellrun", true},
        {"postgres://line:@db.line/pellrun", true},
        {"postgresql:///pellrun?host=/run/postgresql&sslmode=require", false},
        {"postgresql://db.line/pellrun?user=line&password=secret", true},
        {"postgresql://db.line/pellrun?Password=secret", true},
        {"postgresql://[::1]:5432/pellrun", false},
    };
    TempFolder folder;
    const std::string settings = (folder.Path() / "settings.ini").string();
    for (const auto& c : cases) {
        EXPECT_EQ(UrlHoldsPassword(c.url), c.password) << c.url;
        std::string error;
        EXPECT_EQ(SaveRecordTarget(settings, c.url, error), !c.password) << c.url;
        std::ifstream in(settings);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        if (c.password) {
            EXPECT_NE(error.find("pgpass"), std::string::npos);
            EXPECT_EQ(ProductionRecord::Open({c.url, (folder.Path() / "q.db").string()}).error,
                      "the URL holds a password; give it through ~/.pgpass, PGPASSWORD or a "
                      "service file");
        }
    }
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
