#include "platform/KvError.h"
#include "platform/database/Ado.h"
#include "platform/database/DerivedKey.h"
#include "support/FullDiskVfs.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using kvtest::ErrorText;

namespace {

QString ConnectionStringFor(const QString& file, const QString& password)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file +
           ";Persist Security Info=False;Jet OLEDB:Database Password=" + password;
}

// The column "v" of the first row that `sql` gives on a new connection to the file.
QVariant FirstValue(const QString& file, const QString& password, const QString& sql)
{
    Connection c;
    c.SetConnectionString(ConnectionStringFor(file, password));
    c.Open();
    Recordset rs;
    rs.Open(sql, c);
    return rs.Fields(QStringLiteral("v")).Value();
}

// A keyed database with one small table.
class AdoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = dir_.path() + "/t.dat";
        Connection::CreateDatabase(file_, "pw",
                                   "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, MixedCase TEXT, v);"
                                   "INSERT INTO t (MixedCase, v) VALUES ('a', 1), ('b', 2), ('c', 3);");
        conn_.SetConnectionString(ConnectionStringFor(file_, "pw"));
        conn_.Open();
    }

    QTemporaryDir dir_;
    QString file_;
    Connection conn_;
};

}  // namespace

TEST(ConnectionString, FileAndPasswordMayHoldSemicolons)
{
    QTemporaryDir dir;
    const QString tricky = dir.path() + "/a;Persist Security Info=False;Jet OLEDB:Database Password=b";
    QFile(tricky).open(QIODevice::WriteOnly);
    struct Row {
        QString cs, file, password;
    } rows[] = {
        {ConnectionStringFor("/d/c.dat", "pw"), "/d/c.dat", "pw"},
        {ConnectionStringFor("/d/c;x.dat", "p;w;"), "/d/c;x.dat", "p;w;"},
        {ConnectionStringFor("/d/c.dat", ""), "/d/c.dat", ""},
        // the split that names an existing file wins
        {ConnectionStringFor(tricky, "z"), tricky, "z"},
        // another layout: keys in any order
        {"Jet OLEDB:Database Password=k;Data Source=/x/y.dat;Mode=Share Deny None", "/x/y.dat", "k"},
    };
    for (const Row& r : rows) {
        const ConnectionTarget t = ParseConnectionString(r.cs);
        EXPECT_EQ(t.dataSource, r.file) << r.cs.toStdString();
        EXPECT_EQ(t.password, r.password) << r.cs.toStdString();
    }
}

TEST(Connection, OpenNeverCreatesAFile)
{
    QTemporaryDir dir;
    Connection c;
    c.SetConnectionString(ConnectionStringFor(dir.path() + "/missing.dat", "pw"));
    EXPECT_NE(ErrorText([&] { c.Open(); }), "(no error)");
    EXPECT_EQ(c.State(), adStateClosed);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/missing.dat"));
}

TEST_F(AdoTest, WrongKeyFailsAtOpen)
{
    Connection c;
    c.SetConnectionString(ConnectionStringFor(file_, "PW"));
    EXPECT_EQ(ErrorText([&] { c.Open(); }), "file is encrypted or is not a database");
    EXPECT_EQ(c.State(), adStateClosed);
}

TEST_F(AdoTest, StateOpenClose)
{
    EXPECT_EQ(conn_.State(), adStateOpen);
    EXPECT_EQ(ErrorText([&] { conn_.Open(); }), "Operation is not allowed when the object is open.");
    conn_.Close();
    EXPECT_EQ(conn_.State(), adStateClosed);
    EXPECT_EQ(ErrorText([&] { conn_.Execute("delete from t"); }),
              "Operation is not allowed when the object is closed.");
    Recordset rs;
    EXPECT_NE(ErrorText([&] { rs.Open("select * from t", conn_); }), "(no error)");
    conn_.Open();
    EXPECT_EQ(conn_.State(), adStateOpen);
}

