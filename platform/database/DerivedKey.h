#pragma once
// The encryption key of a configuration file, derived from its password once per process.
//
// SQLCipher derives the page key from the password and the salt in the file's first bytes with
// many rounds of PBKDF2, at every open. A process that opens the same file again and again
// (every wallpaper change does) derives it here once and hands SQLCipher the raw key, which it
// takes as it stands. The file is written the same either way.
#include <QByteArray>
#include <QString>

struct sqlite3;

namespace platform {

// Keys the freshly opened, not yet used connection to the file with the raw key for the
// password, derived on the first call for this password and salt and remembered for the
// process. Returns false, and leaves the connection unkeyed, when no raw key can be given
// (a file too short to hold a salt, a key setting this code does not know).
bool KeyWithDerivedKey(sqlite3* db, const QString& fileName, const QByteArray& password);

// Starts deriving the key for the password and the file's salt on a thread of its own, so that
// the first open finds it ready (or waits for it instead of deriving it again) while the program
// does other work. Nothing happens when the file cannot be read.
void PrepareDerivedKey(const QString& fileName, const QByteArray& password);

// The raw key for the password and the file's salt did not open a file that the password
// opens: this process keys that file with the password from now on.
void ForgetDerivedKey(const QString& fileName, const QByteArray& password);

// How many keys this process has derived (for tests).
int DerivedKeyCount();

}  // namespace platform
