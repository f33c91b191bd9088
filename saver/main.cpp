// TovraSaver.SCR: the screen saver.
#include "core/tovraconst.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppName);
    return 0;
}
