// The key derivation computes what OpenSSL's own PBKDF2 does, whatever the digest, the length
// (one block or several, each on a thread of its own) and the rounds; a program may end while a
// key is derived ahead.
#include "platform/database/DerivedKey.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <cstdlib>

namespace {

QByteArray OpenSslPbkdf2(const char* digest, const QByteArray& password, const QByteArray& salt, int iterations,
                         int keyLength)
{
    QByteArray out(keyLength, '\0');
    const int ok =
        PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations,
                          EVP_get_digestbyname(digest), keyLength, reinterpret_cast<unsigned char*>(out.data()));
    EXPECT_EQ(ok, 1);
    return out;
}

}  // namespace

TEST(Pbkdf2, TheKeyOpenSslDerives)
{
    const QByteArray salt = QByteArray::fromHex("8a2f0c51d7e94b3366a1f0e2c4b5d697");
    struct Case {
        const char* digest;
        int keyLength;
        int iterations;
        QByteArray password;
    } cases[] = {
        {"SHA1", 32, 64000, "the configuration's password"},  // as SQLCipher 3 keys a file: two blocks
        {"SHA1", 20, 1000, "pw"},                             // exactly one block
        {"SHA1", 41, 3, "pw"},                                // three blocks, the last cut short
        {"SHA1", 1, 1, ""},                                   // one byte, one round, no password
        {"SHA256", 32, 4000, "pw"},
        {"SHA256", 64, 2, "pw"},
        {"SHA512", 64, 256000, "pw"},               // as SQLCipher 4 keys a file
        {"SHA512", 100, 10, QByteArray(200, 'k')},  // a password longer than the digest's block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.digest) + " " + std::to_string(c.keyLength) + " bytes, " +
                     std::to_string(c.iterations) + " rounds");
        EXPECT_EQ(platform::Pbkdf2(c.digest, c.password, salt, c.iterations, c.keyLength).toHex(),
                  OpenSslPbkdf2(c.digest, c.password, salt, c.iterations, c.keyLength).toHex());
    }
    EXPECT_EQ(platform::Pbkdf2("SHA1", "pw", QByteArray(), 2, 32).toHex(),
              OpenSslPbkdf2("SHA1", "pw", QByteArray(), 2, 32).toHex())
        << "an empty salt";
}

TEST(Pbkdf2, NothingForWhatItCannotDerive)
{
    EXPECT_TRUE(platform::Pbkdf2("NO-SUCH-DIGEST", "pw", "salt", 10, 32).isEmpty());
    EXPECT_TRUE(platform::Pbkdf2(nullptr, "pw", "salt", 10, 32).isEmpty());
    EXPECT_TRUE(platform::Pbkdf2("SHA1", "pw", "salt", 0, 32).isEmpty());
    EXPECT_TRUE(platform::Pbkdf2("SHA1", "pw", "salt", 10, 0).isEmpty());
}

// A program that ends while a key is still being derived ahead of its first open (a screen saver
// closed as it starts) ends cleanly.
namespace {
const char kSaltFileVar[] = "KV_TEST_SALT_FILE";
}

// Run only by PreparedKey.ProgramEndsCleanlyWhileItIsDerived, in a child process.
TEST(PreparedKeyChild, DISABLED_ExitAtOnce)
{
    platform::PrepareDerivedKey(qEnvironmentVariable(kSaltFileVar), "the configuration's password");
    std::exit(0);
}

TEST(PreparedKey, ProgramEndsCleanlyWhileItIsDerived)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("config.db"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromHex("8a2f0c51d7e94b3366a1f0e2c4b5d697") + QByteArray(4080, 'x'));
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kSaltFileVar, file.fileName());
    for (int run = 0; run < 25; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=PreparedKeyChild.DISABLED_ExitAtOnce", "--gtest_also_run_disabled_tests"});
        // A derivation takes some 50 ms; a child that ends the wrong way crashes or hangs.
        if (!child.waitForFinished(20000)) {
            child.kill();
            child.waitForFinished();
            FAIL() << "the program did not end";
        }
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
    }
}