TEST_F(AdoTest, RecordsetWalk)
{
    struct Row {
        QString sql;
        QVariantList params;
        QStringList values;
    } rows[] = {
        {"select * from t order by id", {}, {"a", "b", "c"}},
        {"select * from t where id > ? order by id", {1}, {"b", "c"}},
        {"select * from t where MixedCase = ?", {"nothing"}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sql.toStdString());
        Recordset rs;
        rs.Open(r.sql, conn_, adOpenForwardOnly, adCmdText, r.params);
        EXPECT_EQ(rs.State(), adStateOpen);
        EXPECT_EQ(rs.Bof(), r.values.isEmpty());
        QStringList seen;
        while (!rs.Eof()) {
            seen << rs.Fields("mixedcase").Value().toString();
            EXPECT_FALSE(rs.Bof());
            rs.MoveNext();
        }
        EXPECT_EQ(seen, r.values);
        EXPECT_TRUE(rs.Eof());
        EXPECT_EQ(ErrorText([&] { rs.MoveNext(); }),
                  "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires "
                  "a current record.");
        EXPECT_EQ(ErrorText([&] { rs.Fields("MixedCase"); }),
                  "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires "
                  "a current record.");
        rs.Close();
        EXPECT_EQ(rs.State(), adStateClosed);
    }
}

