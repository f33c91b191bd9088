/*
 * Exercises TDbHelper, its nested TDbTransaction scopes, the VarAs* conversions and the kvmkdb
 * tool against real keyed database files made in temporary folders by the fixture. Most tests
 * build a file with TempDatabase or MakeDatabase, open one or more TDbHelper objects on it, and
 * compare data or the exact error text captured by ErrorText. A missing file fails in the
 * constructor, while a file that exists but cannot be opened fails only at the first statement.
 * The concurrency test starts this same test binary as a child running a disabled test, and the
 * two processes take turns through the child's stdout and stdin. The tool tests call the kvmkdb
 * program, and one of them also needs the sqlcipher command line.
 */
#include "core/DbHelper.h"
#include "core/DbTestFixture.h"
#include "core/tovraconst.h"
#include "platform/KvError.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

using kvtest::TempDatabase;

using kvtest::ErrorText;

namespace {

// Expected text for every existing file that cannot be opened: a wrong key, non-database content,
// an unkeyed file and a zero-byte file all raise it.
const QString kCannotOpen =
    QStringLiteral("Cannot open the configuration file, please reinstall Tovra to fix the error.");

// Shows the connection state the tests need to see.
class ProbeHelper : public TDbHelper {
public:
    using TDbHelper::TDbHelper;
    // Gives -1 when there is no Connection object at all, so the tests can tell that apart from 0,
    // a closed connection, and from platform::adStateOpen.
    int ConnectionState() const { return Connection ? Connection->State() : -1; }
};

// The query names the column n but reads "N", which relies on field lookup ignoring case. Closing
// matters because OpenQuery hands back one shared recordset per helper. The table name is pasted
// into the SQL, so callers pass only fixed names.
int64_t CountRows(TDbHelper& db, const QString& table)
{
    auto rs = db.OpenQuery(QStringLiteral("select count(*) as n from ") + table);
    const int64_t n = VarAsInteger(rs->Fields(QStringLiteral("N")).Value());
    rs->Close();
    return n;
}

// Both values are bound to the placeholders, so a file name with quotes or semicolons is stored as
// it is.
void AddMusic(TDbHelper& db, int order, const QString& file)
{
    db.ExecInsert(QStringLiteral("Insert Into MusicList(orderid,filename) values(?,?)"), {order, file});
}

// ASSERT_TRUE in a void helper returns only from this helper on failure, so the calling test keeps
// running and later fails at its own checks.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// Each row damages DataVersion in a fresh database in a different way; in every case the helper
// must construct without throwing and still insert and count.
TEST(DbHelper, AnyDataVersionOpensLikeACurrentOne)
{
    struct Row {
        const char* name;
        QString sql;
    } rows[] = {
        {"version 2", ""},
        {"version 1", "UPDATE DataVersion SET version = 1;"},
        {"no row", "DELETE FROM DataVersion;"},
        {"no table", "DROP TABLE DataVersion;"},
        {"not a number", "UPDATE DataVersion SET version = 'two';"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The extra SQL runs after the schema, so an empty string leaves the shipped version, 2.
        TempDatabase tmp(r.sql);
        std::unique_ptr<TDbHelper> db;
        ASSERT_NO_THROW(db = std::make_unique<TDbHelper>(tmp.file(), DbPassword));
        AddMusic(*db, 0, "a.mp3");
        EXPECT_EQ(CountRows(*db, "MusicList"), 1);
    }
}

TEST(DbHelper, UnopenableFilesFailAtTheFirstStatementNotAtConstruction)
{
    QTemporaryDir dir;
    const QString wrongKey = dir.path() + "/wrongkey.dat";
    kvtest::MakeDatabase(wrongKey, "SomeOtherPw1");
    const QString text = dir.path() + "/text.dat";
    WriteFile(text, QByteArray("this is a text file, not a database\n").repeated(200));
    const QString plain = dir.path() + "/plain.dat";  // an SQLite file without a key
    kvtest::MakeDatabase(plain, QString());
    const QString noise = dir.path() + "/noise.dat";
    QByteArray bytes(8192, '\0');
    // Each byte depends only on its index, so the file has the same content on every run.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919 + 13) % 251);
    WriteFile(noise, bytes);

    for (const QString& file : {wrongKey, text, plain, noise}) {
        SCOPED_TRACE(file.toStdString());
        // The content is saved first so that any write made by the failed opens shows up in the
        // comparison at the end of the loop.
        const QByteArray before = [&] {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        std::unique_ptr<ProbeHelper> db;
        ASSERT_NO_THROW(db = std::make_unique<ProbeHelper>(file, DbPassword));
        // A state of 0 shows that the constructor made a connection object but did not open it.
        EXPECT_EQ(db->ConnectionState(), 0);
        // All three entry points must raise the same text, so a caller sees one message whichever
        // statement comes first.
        EXPECT_EQ(ErrorText([&] { db->ExecSQL("delete from MusicList"); }), kCannotOpen);
        EXPECT_EQ(ErrorText([&] { db->OpenQuery("select * from DataVersion"); }), kCannotOpen);
        EXPECT_EQ(ErrorText([&] { db->EnsureOpen(); }), kCannotOpen);
        EXPECT_NO_THROW(db.reset());  // releasing a never-opened object
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << "the file must be left as it was";
    }
}

TEST(DbHelper, ZeroByteFileCannotBeOpenedAndIsLeftEmpty)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/empty.dat";
    WriteFile(file, QByteArray());
    // SQLite treats a zero-byte file as a new, empty database; the helper must still refuse it and
    // write nothing, neither into the file nor into a -wal file beside it.
    TDbHelper db(file, DbPassword);
    EXPECT_EQ(ErrorText([&] { db.OpenQuery("select * from DataVersion"); }), kCannotOpen);
    EXPECT_EQ(ErrorText([&] { db.ExecSQL("create table t(x)"); }), kCannotOpen);
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(file + "-wal"));
}

TEST(DbHelper, MissingFileNamesThePathAsPassed)
{
    QTemporaryDir dir;
    const QString rows[] = {
        dir.path() + "/nothing.dat",
        "relative/../nothing here.dat",
        dir.path() + "/a;b.dat",
        dir.path(),  // a folder is no file
        "",
    };
    for (const QString& path : rows) {
        SCOPED_TRACE(path.toStdString());
        // A missing path fails in the constructor, with the path exactly as passed after "\r\n"; a
        // folder and the empty string both count as missing.
        EXPECT_EQ(ErrorText([&] { TDbHelper db(path, DbPassword); }), "Cannot find the file \r\n" + path);
        EXPECT_FALSE(QFileInfo(path).isFile()) << "nothing may be created";
    }
}

TEST(DbHelper, SemicolonsInFileNameAndPasswordReachTheDatabase)
{
    struct Row {
        QString fileName, password;
    } rows[] = {
        {"con;fig.dat", "Kv4Rx82Tq9"},
        {"config.dat", "pass;word"},
        {"x;Persist Security Info=True;y.dat", "p;Jet OLEDB:Database Password=q;"},
        {"a;Persist Security Info=False;Jet OLEDB:Database Password=b.dat", "c;d"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fileName.toStdString() + " / " + r.password.toStdString());
        QTemporaryDir dir;
        const QString file = dir.path() + "/" + r.fileName;
        kvtest::MakeDatabase(file, r.password);
        TDbHelper db(file, r.password);
        // The expected string is plain concatenation, so the getter returns the parts as given,
        // semicolons and all, while the database still opens with the full password.
        EXPECT_EQ(db.GetConnectionString(),
                  "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file +
                      ";Persist Security Info=False;Jet OLEDB:Database Password=" + r.password);
        auto rs = db.OpenQuery("select * from DataVersion");
        EXPECT_EQ(VarAsInteger(rs->Fields("version").Value()), 2);
        // Part of the password is not the password.
        const QString cut = r.password.left(r.password.indexOf(';'));
        if (cut != r.password) {
            TDbHelper wrong(file, cut);
            EXPECT_EQ(ErrorText([&] { wrong.OpenQuery("select * from DataVersion"); }), kCannotOpen);
        }
    }
}

TEST(DbHelper, SecondOpenQueryReusesTheSharedRecordset)
{
    TempDatabase tmp;
    TDbHelper db(tmp.file(), DbPassword);
    auto first = db.OpenQuery("select 1 as a");
    auto second = db.OpenQuery("select 7 as a union all select 8");
    // One recordset per helper: the second OpenQuery reopens it, so the first pointer now reads 7
    // and then 8, not 1.
    EXPECT_EQ(first, second);
    EXPECT_EQ(VarAsInteger(first->Fields("A").Value()), 7);
    first->MoveNext();
    EXPECT_EQ(VarAsInteger(first->Fields("a").Value()), 8);
    first->MoveNext();
    EXPECT_TRUE(first->Eof());
}

TEST(DbHelper, CloseConnectionThenAStatementReopens)
{
    TempDatabase tmp;
    ProbeHelper db(tmp.file(), DbPassword);
    // Unlike the unopenable files, a good file leaves the constructor with the connection open.
    EXPECT_NE(db.ConnectionState(), 0);
    db.CloseConnection();
    EXPECT_EQ(db.ConnectionState(), 0);
    db.CloseConnection();  // closing a closed connection does nothing
    // The insert reopens the closed connection by itself, and the count after the next close does
    // the same.
    AddMusic(db, 0, "x.mp3");
    EXPECT_NE(db.ConnectionState(), 0);
    db.CloseConnection();
    EXPECT_EQ(CountRows(db, "musiclist"), 1);
}

TEST(DbHelper, ValuesAreBoundNotPasted)
{
    TempDatabase tmp;
    TDbHelper db(tmp.file(), DbPassword);
    // Holds a quote and a second statement; DataVersion keeping its single row shows neither was
    // run as SQL.
    const QString hostile = "it's'); DELETE FROM DataVersion; --";
    AddMusic(db, 0, hostile);
    auto rs = db.OpenQuery("select filename from MusicList where orderid = ?", {0});
    EXPECT_EQ(VarAsString(rs->Fields("FileName").Value()), hostile);
    rs->Close();
    EXPECT_EQ(CountRows(db, "DataVersion"), 1);
    // Text compares without regard to case, as the original database did.
    rs = db.OpenQuery("select count(*) as n from MusicList where filename = ?", {hostile.toUpper()});
    EXPECT_EQ(VarAsInteger(rs->Fields("n").Value()), 1);
}

TEST(DbHelper, DefaultDatabaseIsTheConfigurationOfTheRunningProgram)
{
    // TempHome points the user data folder to a temporary place, and the default file is expected
    // under it.
    kvtest::TempHome home;
    // The test program has no Data folder beside it, as a system install has none.
    const QString users = home.dataHome() + "/kestrava-vurada/Data/configuration.dat";
    EXPECT_EQ(TDbHelper::DefaultDatabaseFile(), users);
    TempDatabase tmp("INSERT INTO MusicList VALUES (0, 'marker.mp3');");
    // The override makes the default constructor open the temporary file; an empty string restores
    // the per-user path.
    TDbHelper::SetDefaultDatabaseFileForTesting(tmp.file());
    {
        TDbHelper db;  // keyed with DbPassword
        EXPECT_EQ(CountRows(db, "MusicList"), 1);
    }
    TDbHelper::SetDefaultDatabaseFileForTesting(tmp.dir() + "/gone.dat");
    // A missing override path is reported in the constructor, like any other missing file.
    EXPECT_EQ(ErrorText([] { TDbHelper db; }), "Cannot find the file \r\n" + tmp.dir() + "/gone.dat");
    TDbHelper::SetDefaultDatabaseFileForTesting(QString());
    EXPECT_EQ(TDbHelper::DefaultDatabaseFile(), users);
}

TEST(DbHelper, OldVersionErrorText)
{
    EXPECT_EQ(ErrorText([] { RaiseOldVersionError(); }),
              "You are trying to use an old version data file.\r\nPlease use [Movendel.exe] to transfer the data.");
}

TEST(DbTransaction, CommitKeepsAndLeavingUndoes)
{
    TempDatabase tmp;
    TDbHelper db(tmp.file(), DbPassword);
    // A second helper on the same file has its own connection, so it sees only committed data.
    TDbHelper other(tmp.file(), DbPassword);
    {
        TDbTransaction t(db);
        AddMusic(db, 0, "kept.mp3");
        EXPECT_EQ(CountRows(other, "MusicList"), 0) << "another connection sees nothing before the commit";
        t.Commit();
    }
    EXPECT_EQ(CountRows(other, "MusicList"), 1);
    // The failing insert throws out of the scope before Commit, so leaving it undoes the delete
    // and the new row, and kept.mp3 stays alone.
    try {
        TDbTransaction t(db);
        db.ExecDelete("Delete from musiclist");
        AddMusic(db, 0, "new.mp3");
        db.ExecInsert("insert into NoSuchTable values (1)");
        t.Commit();
        FAIL() << "the insert must fail";
    } catch (const KvError&) {
    }
    auto rs = other.OpenQuery("select filename from MusicList");
    EXPECT_EQ(VarAsString(rs->Fields("filename").Value()), "kept.mp3");
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
}

TEST(DbTransaction, InnerScopeUndoesOnlyItsOwnPart)
{
    TempDatabase tmp;
    TDbHelper db(tmp.file(), DbPassword);
    {
        TDbTransaction outer(db);
        AddMusic(db, 0, "outer.mp3");
        {
            TDbTransaction inner(db);
            AddMusic(db, 1, "inner-undone.mp3");
        }
        {
            TDbTransaction inner(db);
            AddMusic(db, 2, "inner-kept.mp3");
            inner.Commit();
        }
        outer.Commit();
    }
    EXPECT_EQ(CountRows(db, "MusicList"), 2);
    {
        TDbTransaction outer(db);
        // The inner commit is kept only inside the outer scope, which ends without Commit, so the
        // count stays at 2.
        TDbTransaction inner(db);
        AddMusic(db, 3, "all-undone.mp3");
        inner.Commit();
    }
    EXPECT_EQ(CountRows(db, "MusicList"), 2);
}

// Two objects on one connection: the scopes of either nest in the other's transaction, and
// the connection outlives the object that opened it.
TEST(DbTransaction, ObjectsSharingAConnectionShareItsTransaction)
{
    TempDatabase tmp;
    TDbHelper other(tmp.file(), DbPassword);
    auto first = std::make_unique<ProbeHelper>(tmp.file(), DbPassword);
    // Shares first's connection, so both objects act in one transaction.
    ProbeHelper second(*first, TDbShare::Connection);
    {
        TDbTransaction whole(*first);
        AddMusic(second, 0, "undone.mp3");
        {
            TDbTransaction inner(second);  // a savepoint, not a second BEGIN
            AddMusic(second, 1, "undone-too.mp3");
            inner.Commit();
        }
        // first sees both rows before any commit because it uses the same connection; other sees
        // none after the outer scope ends.
        EXPECT_EQ(CountRows(*first, "MusicList"), 2);
    }
    EXPECT_EQ(CountRows(other, "MusicList"), 0) << "leaving the outer scope undid both";

    {
        TDbTransaction whole(second);
        AddMusic(*first, 0, "kept.mp3");
        // Destroying the object that opened the connection, inside a transaction started through
        // second, must neither close the connection nor end the transaction.
        first.reset();
        EXPECT_EQ(second.ConnectionState(), platform::adStateOpen) << "the connection stays for the other object";
        AddMusic(second, 1, "kept-too.mp3");
        EXPECT_EQ(CountRows(other, "MusicList"), 0) << "nothing is seen before the commit";
        whole.Commit();
    }
    EXPECT_EQ(CountRows(other, "MusicList"), 2);
}

TEST(DbValues, Conversions)
{
    EXPECT_EQ(VarAsInteger(QVariant(qlonglong(-5))), -5);
    EXPECT_EQ(VarAsInteger(QVariant(2.5)), 2);  // half to even
    // 3.5 goes up to 4 while 2.5 goes down to 2: each goes to the even neighbour.
    EXPECT_EQ(VarAsInteger(QVariant(3.5)), 4);
    // Spaces around digits are ignored.
    EXPECT_EQ(VarAsInteger(QVariant(" 42 ")), 42);
    // -1 and 0 are the stored true and false; the text "True" is also read as true.
    EXPECT_TRUE(VarAsBoolean(QVariant(qlonglong(-1))));
    EXPECT_FALSE(VarAsBoolean(QVariant(qlonglong(0))));
    EXPECT_TRUE(VarAsBoolean(QVariant("True")));
    EXPECT_EQ(VarAsString(QVariant(qlonglong(12))), "12");
    EXPECT_EQ(VarAsString(QVariant("")), "");
    // A number is taken as a date value unchanged.
    EXPECT_DOUBLE_EQ(VarAsDateTime(QVariant(38412.75)), 38412.75);
    const TDateTime d = EncodeDateTime(2005, 3, 1, 18, 0, 0);
    // Date to local text and back must agree within 1e-8 days, under a millisecond.
    EXPECT_NEAR(VarAsDateTime(QVariant(DateTimeToLocalText(d))), d, 1e-8);

    struct Bad {
        std::function<void()> read;
        QString text;
    } bad[] = {
        {[] { VarAsInteger(QVariant()); }, "Could not convert variant of type (Null) into type (Integer)"},
        {[] { VarAsInteger(QVariant("abc")); }, "Could not convert variant of type (String) into type (Integer)"},
        {[] { VarAsBoolean(QVariant()); }, "Could not convert variant of type (Null) into type (Boolean)"},
        {[] { VarAsBoolean(QVariant("maybe")); }, "Could not convert variant of type (String) into type (Boolean)"},
        {[] { VarAsString(QVariant()); }, "Could not convert variant of type (Null) into type (String)"},
        {[] { VarAsDateTime(QVariant()); }, "Could not convert variant of type (Null) into type (Date)"},
        {[] { VarAsDateTime(QVariant("not a date")); }, "Could not convert variant of type (String) into type (Date)"},
    };
    // Each bad read must fail with exactly its message, naming the source type and the target
    // type.
    for (const Bad& b : bad) EXPECT_EQ(ErrorText(b.read), b.text);
}

// ---------------------------------------------------------------------------------------
// Two programs on one file: a child process writes while this one reads.

namespace {
// Names the database file for the child, which has no other input.
const char kChildFileVar[] = "KV_TEST_CHILD_DB";
// With one held row, the child writes 1 + 200 × 5 = 1001 rows in all.
constexpr int kChildBatches = 200;
constexpr int kChildRowsPerBatch = 5;
}  // namespace

// Run only by DbConcurrency.ReaderNeverWaitsForAWriterInAnotherProcess, in a child process.
TEST(DbConcurrencyChild, DISABLED_Writer)
{
    // An empty value means the test was run without a parent, and it stops at once.
    const QString file = qEnvironmentVariable(kChildFileVar);
    ASSERT_FALSE(file.isEmpty());
    TDbHelper db(file, DbPassword);
    {
        // The first row stays uncommitted while the parent reads, so the parent must get 0 rows
        // without waiting.
        TDbTransaction t(db);
        AddMusic(db, 0, "held.mp3");
        std::printf("KV-HOLDING\n");
        std::fflush(stdout);
        std::string line;
        // Blocks until the parent writes a line, which it does after its first read.
        std::getline(std::cin, line);  // the parent has read
        t.Commit();
    }
    for (int b = 0; b < kChildBatches; ++b) {
        TDbTransaction t(db);
        for (int i = 0; i < kChildRowsPerBatch; ++i)
            AddMusic(db, b * kChildRowsPerBatch + i + 1, QString("song %1-%2.mp3").arg(b).arg(i));
        t.Commit();
    }
    std::printf("KV-DONE\n");
    std::fflush(stdout);
}

TEST(DbConcurrency, ReaderNeverWaitsForAWriterInAnotherProcess)
{
    TempDatabase tmp;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildFileVar, tmp.file());
    child.setProcessEnvironment(env);
    // The child's stderr goes to this process's stderr, and only stdout is read for the markers.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs this same binary, selecting the disabled writer test and allowing disabled tests to
    // run.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=DbConcurrencyChild.DISABLED_Writer", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(10000));

