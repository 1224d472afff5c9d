#pragma once

#include <QString>

#include <optional>

namespace ph {

// Where a shared pool's database is: the parts of a "postgresql://user:password@host:port/db"
// URL ("postgres://" too). What the URL leaves out, libpq finds as it always does: the
// password in PGPASSWORD or ~/.pgpass, the port 5432, the user's own name.
struct PgTarget {
  QString host;
  int port = -1;  // -1: libpq's default
  QString user;
  QString password;
  QString database;
  // libpq keywords from the URL's query ("sslmode=require"), as QPSQL takes them: "k=v;k=v".
  QString options;

  // The URL without its password, for logs and messages.
  QString Shown() const;
};

// True for a text that names a PostgreSQL database rather than a file.
bool IsPgUrl(const QString& text);

// Reads the URL into target; the reason when it is not one this program can use.
std::optional<QString> ReadPgUrl(const QString& text, PgTarget& target);

}  // namespace ph