TEST_F(AdoTest, FieldNamesIgnoreCaseAndUnknownNamesRaise)
{
    Recordset rs;
    rs.Open("select MixedCase, v as Value2 from t order by id", conn_);
    for (const char* name : {"MixedCase", "MIXEDCASE", "mixedcase", "value2", "VALUE2"})
        EXPECT_NO_THROW(rs.Fields(name)) << name;
    EXPECT_EQ(rs.Fields("mixedCASE").Name(), "MixedCase");
    EXPECT_EQ(rs.FieldNames(), QStringList({"MixedCase", "Value2"}));
    EXPECT_EQ(ErrorText([&] { rs.Fields("nope"); }),
              "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

TEST_F(AdoTest, RecordCountOnlyWithStaticCursor)
{
    Recordset st;
    st.Open("select * from t", conn_, adOpenStatic);
    EXPECT_EQ(st.RecordCount(), 3);
    Recordset fw;
    fw.Open("select * from t", conn_);
    EXPECT_EQ(fw.RecordCount(), -1);
    Recordset empty;
    empty.Open("select * from t where 0", conn_, adOpenStatic);
    EXPECT_EQ(empty.RecordCount(), 0);
}

TEST_F(AdoTest, BoundValuesKeepTheirKind)
{
    struct Row {
        QVariant value;
        QString type;   // typeof() in the database
        QVariant back;  // what a recordset reads back
    } rows[] = {
        {QVariant(true), "integer", QVariant(qlonglong(-1))},
        {QVariant(false), "integer", QVariant(qlonglong(0))},
        {QVariant(int(-7)), "integer", QVariant(qlonglong(-7))},
        {QVariant::fromValue<uint16_t>(65535), "integer", QVariant(qlonglong(65535))},
        {QVariant::fromValue<uint8_t>(200), "integer", QVariant(qlonglong(200))},
        {QVariant(38412.5), "real", QVariant(38412.5)},
        {QVariant(QString("it's")), "text", QVariant(QString("it's"))},
        {QVariant(QString()), "text", QVariant(QString(""))},
        {QVariant(), "null", QVariant()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value.toString().toStdString());
        conn_.Execute("delete from t");
        conn_.Execute("insert into t (MixedCase, v) values ('x', ?)", {r.value});
        Recordset rs;
        rs.Open("select typeof(v) as kind, v from t", conn_);
        EXPECT_EQ(rs.Fields("kind").Value().toString(), r.type);
        EXPECT_EQ(rs.Fields("v").Value(), r.back);
    }
}

TEST_F(AdoTest, StatementErrorsCarryTheDatabaseText)
{
    struct Row {
        QString sql;
        QVariantList params;
        QString error;
    } rows[] = {
        {"insert into nothing values (1)", {}, "no such table: nothing"},
        {"insert into t (v) values (?)", {}, "The statement takes 1 values, 0 were given."},
        {"delete from t; delete from t", {}, "Only one statement can run at a time."},
        {"insert into t (id, v) values (1, 0)", {}, "UNIQUE constraint failed: t.id"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ErrorText([&] { conn_.Execute(r.sql, r.params); }), r.error) << r.sql.toStdString();
    Recordset rs;
    rs.Open("select count(*) as n from t", conn_);
    EXPECT_EQ(rs.Fields("n").Value().toLongLong(), 3) << "failed statements change nothing";
}

TEST(Connection, CreateDatabaseLeavesNothingBehindOnFailure)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/bad.dat";
    EXPECT_NE(
        ErrorText([&] { Connection::CreateDatabase(file, "pw", "CREATE TABLE x (a); INSERT INTO y VALUES (1);"); }),
        "(no error)");
    EXPECT_FALSE(QFileInfo::exists(file));
    Connection::CreateDatabase(file, "pw", "CREATE TABLE x (a);");
    EXPECT_NE(ErrorText([&] { Connection::CreateDatabase(file, "pw", "CREATE TABLE z (a);"); }), "(no error)");
}

namespace {

// Runs f in a child process once enter has set the child up; f's exit code, or -1 when enter
// failed.
int InChild(const std::function<bool()>& enter, const std::function<int()>& f)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (!enter())
            _exit(99);
        int rc = 0;
        try {
            rc = f();
        } catch (...) {
            rc = 98;
        }
        _exit(rc);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 99 ? -1 : WEXITSTATUS(status);
}

// Runs f in a child process as a user without rights of its own (root's processes may write
// anything); its exit code, or -1 when that user cannot be taken on.
int AsAnotherUser(const std::function<int()>& f)
{
    return InChild([] { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }, f);
}

// The number of rows of table t as the sqlcipher shell reads it with the password.
QString ReadWithShell(const QString& file, const QString& password)
{
    QProcess shell;
    shell.start("sqlcipher", {file});
    if (!shell.waitForStarted(10000))
        return {};
    shell.write(QString("PRAGMA key='%1';\nSELECT count(*) FROM t;\n").arg(password).toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(30000);
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST(Connection, AFileTheUserMayOnlyReadIsReadAndLeavesNothingThatBlocksLaterOpens)
{
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString file = dir.path() + "/config.dat";
    Connection::CreateDatabase(file, "pw", "CREATE TABLE t (v); INSERT INTO t VALUES (1);");
    {
        Connection wal;  // a file as the programs leave it: in WAL mode
        wal.SetConnectionString(ConnectionStringFor(file, "pw"));
        wal.Open();
    }
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    auto readAndWrite = [&file](bool writeWorks) {
        return [&file, writeWorks] {
            Connection c;
            c.SetConnectionString(ConnectionStringFor(file, "pw"));
            c.Open();
            Recordset rs;
            rs.Open("select v from t", c);
            if (rs.Eof() || rs.Fields("v").Value().toInt() != 1)
                return 1;
            bool wrote = true;
            try {
                c.Execute("insert into t values (2)");
            } catch (const KvError&) {
                wrote = false;
            }
            return wrote == writeWorks ? 0 : 2;
        };
    };
    const int readOnly = AsAnotherUser(readAndWrite(false));
    if (readOnly == -1)
        GTEST_SKIP() << "no other user to run as";
    EXPECT_EQ(readOnly, 0) << "1: not read; 2: a write did not fail; 98: an error";
    EXPECT_FALSE(QFileInfo::exists(file + "-shm"));
    EXPECT_FALSE(QFileInfo::exists(file + "-wal"));

    // Writable again: the next connection reads and writes.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    EXPECT_EQ(AsAnotherUser(readAndWrite(true)), 0);
}

// A writer killed before it checkpointed leaves its last commits in the WAL beside the file: a
// user who may only read the file (and its folder) reads them too, and still cannot write.
TEST(Connection, AFileTheUserMayOnlyReadIsReadWithTheWalAWriterLeft)
{
    KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("sqlcipher").isEmpty() ? "no sqlcipher shell" : "");
    QTemporaryDir dir;
    const QString file = dir.path() + "/config.dat";
    Connection::CreateDatabase(file, "pw", "CREATE TABLE t (v); INSERT INTO t VALUES (1);");
    {
        Connection wal;  // in WAL mode, as the programs leave it
        wal.SetConnectionString(ConnectionStringFor(file, "pw"));
        wal.Open();
    }
    QProcess writer;
    writer.start("sqlcipher", {file});
    ASSERT_TRUE(writer.waitForStarted(10000));
    writer.write("PRAGMA key='pw';\nPRAGMA wal_autocheckpoint=0;\nINSERT INTO t VALUES (2);\nSELECT 'kv-done';\n");
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            writer.waitForReadyRead(100);
            return writer.peek(4096).contains("kv-done");
        },
        10000));
    writer.kill();  // without its clean-up: the insert is in the WAL only
    writer.waitForFinished();
    ASSERT_GT(QFileInfo(file + "-wal").size(), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    const int result = AsAnotherUser([&file] {
        Connection c;
        c.SetConnectionString(ConnectionStringFor(file, "pw"));
        c.Open();
        Recordset rs;
        rs.Open("select count(*) as n from t", c);
        if (rs.Fields("n").Value().toInt() != 2)
            return 1;
        try {
            c.Execute("insert into t values (3)");
            return 2;
        } catch (const KvError&) {
            return 0;
        }
    });
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    if (result == -1)
        GTEST_SKIP() << "no other user to run as";
    EXPECT_EQ(result, 0) << "1: the WAL's row was not read; 2: a write did not fail; 98: an error";
}

namespace {

void Chmod(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Opens the file, counts the rows of t and adds one: the count, or -1 when the open failed,
// -2 when the write failed.
int CountAndAdd(const QString& file)
{
    try {
        Connection c;
        c.SetConnectionString(ConnectionStringFor(file, "pw"));
        c.Open();
        Recordset rs;
        rs.Open("select count(*) as n from t", c);
        const int n = rs.Fields("n").Value().toInt();
        try {
            c.Execute("insert into t values (0)");
        } catch (const KvError&) {
            return -2;
        }
        return n;
    } catch (const KvError&) {
        return -1;
    }
}

}  // namespace

// WAL files left beside a file the user may write by another user, or with permissions that let
// nobody write them, block every connection until they go. When no connection holds the database
// the next open clears them, and what the WAL holds stays.
TEST(Connection, LeftOverWalFilesThatBlockTheOpenAreClearedKeepingTheirData)
{
    struct Row {
        const char* what;
        bool shm;        // an index the user may not write
        bool emptyShm;   // ...and an empty one
        bool wal;        // a WAL the user may not write, holding a transaction not in the file yet
        int rowsBefore;  // rows of t the open finds
    } rows[] = {
        {"index copied from a live connection", true, false, false, 1},
        {"empty index", true, true, false, 1},
        {"WAL with a committed transaction, and its index", true, false, true, 2},
        {"WAL with a committed transaction alone", false, false, true, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QTemporaryDir source, dir;
        const QString original = source.path() + "/config.dat", file = dir.path() + "/config.dat";
        Connection::CreateDatabase(original, "pw", "CREATE TABLE t (v); INSERT INTO t VALUES (1);");
        {
            // Copies of the files as another program leaves them while it has the database open.
            Connection live;
            live.SetConnectionString(ConnectionStringFor(original, "pw"));
            live.Open();
            if (r.wal)
                live.Execute("insert into t values (2)");
            ASSERT_TRUE(QFile::copy(original, file));
            ASSERT_TRUE(QFile::copy(original + "-shm", file + "-shm"));
            if (r.wal)
                ASSERT_TRUE(QFile::copy(original + "-wal", file + "-wal"));
        }
        if (r.emptyShm)
            ASSERT_TRUE(QFile::resize(file + "-shm", 0));
        if (!r.shm)
            ASSERT_TRUE(QFile::remove(file + "-shm"));
        Chmod(dir.path(), 0777);
        Chmod(file, 0666);
        for (const char* suffix : {"-shm", "-wal"})
            if (QFileInfo::exists(file + suffix))
                Chmod(file + suffix, 0444);

        // Twice: the first open leaves nothing that blocks the next one.
        const int first = AsAnotherUser([&file] { return CountAndAdd(file) + 10; });
        if (first == -1)
            GTEST_SKIP() << "no other user to run as";
        EXPECT_EQ(first - 10, r.rowsBefore) << "-1: not opened; -2: not written";
        EXPECT_EQ(AsAnotherUser([&file] { return CountAndAdd(file) + 10; }) - 10, r.rowsBefore + 1);
        EXPECT_EQ(CountAndAdd(file), r.rowsBefore + 2);
    }
}

// An index another program's connection uses is never taken away: the open fails, and that
// connection goes on reading and writing.
TEST(Connection, WalFilesOfADatabaseInUseAreLeftAlone)
{
    KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("sqlcipher").isEmpty() ? "the sqlcipher shell is not installed"
                                                                             : "");
    QTemporaryDir dir;
    Chmod(dir.path(), 0777);
    const QString file = dir.path() + "/config.dat";
    Connection::CreateDatabase(file, "pw", "CREATE TABLE t (v); INSERT INTO t VALUES (1);");
    Chmod(file, 0666);
    QProcess live;  // holds the database open until its input ends
    live.start("sqlcipher", {file});
    ASSERT_TRUE(live.waitForStarted(10000));
    auto ask = [&live](const char* sql) {
        live.write(QByteArray("PRAGMA key='pw';\n") + sql + "\nSELECT count(*) FROM t;\n");
        QString out;
        kvtest::WaitUntil(
            [&] {
                live.waitForReadyRead(100);
                return (out += QString::fromUtf8(live.readAllStandardOutput())).contains('\n');
            },
            30000);
        return out.trimmed().section('\n', -1);
    };
    ASSERT_EQ(ask("insert into t values (2);"), "2");
    ASSERT_TRUE(QFileInfo::exists(file + "-shm"));
    Chmod(file + "-shm", 0444);  // as another user's umask would leave it

    const int other = AsAnotherUser([&file] { return CountAndAdd(file) + 10; });
    if (other == -1)
        GTEST_SKIP() << "no other user to run as";
    EXPECT_EQ(other - 10, -1);
    EXPECT_TRUE(QFileInfo::exists(file + "-shm"));
    EXPECT_TRUE(QFileInfo::exists(file + "-wal"));
    EXPECT_EQ(ask("insert into t values (3);"), "3");
    live.closeWriteChannel();
    EXPECT_TRUE(live.waitForFinished(30000));
}

TEST_F(AdoTest, KeyIsDerivedOncePerFileAndPassword)
{
    const int before = DerivedKeyCount();
    for (int i = 0; i < 5; ++i) {
        Connection c;
        c.SetConnectionString(ConnectionStringFor(file_, "pw"));
        c.Open();
        c.Execute("INSERT INTO t (MixedCase, v) VALUES (?, ?)", {QString("n%1").arg(i), i});
    }
    EXPECT_EQ(DerivedKeyCount(), before);  // the fixture's open derived it already

    // Another file has its own salt, so its own key.
    const QString other = dir_.path() + "/u.dat";
    Connection::CreateDatabase(other, "pw", "CREATE TABLE t (id INTEGER PRIMARY KEY, v);");
    Connection c;
    c.SetConnectionString(ConnectionStringFor(other, "pw"));
    c.Open();
    EXPECT_EQ(DerivedKeyCount(), before + 1);

    // A wrong password still fails, and the right one still opens afterwards.
    Connection wrong;
    wrong.SetConnectionString(ConnectionStringFor(file_, "pX"));
    EXPECT_EQ(ErrorText([&] { wrong.Open(); }), "file is encrypted or is not a database");
    EXPECT_EQ(FirstValue(file_, "pw", "SELECT count(*) AS v FROM t").toInt(), 8);
}

TEST_F(AdoTest, AKeyPreparedAheadIsTheOneTheFirstOpenUses)
{
    const QString other = dir_.path() + "/ahead.dat";
    Connection::CreateDatabase(other, "pw", "CREATE TABLE t (v); INSERT INTO t VALUES (7);");
    const QString third = dir_.path() + "/wrong.dat";
    Connection::CreateDatabase(third, "pw", "CREATE TABLE t (v); INSERT INTO t VALUES (8);");
    const int before = DerivedKeyCount();
    PrepareDerivedKey(other, "pw");
    PrepareDerivedKey(other, "pw");  // once for the file and password
    PrepareDerivedKey(third, "pX");  // a wrong password prepared ahead does not open the file
    PrepareDerivedKey(dir_.path() + "/missing.dat", "pw");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FirstValue(other, "pw", "SELECT v FROM t").toInt(), 7);
    Connection wrong;
    wrong.SetConnectionString(ConnectionStringFor(third, "pX"));
    EXPECT_EQ(ErrorText([&] { wrong.Open(); }), "file is encrypted or is not a database");
    EXPECT_EQ(DerivedKeyCount(), before + 2) << "one derivation each for the two files prepared";
}

TEST_F(AdoTest, FileWrittenWithTheDerivedKeyOpensWithThePassword)
{
    conn_.Execute("INSERT INTO t (MixedCase, v) VALUES ('d', 4)");
    conn_.Close();
    KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("sqlcipher").isEmpty() ? "the sqlcipher shell is not installed"
                                                                             : "");
    EXPECT_EQ(ReadWithShell(file_, "pw"), "4");
}

