// kvexpand ENTRY...: expands the random list entries as pictures (folders searched with all their
// sub-folders) and prints the resulting files, one a line.
#include "core/KvHelper.h"
#include "core/tovraLib.h"

#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ENTRY...\n", argv[0]);
        return 2;
    }
    THashedStringList list;
    for (int i = 1; i < argc; ++i) list.Add(QFile::decodeName(argv[i]));
    TKvHelper helper;
    helper.ExpandFolders(list, fkPicture, false);
    QByteArray out;
    out.reserve(list.Count() * 64);
    for (const QString& file : list) {
        out += QFile::encodeName(file);
        out += '\n';
    }
    return std::fwrite(out.constData(), 1, size_t(out.size()), stdout) == size_t(out.size()) ? 0 : 1;
}
