/*
 * Creates, reads back and removes a per-user XDG autostart entry at a path rebuilt from the
 * configuration folder on each call. Writing quotes the program as one Exec argument, escapes both
 * values for the entry format and saves the text through QSaveFile. Reading undoes the same layers
 * in reverse order: the first Exec line's value is unescaped, then its first argument is unquoted.
 * For example, the program /a$b is written as "/a\\$b" and comes back as /a$b.
 */
#include "platform/system/Autostart.h"
#include "platform/system/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace platform {
namespace {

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

// The value as the entry holds it, escapes undone.
QString UnescapeValue(const QString& value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it stands.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar c = value[++i];
        // Any other escaped character stands for itself, so "\\" gives one backslash.
        out += c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c == 'r' ? QChar('\r') : c == 's' ? QChar(' ') : c;
    }
    return out;
}

// The first argument of an Exec line's value: quoted (escapes undone) or up to a blank.
QString FirstExecArgument(const QString& exec)
{
    QString argument;
    int i = 0;
    while (i < exec.size() && exec[i] == ' ') ++i;
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size())
                ++i;
            argument += exec[i];
        }
    } else {
        for (; i < exec.size() && exec[i] != ' '; ++i) argument += exec[i];
    }
    // Undoes the doubling that QuoteExecArgument applies to percent signs; this is done for
    // unquoted arguments too.
    return argument.replace(QLatin1String("%%"), QLatin1String("%"));
}

}  // namespace

QString AutostartEntryPath(const QString& id)
{
    return UserFolderPath(UserFolder::Config) + "/autostart/" + id + ".desktop";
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
    // mkpath also succeeds when the autostart folder already exists.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(AutostartEntryText(name, program).toUtf8());
    // Until commit, the new text sits in a temporary file, so a write that fails leaves any
    // earlier entry as it was.
    return file.commit();
}

QString AutostartEntryText(const QString& name, const QString& program)
{
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=%1\n"
               "Exec=%2\n"
               "Terminal=false\n")
        .arg(EscapeValue(name), EscapeValue(QuoteExecArgument(program)));
}

QString ProgramOfAutostartEntry(const QString& text)
{
    // A line that ends in "\r\n" loses its "\r" to trimmed().
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        // Takes the first Exec line in the whole text, whatever group it lies in.
        if (trimmed.startsWith(QLatin1String("Exec=")))
            return FirstExecArgument(UnescapeValue(trimmed.mid(5).toString()));
    }
    return QString();
}

QString AutostartEntryProgram(const QString& id)
{
    QFile file(AutostartEntryPath(id));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return ProgramOfAutostartEntry(QString::fromUtf8(file.readAll()));
}

void RemoveAutostartEntry(const QString& id)
{
    // The result of remove is ignored, so a missing file is not an error.
    QFile::remove(AutostartEntryPath(id));
}

}  // namespace platform