    QByteArray out;
    // One 60-second deadline covers both the wait for the marker and the reading loop.
    QDeadlineTimer deadline(60000);
    // Stops on the marker, the deadline or the child's exit; output is gathered in 200 ms waits.
    while (!out.contains("KV-HOLDING") && !deadline.hasExpired() && child.state() != QProcess::NotRunning)
        if (child.waitForReadyRead(200))
            out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("KV-HOLDING")) << out.toStdString();

    // The child holds the write lock: this process still reads, and sees the last commit.
    TDbHelper reader(tmp.file(), DbPassword);
    auto rs = reader.OpenQuery("PRAGMA journal_mode");
    // WAL journaling lets SQLite readers go on while a writer holds the lock, which is what this
    // test depends on.
    EXPECT_EQ(VarAsString(rs->Fields("journal_mode").Value()).toLower(), "wal");
    rs->Close();
    EXPECT_EQ(CountRows(reader, "MusicList"), 0);
    // Releases the child so it commits the held row and starts its batches.
    child.write("go\n");
    child.waitForBytesWritten(5000);

    // Read while the child commits batch after batch: no read fails, counts only grow.
    const int64_t total = 1 + kChildBatches * kChildRowsPerBatch;
    int64_t last = 0;
    int reads = 0;
    // Counts until all 1001 rows are seen; every read must succeed, and no count may be lower than
    // the one before.
    while (last < total && !deadline.hasExpired()) {
        const int64_t n = CountRows(reader, "MusicList");
        EXPECT_GE(n, last);
        last = n;
        ++reads;
    }
    EXPECT_EQ(last, total);
    ASSERT_TRUE(child.waitForFinished(30000));
    out += child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("KV-DONE")) << out.toStdString();
    EXPECT_GT(reads, 0);
}

