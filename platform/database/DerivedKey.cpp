#include "platform/database/DerivedKey.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <future>

#include <openssl/evp.h>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace platform {
namespace {

constexpr int kSaltSize = 16;  // the salt SQLCipher keeps at the start of the file
constexpr int kKeySize = 32;   // AES-256

struct KdfSettings {
    int iterations = 0;
    const EVP_MD* digest = nullptr;
};

QMutex gMutex;
// salt + password -> the key text for sqlite3_key, or kUsePassword
QHash<QByteArray, QByteArray> gKeys;
const QByteArray kUsePassword = QByteArrayLiteral("-");
// Keys being derived ahead of the first open (PrepareDerivedKey), by the same cache key.
QHash<QByteArray, std::shared_future<QByteArray>> gPending;
int gDerived = 0;

QByteArray PragmaText(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    QByteArray value;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return value;
}

// The key derivation that a new connection uses; no digest when it is one this code does not
// know. Older releases have no algorithm setting and always use HMAC-SHA1.
KdfSettings DefaultSettings(sqlite3* db)
{
    KdfSettings s;
    s.iterations = PragmaText(db, "PRAGMA cipher_default_kdf_iter").toInt();
    const QByteArray algorithm = PragmaText(db, "PRAGMA cipher_default_kdf_algorithm").toUpper();
    if (algorithm.isEmpty() || algorithm == "PBKDF2_HMAC_SHA1")
        s.digest = EVP_sha1();
    else if (algorithm == "PBKDF2_HMAC_SHA256")
        s.digest = EVP_sha256();
    else if (algorithm == "PBKDF2_HMAC_SHA512")
        s.digest = EVP_sha512();
    return s;
}

QByteArray ReadSalt(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray salt = f.read(kSaltSize);
    return salt.size() == kSaltSize ? salt : QByteArray();
}

QByteArray CacheKey(const QByteArray& password, const QByteArray& salt)
{
    return salt + password;  // the salt has a fixed length
}

// The text "x'<key in hex>'" for sqlite3_key; empty when the derivation fails.
QByteArray Derive(const KdfSettings& s, const QByteArray& password, const QByteArray& salt)
{
    unsigned char key[kKeySize];
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), s.iterations,
                          s.digest, kKeySize, key) != 1)
        return {};
    const QByteArray text = "x'" + QByteArray::fromRawData(reinterpret_cast<const char*>(key), kKeySize).toHex() + "'";
    OPENSSL_cleanse(key, sizeof key);
    return text;
}

// The key text derived with the settings that a new connection uses, on the calling thread; empty
// when those settings are unknown to this code or the derivation fails.
QByteArray DeriveWithDefaults(const QByteArray& password, const QByteArray& salt)
{
    sqlite3* db = nullptr;
    QByteArray keyText;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        const KdfSettings s = DefaultSettings(db);
        if (s.digest && s.iterations > 0)
            keyText = Derive(s, password, salt);
    }
    sqlite3_close(db);
    if (!keyText.isEmpty()) {
        QMutexLocker lock(&gMutex);
        ++gDerived;
    }
    return keyText;
}

// The key of a derivation started ahead for this cache key, once it is done; empty when none was
// started or it failed.
QByteArray PreparedKey(const QByteArray& cacheKey)
{
    std::shared_future<QByteArray> pending;
    {
        QMutexLocker lock(&gMutex);
        pending = gPending.value(cacheKey);
    }
    return pending.valid() ? pending.get() : QByteArray();
}

}  // namespace

void PrepareDerivedKey(const QString& fileName, const QByteArray& password)
{
    const QByteArray salt = ReadSalt(fileName);
    if (salt.isEmpty())
        return;
    const QByteArray cacheKey = CacheKey(password, salt);
    QMutexLocker lock(&gMutex);
    if (gKeys.contains(cacheKey) || gPending.contains(cacheKey))
        return;
    gPending.insert(cacheKey, std::async(std::launch::async, [password, salt] {
                                  return DeriveWithDefaults(password, salt);
                              }).share());
}

bool KeyWithDerivedKey(sqlite3* db, const QString& fileName, const QByteArray& password)
{
    const QByteArray salt = ReadSalt(fileName);
    if (salt.isEmpty())
        return false;
    const QByteArray cacheKey = CacheKey(password, salt);
    QByteArray keyText;
    {
        QMutexLocker lock(&gMutex);
        keyText = gKeys.value(cacheKey);
    }
    if (keyText == kUsePassword)
        return false;
    if (keyText.isEmpty()) {
        keyText = PreparedKey(cacheKey);
        if (keyText.isEmpty())
            keyText = DeriveWithDefaults(password, salt);
        if (keyText.isEmpty())
            return false;
        QMutexLocker lock(&gMutex);
        if (!gKeys.contains(cacheKey))
            gKeys.insert(cacheKey, keyText);
    }
    return sqlite3_key(db, keyText.constData(), int(keyText.size())) == SQLITE_OK;
}

void ForgetDerivedKey(const QString& fileName, const QByteArray& password)
{
    const QByteArray salt = ReadSalt(fileName);
    QMutexLocker lock(&gMutex);
    if (!salt.isEmpty())
        gKeys.insert(CacheKey(password, salt), kUsePassword);
}

int DerivedKeyCount()
{
    QMutexLocker lock(&gMutex);
    return gDerived;
}

}  // namespace platform