// A password that reads as a raw key is taken as one by the database: the derived key does
// not fit, so the connection falls back to the password and keeps to it.
TEST(Connection, PasswordThatIsARawKeyStillOpens)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/raw.dat";
    const QString password = "x'" + QString(64, '7') + "'";
    Connection::CreateDatabase(file, password, "CREATE TABLE t (v); INSERT INTO t VALUES (1);");
    for (int i = 0; i < 3; ++i) {
        Connection c;
        c.SetConnectionString(ConnectionStringFor(file, password));
        c.Open();
        Recordset rs;
        rs.Open("SELECT v FROM t", c);
        EXPECT_EQ(rs.Fields("v").Value().toInt(), 1);
    }
}

namespace {

// A database with three rows in t, left in WAL mode as the programs leave it.
void MakeThreeRows(const QString& file)
{
    Connection::CreateDatabase(file, "pw", "CREATE TABLE t (v); INSERT INTO t VALUES (1), (2), (3);");
    Connection wal;
    wal.SetConnectionString(ConnectionStringFor(file, "pw"));
    wal.Open();
}

// Opens the file while its file system has no room: 0 when its rows are read, a write fails as
// on a full disk and the file and its folder are left as they were; otherwise the step that
// went wrong (1: not opened, 2: rows not read, 3: a write did not fail, 4: another error text,
// 5: the file changed, 6: files left beside it).
int ReadWithoutSpace(const QString& file)
{
    const QByteArray before = kvtest::ReadAll(file);
    Connection c;
    c.SetConnectionString(ConnectionStringFor(file, "pw"));
    try {
        c.Open();
    } catch (const KvError&) {
        return 1;
    }
    Recordset rs;
    rs.Open("select count(*) as n from t", c);
    if (rs.Fields("n").Value().toInt() != 3)
        return 2;
    try {
        c.Execute("insert into t values (4)");
        return 3;
    } catch (const KvError& e) {
        if (e.message() != "database or disk is full")
            return 4;
    }
    c.Close();
    if (kvtest::ReadAll(file) != before)
        return 5;
    if (QFileInfo::exists(file + "-shm") || QFileInfo::exists(file + "-wal"))
        return 6;
    return 0;
}

const char kWithoutSpaceSteps[] =
    "1: not opened; 2: rows not read; 3: a write did not fail; 4: another error text; 5: the file changed; 6: "
    "files left beside it";

struct SpaceCase {
    const char* what;
    int64_t freeBytes;
    bool noInodes = false;  // not even an empty file can be made
};
const SpaceCase kSpaceCases[] = {
    {"no space at all", 0}, {"a little space", 8 * 1024},  // less than the WAL index needs
};

}  // namespace

