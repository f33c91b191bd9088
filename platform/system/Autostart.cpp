#include "platform/system/Autostart.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace platform {
namespace {

QString ConfigHome()
{
    const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    return base.isEmpty() ? QDir::homePath() + "/.config" : base;
}

// A value of the desktop entry format, in which the backslash and line breaks are escaped.
QString EscapeValue(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

QString AutostartEntryPath(const QString& id)
{
    return ConfigHome() + "/autostart/" + id + ".desktop";
}

QString QuoteExecArgument(const QString& argument)
{
    QString quoted = "\"";
    for (const QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';  // a literal percent sign among the field codes
        quoted += c;
    }
    return quoted + '"';
}

bool WriteAutostartEntry(const QString& id, const QString& name, const QString& program)
{
    const QString path = AutostartEntryPath(id);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=%1\n"
                              "Exec=%2\n"
                              "Terminal=false\n")
                              .arg(EscapeValue(name), EscapeValue(QuoteExecArgument(program)));
    file.write(entry.toUtf8());
    return file.commit();
}

void RemoveAutostartEntry(const QString& id)
{
    QFile::remove(AutostartEntryPath(id));
}

}  // namespace platform
