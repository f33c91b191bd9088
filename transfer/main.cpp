// Movendel: copies the configuration of the earlier version into a current database.
#include "core/tovraconst.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Movendel");
    return 0;
}
