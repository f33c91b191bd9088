// Movendel: copies the configuration of the earlier version into a current database.
#include "core/msgLib.h"
#include "core/tovraLib.h"
#include "platform/system/InstallLayout.h"
#include "transfer/fMovendel.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movendel"));
    // The destination a user picks is their configuration, made as the agent makes it.
    try {
        EnsureUserConfiguration(platform::ProgramFolder());
    } catch (const std::exception& e) {
        ShowWarning(QString::fromStdString(e.what()));
    }
    TfrmMovendel frmMovendel;
    frmMovendel.show();
    return app.exec();
}
