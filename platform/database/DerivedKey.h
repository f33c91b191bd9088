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

// PBKDF2 with HMAC over the digest (RFC 8018), as OpenSSL's PKCS5_PBKDF2_HMAC computes it; a key
// longer than one digest has its blocks computed at once on threads of their own (a 32-byte key
// from SHA-1 is two). Empty when the digest is unknown or the derivation fails.
QByteArray Pbkdf2(const char* digest, const QByteArray& password, const QByteArray& salt, int iterations,
                  int keyLength);

// Sets up the cipher library and the database engine now. Their clean-up at exit then runs
// after whatever is registered with atexit() later (a handler that still writes to the
// configuration file when the program ends by exit()).
void StartDatabaseEngine();

// How many keys this process has derived (for tests).
int DerivedKeyCount();

}  // namespace platform
