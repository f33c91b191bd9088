// Writes a new configuration database: kvmkdb [--] <file> [password]
// The password defaults to the database password of the build. An existing file is never
// touched; the new file appears only when it is complete.
#include "core/tovraconst.h"
#include "platform/KvError.h"
#include "platform/database/Ado.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

const char kUsage[] = "usage: kvmkdb [--] <database file> [password]\n";

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Options are refused, so that a mistyped one never becomes the name of a new file; "--"
    // lets a file name start with "-".
    QStringList args = app.arguments();
    if (args.size() > 1 && (args[1] == "-h" || args[1] == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() > 1 && args[1] == "--") {
        args.removeAt(1);
    } else if (args.size() > 1 && args[1].startsWith('-')) {
        std::fprintf(stderr, "kvmkdb: unknown option %s\n%s", qPrintable(args[1]), kUsage);
        return 2;
    }
    if (args.size() < 2 || args.size() > 3) {
        std::fputs(kUsage, stderr);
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