// A file system without space still lets the configuration be read; a write fails and leaves the
// file as it was, and once space is back the file is written again.
TEST(Connection, AFullDiskIsReadAndWritesFailUntilSpaceIsBack)
{
    for (const SpaceCase& c : kSpaceCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.path() + "/config.dat";
        MakeThreeRows(file);
        kvtest::FullDiskVfs disk(c.freeBytes);
        EXPECT_EQ(ReadWithoutSpace(file), 0) << kWithoutSpaceSteps;
        EXPECT_GT(disk.Refusals(), 0);

        disk.SetFreeBytes(-1);
        EXPECT_EQ(CountAndAdd(file), 3);
        EXPECT_EQ(CountAndAdd(file), 4);
    }
}

namespace {

// Runs f in a child process with a tmpfs (mount options as given) mounted on `folder` for it alone: f's exit
// code, or -1 when no file system can be mounted here (neither root nor a user namespace).
int OnOwnTmpfs(const QString& folder, const QByteArray& options, const std::function<int()>& f)
{
    const auto enter = [&] {
        if (::unshare(CLONE_NEWNS) != 0) {
            const QByteArray uid = "0 " + QByteArray::number(getuid()) + " 1\n";
            const QByteArray gid = "0 " + QByteArray::number(getgid()) + " 1\n";
            QFile setgroups("/proc/self/setgroups"), uidMap("/proc/self/uid_map"), gidMap("/proc/self/gid_map");
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !setgroups.open(QIODevice::WriteOnly) ||
                setgroups.write("deny") != 4 || (setgroups.close(), !uidMap.open(QIODevice::WriteOnly)) ||
                uidMap.write(uid) != uid.size() || (uidMap.close(), !gidMap.open(QIODevice::WriteOnly)) ||
                gidMap.write(gid) != gid.size())
                return false;
            gidMap.close();
        }
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    };
    return InChild(enter, f);
}

