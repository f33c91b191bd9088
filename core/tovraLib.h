#pragma once
// Product helpers: file kinds, installation folder, start with the session, previews,
// screen-saver switch and mute.
#include <QtGui/qwindowdefs.h>
#include <QProcessEnvironment>
#include <QString>
#include <cstdint>

class IShockwaveFlash;
class TPicShow;

namespace tovraLib {

// File kinds, as stored for every random list entry.
enum FileKind : uint8_t {
    fkOther = 0,
    fkScreenSaver = 1,
    fkFlash = 2,
    fkPicture = 3,
    fkMusic = 4,
    fkFolder = 5,
};

uint8_t GetFileKind(const QString& path);
// The open dialog's filter for files of a random list kind ("Description|*.a;*.b|..."); empty for
// other kinds. The picture filter's "*gif" (no dot) is meant: it offers every name ending in "gif".
QString FileKindFilter(uint8_t kind);
// True for a path that names this program's own screen saver (its full path, in lower case,
// holds "tovrasaver.scr"), which no list of screen savers takes.
bool IsOwnScreenSaver(const QString& path);
bool IsFileKind(const QString& path, uint8_t kind);
QString FileKindName(uint8_t kind);

// Registry key and value names.
inline const QString InstalledPathKey = QStringLiteral("Software\\Brimlow Software\\Kestrava Vurada");
inline const QString InstalledPathValue = QStringLiteral("InstalledPath");

// The installation folder kept in the registry; with write, an empty value, or a folder that
// does not hold the agent (Tovra4), becomes the folder of the running program and is stored.
QString GetInstalledPath(bool write);

// The configuration database that the programs installed in installFolder use:
// "Data/configuration.dat" in that folder for the user's own installation (a checkout's dist/,
// see platform::IsUsersOwnInstallation) whatever state it is in, or for another installation
// while it is there and the folder may be written; otherwise the user's own copy in the data
// folder of GetWindowsDir(), named there even when that folder cannot be made (a system install,
// shared by every user and read-only).
QString ConfigurationFile(const QString& installFolder);
// The same for a process of the user's that runs with that environment (another session's).
QString ConfigurationFileOf(const QString& installFolder, const QProcessEnvironment& environment);
// Makes the user's own copy from the installed template when it is the file in use and
// missing; an existing file is never overwritten. Raises KvError when it cannot be written.
void EnsureUserConfiguration(const QString& installFolder);

// The start-with-the-session entry: its name, and the id of its autostart file.
inline const QString AutoRunName = QStringLiteral("Kestrava Vurada");
inline const QString AutoRunId = QStringLiteral("kestrava-vurada");
// On: an autostart entry that runs the agent Tovra4 of the running program's folder; off:
// the entry is removed. Raises KvError when the entry cannot be written.
void SetAutoRun(bool on);
// An autostart entry whose agent is no longer there (the programs were moved) is made to run
// this installation's agent; an entry that runs anything else is left as it is.
void KeepAutoRunCurrent();

// Switches the screen saver off and on again. Off keeps the X server's timeout (in the
// registry value below, so that it survives a restart) and sets it to 0, and holds the
// desktop's idle inhibit where the session offers one; on gives the kept timeout back (the
// server's default when none was kept) and releases the inhibit. True when the server took it.
// Each display keeps its own timeout (sessions of one user on two displays share the
// registry); a timeout kept in the plain value, by an older version that kept one for all, is
// given back to the display that switches on first.
inline const QString KeptScreenSaverTimeoutValue = QStringLiteral("KeptScreenSaverTimeout");
// The value of the current display: "KeptScreenSaverTimeout-:0".
QString KeptScreenSaverTimeoutValueOfDisplay();
bool SetScreenSaverActive(bool active);

// Mutes or unmutes the sound output; true when the mute was set. A mute follows the default
// output until it is undone (see platform::IMixer). It is recorded under MutedByValue with this
// program's process id, and the outputs it went to under MutedOutputValue (one a line), until
// it is undone. An unmute leaves alone the mute of a show that started after this one and still
// runs.
bool SetWaveMute(bool mute);
inline const QString MutedByValue = QStringLiteral("MutedByShow");
inline const QString MutedOutputValue = QStringLiteral("MutedOutput");
// Undoes a recorded mute whose program is gone (a show that was killed); true when it did.
bool UndoLeftMute();

// Previews inside a window of the agent (host: a native window id).

// Ends what an earlier preview started in the host (the program, and any window inside the
// host), then, for a non-empty file, starts that screen saver with "/p" and the host's id so
// that it draws its preview into the host.
void ShowSaverPreview(const QString& file, WId host);
// Adds a window to the list of the host's windows that ShowSaverPreview closes; true to go on.
bool CollectChildWindow(WId window, qintptr extra);

// Shows a movie in the Flash control: with play, loads it and plays it once (no loop); without,
// stops the control's movie.
void FlashPreview(const QString& file, IShockwaveFlash* flash, bool play);

// Shows a picture file at once in a picture show control: clears it, shows it, loads the
// picture and runs a transition that completes at its first step. Throws KvError when the
// file cannot be read.
void PicturePreview(const QString& file, TPicShow* show);

}  // namespace tovraLib

using namespace tovraLib;
