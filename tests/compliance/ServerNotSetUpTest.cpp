// A compliance server whose database was never set up (the newcomer's profile named one
// without the compliance schema): the session and the trail window say so, with the
// server's own words and what to do, instead of a bare "is not a compliance database".
#include <gtest/gtest.h>

#include "hooks/TestSystemProfile.h"
#include "pgcluster/PgCluster.h"
#include "suite/ambrel/Ambrel.h"
#include "suite/ambrel/Trail.h"

namespace {

TEST(ServerNotSetUp, TheSessionAndTheTrailWindowNameTheCauseAndWhatToDo)
{
    PGTEST_CLUSTER_OR_SKIP(cluster);
    QString error;
    const QString database = cluster->NewDatabase(&error);
    ASSERT_FALSE(database.isEmpty()) << error.toStdString();
    // The analyst connects as his own account, which the server knows.
    const QString me = testhooks::CurrentAccount();
    ASSERT_TRUE(cluster->Exec(QStringLiteral("postgres"),
                              QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') "
                                             "THEN CREATE ROLE \"%1\" LOGIN; END IF; END$$")
                                  .arg(me),
                              nullptr, &error))
        << error.toStdString();
    AmbrelConfig config;
    config.strServer = cluster->Conninfo(database);
    const auto expectCause = [](const QString& text) {
        EXPECT_TRUE(text.contains(QStringLiteral("is not a compliance database"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("does not exist"))) << "the server's words: " << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("has not been set up in this database"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("mvadmin server init"))) << text.toStdString();
    };

    CAmbrel session;
    ASSERT_EQ(session.Init(config), 0);
    EXPECT_EQ(session.RegisterAppSession("LAB-PC", "anna", "", "Merovan", "", "", "", "", "Device Name"),
              AMBREL_E_REFUSED);
    expectCause(session.GetLastErrorText());
    EXPECT_EQ(session.GetTrailStatus().state, AmbrelTrailState::Refused);

    AmbrelTrailPlace place;
    place.strServer = config.strServer;
    std::unique_ptr<AmbrelTrailReader> reader = AmbrelTrailReaderFor(place);
    AmbrelTrailSource source;
    EXPECT_EQ(reader->ReadSource(&source, &error), AMBREL_E_REFUSED);
    expectCause(error);
}

} // namespace