// ---------------------------------------------------------------------------------------
// The shipped file: written by the build tool, readable with the sqlcipher command line.

namespace {

QString SqlcipherMissing()
{
    // An empty string means the program is found; otherwise the text is the reason given to
    // KV_REQUIRE_SERVICE.
    return QStandardPaths::findExecutable("sqlcipher").isEmpty() ? "the sqlcipher command line is not installed"
                                                                 : QString();
}

QString RunSqlcipher(const QString& file, const QString& password, const QString& sql)
{
    QProcess p;
    p.start("sqlcipher", {file});
    QString key = password;
    // Doubles each quote so the key stays one SQL literal, for example it's becomes it''s.
    key.replace("'", "''");
    p.write(("PRAGMA key='" + key + "';\n" + sql + "\n").toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(30000))
        return "(timeout)";
    // Output and errors are joined and trimmed, so a failing key returns an error text rather than
    // "2".
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

}  // namespace

TEST(DatabaseTool, RefusesOptionsItDoesNotKnowAndWritesNothing)
{
    QTemporaryDir dir;
    const QString tool = kvtest::ProgramPath("tools/kvmkdb");
    for (const QString& option : {QString("--help"), QString("-h"), QString("--force"), QString("-x")}) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(tool, {option});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_TRUE(p.readAllStandardOutput().contains("usage: kvmkdb") ||
                    p.readAllStandardError().contains("usage: kvmkdb"))
            << option.toStdString();
        // "-h" and "--help" must exit with 0, and "--force" and "-x" with 2; every run prints the
        // usage text and creates nothing in the working folder.
        EXPECT_EQ(p.exitCode(), option.startsWith("-h") || option == "--help" ? 0 : 2) << option.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList())
            << option.toStdString();
    }
    // After "--" a name may start with "-".
    QProcess p;
    p.setWorkingDirectory(dir.path());
    // "--" ends the options, so "-odd.dat" is taken as the file name.
    p.start(tool, {"--", "-odd.dat"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("-odd.dat")));
}

