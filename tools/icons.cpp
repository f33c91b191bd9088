// Writes the agent's icon as PNG files of the usual sizes into a hicolor icon theme folder:
// kvicons <folder> makes <folder>/<n>x<n>/apps/kestrava-vurada.png.
#include "agent/fpDm.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: kvicons <hicolor folder>\n");
        return 2;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!QDir().mkpath(dir) || !TpDM::AgentPicture(size).save(dir + QStringLiteral("/kestrava-vurada.png"))) {
            std::fprintf(stderr, "kvicons: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
