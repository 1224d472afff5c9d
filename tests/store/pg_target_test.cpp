#include "store/pg_target.h"

#include <gtest/gtest.h>

namespace ph {
namespace {

using namespace Qt::StringLiterals;

TEST(PgTarget, ReadsTheUrlsPeopleWriteAndRefusesWhatLibpqWouldMisread) {
  struct Case {
    QString url;
    QString host;
    int port;
    QString user;
    QString password;
    QString database;
    QString options;
  };
  const Case cases[] = {
      {u"postgresql://ph:secret@db.example:5433/pool"_s, u"db.example"_s, 5433, u"ph"_s,
       u"secret"_s, u"pool"_s, u""_s},
      // No password: PGPASSWORD or ~/.pgpass, as libpq finds them.
      {u"postgres://ph@127.0.0.1/pool"_s, u"127.0.0.1"_s, -1, u"ph"_s, u""_s, u"pool"_s, u""_s},
      {u"postgresql://ph:p%40ss%3Bw%27d@h/p%20ool?sslmode=require&connect_timeout=3"_s, u"h"_s, -1,
       u"ph"_s, u"p@ss;w'd"_s, u"p ool"_s, u"sslmode=require;connect_timeout=3"_s},
  };
  for (const Case& c : cases) {
    PgTarget target;
    ASSERT_EQ(ReadPgUrl(c.url, target), std::nullopt) << c.url.toStdString();
    EXPECT_EQ(target.host, c.host);
    EXPECT_EQ(target.port, c.port);
    EXPECT_EQ(target.user, c.user);
    EXPECT_EQ(target.password, c.password);
    EXPECT_EQ(target.database, c.database);
    EXPECT_EQ(target.options, c.options);
    // The log never shows the password.
    EXPECT_FALSE(target.Shown().contains(u"secret"_s));
  }
  for (const QString& bad : {u"postgresql://h/db?opt=a%3Bb"_s, u"postgresql://h/db?bad-key=1"_s,
                             u"postgresql://h/a/b"_s, u"postgresql://h:99999/db"_s}) {
    PgTarget target;
    EXPECT_NE(ReadPgUrl(bad, target), std::nullopt) << bad.toStdString();
  }
  EXPECT_TRUE(IsPgUrl(u"PostgreSQL://h/db"_s));
  EXPECT_FALSE(IsPgUrl(u"proxyharvest.db"_s));
}

}  // namespace
}  // namespace ph