TEST(DatabaseTool, WritesAnEncryptedFileThatTheCommandLineReads)
{
    KV_REQUIRE_SERVICE(SqlcipherMissing());
    QTemporaryDir dir;
    const QString file = dir.path() + "/Data/configuration.dat";
    QDir().mkpath(dir.path() + "/Data");
    const QString tool = kvtest::ProgramPath("tools/kvmkdb");
    ASSERT_EQ(QProcess::execute(tool, {file}), 0);
    // The second run must fail because the file from the first run exists.
    ASSERT_NE(QProcess::execute(tool, {file}), 0) << "an existing file is never replaced";

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A plain SQLite file starts with this 16-byte header; the shipped file must not.
    EXPECT_NE(f.read(16), QByteArray("SQLite format 3\0", 16));
    f.close();

    EXPECT_EQ(RunSqlcipher(file, DbPassword, "select version from DataVersion;"), "2");
    EXPECT_EQ(RunSqlcipher(file, DbPassword, "PRAGMA journal_mode;"), "wal");
    QStringList names;  // rows of "cid|name|type|..."
    for (const QString& line : RunSqlcipher(file, DbPassword, "PRAGMA table_info(vSchedule);").split('\n'))
        names << line.section('|', 1, 1);
    EXPECT_EQ(names.join(','),
              "sid,sname,sdesc,randomtype,plantype,planid,cbegin,cend,saverrt,savermute,saverinterval,"
              "flashrt,flashsize,switch,flashinterval,flashmute,flashbackground,"
              "picsize,style,picinterval,step,picbackground,playmusic,playtype,loop");
    // With a wrong key the query must not return the version.
    EXPECT_NE(RunSqlcipher(file, "wrong", "select version from DataVersion;"), "2");

    // One row each in Wallpaper and Preference, the latter a first run.
    TDbHelper db(file, DbPassword);
    EXPECT_EQ(CountRows(db, "Wallpaper"), 1);
    auto rs = db.OpenQuery("select * from Preference");
    // runtimes is 0, and the single Preference row is checked by the Eof after one MoveNext.
    EXPECT_EQ(VarAsInteger(rs->Fields("runtimes").Value()), 0);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
}
