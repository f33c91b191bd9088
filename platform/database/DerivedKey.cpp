#include "platform/database/DerivedKey.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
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

// Block `index` (from 1) of PBKDF2: the exclusive or of the iterated HMACs. The MAC is reset
// between rounds without being keyed again, as OpenSSL does in its own PBKDF2.
bool Pbkdf2Block(const char* digest, const QByteArray& password, const QByteArray& salt, int iterations, uint32_t index,
                 unsigned char* block, size_t size)
{
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
                           OSSL_PARAM_construct_end()};
    const unsigned char counter[4] = {uchar(index >> 24), uchar(index >> 16), uchar(index >> 8), uchar(index)};
    std::vector<unsigned char> u(size);
    size_t length = 0;
    bool ok = ctx &&
              EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(password.constData()), size_t(password.size()),
                           params) == 1 &&
              EVP_MAC_CTX_get_mac_size(ctx) == size &&
              EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(salt.constData()), size_t(salt.size())) == 1 &&
              EVP_MAC_update(ctx, counter, sizeof counter) == 1 && EVP_MAC_final(ctx, u.data(), &length, size) == 1;
    if (ok)
        std::copy(u.begin(), u.end(), block);
    for (int round = 1; ok && round < iterations; ++round) {
        ok = EVP_MAC_init(ctx, nullptr, 0, nullptr) == 1 && EVP_MAC_update(ctx, u.data(), size) == 1 &&
             EVP_MAC_final(ctx, u.data(), &length, size) == 1;
        for (size_t i = 0; i < size; ++i) block[i] ^= u[i];
    }
    OPENSSL_cleanse(u.data(), u.size());
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return ok;
}

// The text "x'<key in hex>'" for sqlite3_key; empty when the derivation fails.
QByteArray Derive(const KdfSettings& s, const QByteArray& password, const QByteArray& salt)
{
    QByteArray key = Pbkdf2(EVP_MD_get0_name(s.digest), password, salt, s.iterations, kKeySize);
    if (key.isEmpty())
        return {};
    const QByteArray text = "x'" + key.toHex() + "'";
    OPENSSL_cleanse(key.data(), size_t(key.size()));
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

// At exit, before OpenSSL's own clean-up (registered earlier, so run later): a derivation still
// under way would otherwise go on in what that clean-up frees.
void WaitForPreparedKeys()
{
    QList<std::shared_future<QByteArray>> pending;
    {
        QMutexLocker lock(&gMutex);
        pending = gPending.values();
    }
    for (const auto& key : pending) key.wait();
}

}  // namespace

void PrepareDerivedKey(const QString& fileName, const QByteArray& password)
{
    const QByteArray salt = ReadSalt(fileName);
    if (salt.isEmpty())
        return;
    const QByteArray cacheKey = CacheKey(password, salt);
    // OpenSSL registers its clean-up at its start: started first, it cleans up after the wait.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    static const bool waitsAtExit = std::atexit(WaitForPreparedKeys) == 0;
    Q_UNUSED(waitsAtExit);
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

QByteArray Pbkdf2(const char* digest, const QByteArray& password, const QByteArray& salt, int iterations, int keyLength)
{
    const EVP_MD* md = digest ? EVP_get_digestbyname(digest) : nullptr;
    const int size = md ? EVP_MD_get_size(md) : 0;
    if (size <= 0 || iterations < 1 || keyLength < 1)
        return {};
    const int blocks = (keyLength + size - 1) / size;
    QByteArray out(blocks * size, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    // The blocks after the first on threads of their own (here when none can be started), the
    // first on this one.
    std::vector<std::future<bool>> others;
    for (int i = 1; i < blocks; ++i)
        others.push_back(std::async(std::launch::async | std::launch::deferred, [=, &password, &salt] {
            return Pbkdf2Block(digest, password, salt, iterations, uint32_t(i + 1), bytes + i * size, size_t(size));
        }));
    bool ok = Pbkdf2Block(digest, password, salt, iterations, 1, bytes, size_t(size));
    for (auto& other : others) ok = other.get() && ok;
    if (!ok) {
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        return {};
    }
    OPENSSL_cleanse(out.data() + keyLength, size_t(out.size() - keyLength));
    out.truncate(keyLength);
    return out;
}

void StartDatabaseEngine()
{
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    sqlite3_initialize();
}

int DerivedKeyCount()
{
    QMutexLocker lock(&gMutex);
    return gDerived;
}

}  // namespace platform
