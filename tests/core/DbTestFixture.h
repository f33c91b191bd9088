#pragma once
// Database files for tests: the shipped schema in a temporary folder.
#include "core/tovraconst.h"
#include "platform/KvError.h"
#include "platform/database/Ado.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace kvtest {

// The schema of a new installation.
inline QString SchemaScript()
{
    QFile f(QStringLiteral(KV_SOURCE_DIR "/data/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw KvError(QStringLiteral("cannot read data/schema.sql"));
    return QString::fromUtf8(f.readAll());
}

// Writes a database file from the schema followed by extra statements.
inline void MakeDatabase(const QString& file, const QString& password = tovraconst::DbPassword,
                         const QString& extraSql = QString())
{
    platform::Connection::CreateDatabase(file, password, SchemaScript() + QStringLiteral("\n") + extraSql);
}

// Runs one statement on an existing database file.
inline void ExecuteOn(const QString& file, const QString& password, const QString& sql)
{
    platform::Connection c;
    c.SetConnectionString(QStringLiteral("Data Source=") + file + QStringLiteral(";Jet OLEDB:Database Password=") +
                          password);
    c.Open();
    c.Execute(sql);
}

// A fresh installation's database in a temporary folder.
class TempDatabase {
public:
    explicit TempDatabase(const QString& extraSql = QString(), const QString& password = tovraconst::DbPassword)
        : file_(dir_.path() + QStringLiteral("/configuration.dat"))
    {
        MakeDatabase(file_, password, extraSql);
    }
    const QString& file() const { return file_; }
    QString dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString file_;
};

}  // namespace kvtest