// Fills the file system of the folder up to `left` bytes with a file of that name; with noInodes
// also takes every inode left with empty files beside it.
bool FillUpTo(const QString& filler, int64_t left, bool noInodes)
{
    QFile fill(filler);
    if (!fill.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'x');
    while (fill.write(block) == block.size() && fill.flush()) {
    }
    fill.close();
    if (left > 0 && !fill.resize(std::max<qint64>(0, fill.size() - left)))
        return false;
    for (int i = 0; noInodes; ++i) {
        QFile empty(filler + QString::number(i));
        if (!empty.open(QIODevice::WriteOnly))
            break;
    }
    return true;
}

}  // namespace

// The same on a real file system that runs full, with the errors it really gives.
TEST(Connection, AFullTmpfsIsReadAndWritesFailUntilSpaceIsBack)
{
    std::vector<SpaceCase> cases(std::begin(kSpaceCases), std::end(kSpaceCases));
    cases.push_back({"no inode left", 64 * 1024, true});
    for (const SpaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const int rc = OnOwnTmpfs(dir.path(), "size=512k,nr_inodes=64", [&] {
            const QString file = dir.path() + "/config.dat", filler = dir.path() + "/filler";
            MakeThreeRows(file);
            if (!FillUpTo(filler, c.freeBytes, c.noInodes))
                return 10;
            if (const int read = ReadWithoutSpace(file); read != 0)
                return read;
            for (const QString& name : QDir(dir.path()).entryList({"filler*"})) QFile::remove(dir.filePath(name));
            return CountAndAdd(file) == 3 && CountAndAdd(file) == 4 ? 0 : 11;
        });
        if (rc == -1) {
            KV_REQUIRE_SERVICE(geteuid() == 0 ? "a tmpfs cannot be mounted" : "");
            GTEST_SKIP() << "no tmpfs can be mounted without root here";
        }
        EXPECT_EQ(rc, 0) << kWithoutSpaceSteps << "; 10: not filled; 11: not written once space was back; 98: an error";
    }
}
