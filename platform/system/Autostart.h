#pragma once
// Start with the session: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<id>.desktop,
// that the desktop runs at log-in.
#include <QString>

namespace platform {

// The entry's file (follows $XDG_CONFIG_HOME at each call).
QString AutostartEntryPath(const QString& id);
// Writes the entry that starts the program (a full path) under the name shown to the user;
// false when the file cannot be written.
bool WriteAutostartEntry(const QString& id, const QString& name, const QString& program);
// The program the entry starts (the first argument of its Exec line, unquoted); empty when
// there is no entry or it starts nothing.
QString AutostartEntryProgram(const QString& id);
// The text of an entry that starts the program under the name, as it is written; and the
// program an entry's text starts, as it is read back.
QString AutostartEntryText(const QString& name, const QString& program);
QString ProgramOfAutostartEntry(const QString& text);
// Removes the entry; nothing happens when there is none.
void RemoveAutostartEntry(const QString& id);
// One argument of a desktop entry's Exec line: in double quotes, with the characters that
// the entry format reserves escaped.
QString QuoteExecArgument(const QString& argument);

}  // namespace platform
