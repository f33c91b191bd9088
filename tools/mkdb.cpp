// Writes a new configuration database: kvmkdb <file> [password]
// The password defaults to the database password of the build. An existing file is never
// touched; the new file appears only when it is complete.
#include "platform/KvError.h"
#include "core/tovraconst.h"
#include "platform/database/Ado.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: kvmkdb <database file> [password]\n");
        return 2;
    }
    const QString target = args[1];
    const QString password = args.size() == 3 ? args[2] : tovraconst::DbPassword;
    if (QFileInfo::exists(target)) {
        std::fprintf(stderr, "kvmkdb: %s exists already\n", qPrintable(target));
        return 1;
    }
    QFile schema(QStringLiteral(":/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kvmkdb: the schema is missing\n");
        return 1;
    }
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);
    try {
        platform::Connection::CreateDatabase(partial, password, QString::fromUtf8(schema.readAll()));
    } catch (const KvError& e) {
        std::fprintf(stderr, "kvmkdb: %s\n", qPrintable(e.message()));
        return 1;
    }
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        std::fprintf(stderr, "kvmkdb: cannot write %s\n", qPrintable(target));
        return 1;
    }
    return 0;
}
