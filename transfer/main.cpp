// Movendel: copies the configuration of the earlier version into a current database.
#include "transfer/fMovendel.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movendel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Movendel for Kestrava Vurada"));
    TfrmMovendel frmMovendel;
    frmMovendel.show();
    return app.exec();
}
