#include "platform/database/Ado.h"

#include "platform/KvError.h"
#include "platform/database/DerivedKey.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <functional>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace platform {
namespace {

const char kClosedText[] = "Operation is not allowed when the object is closed.";
const char kOpenText[] = "Operation is not allowed when the object is open.";
const char kNoRowText[] =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current "
    "record.";
const char kNoFieldText[] = "Item cannot be found in the collection corresponding to the requested name or ordinal.";
const char kBadConnectionText[] =
    "The connection cannot be used to perform this operation. It is either closed or invalid in this context.";

// Keys of the connection string; a ";" ends a value only where one of them follows.
const char* const kKnownKeys[] = {
    "Provider", "Data Source", "Persist Security Info", "Jet OLEDB:Database Password", "User ID",
    "Password", "Mode",        "Jet OLEDB:Engine Type",
};

bool KeyStartsAt(const QString& s, int pos)
{
    for (const char* key : kKnownKeys) {
        const QString k = QString::fromLatin1(key);
        if (s.mid(pos, k.size()).compare(k, Qt::CaseInsensitive) != 0)
            continue;
        int i = pos + int(k.size());
        while (i < s.size() && s[i] == ' ') ++i;
        if (i < s.size() && s[i] == '=')
            return true;
    }
    return false;
}

// Owns one prepared statement.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql) : db_(db)
    {
        const QByteArray text = sql.toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st_, &tail) != SQLITE_OK)
            throw KvError(QString::fromUtf8(sqlite3_errmsg(db)));
        if (!st_)
            throw KvError(QStringLiteral("The statement is empty."));
        const QByteArray rest = QByteArray(tail ? tail : "").trimmed();
        if (!rest.isEmpty() && rest != ";") {
            sqlite3_finalize(st_);
            throw KvError(QStringLiteral("Only one statement can run at a time."));
        }
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(const QVariantList& params)
    {
        if (sqlite3_bind_parameter_count(st_) != params.size())
            throw KvError(QStringLiteral("The statement takes %1 values, %2 were given.")
                              .arg(sqlite3_bind_parameter_count(st_))
                              .arg(params.size()));
        for (int i = 0; i < params.size(); ++i) BindOne(i + 1, params[i]);
    }

    // SQLITE_ROW or SQLITE_DONE; raises the database's text on an error.
    int Step()
    {
        const QDeadlineTimer deadline(kBusyTimeoutMs);
        for (;;) {
            const int rc = sqlite3_step(st_);
            if (rc == SQLITE_ROW)
                stepped_ = true;
            if (rc == SQLITE_ROW || rc == SQLITE_DONE)
                return rc;
            // Busy although the busy handler waited (another connection's write outlasted it,
            // or moved past the snapshot this one read): a statement outside a transaction
            // that has given no row yet simply runs again, for another timeout at most.
            if ((rc & 0xFF) == SQLITE_BUSY && !stepped_ && sqlite3_get_autocommit(db_) && !deadline.hasExpired()) {
                sqlite3_reset(st_);
                QThread::msleep(2);
                continue;
            }
            throw KvError(QString::fromUtf8(sqlite3_errmsg(db_)));
        }
    }

    sqlite3_stmt* get() const { return st_; }

private:
    void BindOne(int i, const QVariant& v)
    {
        if (BindValue(i, v) != SQLITE_OK)
            throw KvError(QString::fromUtf8(sqlite3_errmsg(db_)));
    }

    int BindValue(int i, const QVariant& v)
    {
        if (IsWholeNumberVar(v))
            return sqlite3_bind_int64(st_, i, v.toLongLong());
        switch (v.metaType().id()) {
            case QMetaType::Bool:  // Yes/No values are -1 and 0
                return sqlite3_bind_int64(st_, i, v.toBool() ? -1 : 0);
            case QMetaType::Double:
            case QMetaType::Float:
                return sqlite3_bind_double(st_, i, v.toDouble());
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                return sqlite3_bind_blob(st_, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            }
            case QMetaType::UnknownType:
            case QMetaType::Nullptr:
                return sqlite3_bind_null(st_, i);
            default: {  // strings, and anything else as its text
                const QByteArray s = v.toString().toUtf8();
                return sqlite3_bind_text(st_, i, s.constData(), int(s.size()), SQLITE_TRANSIENT);
            }
        }
    }

    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    bool stepped_ = false;
};

QVariant ColumnValue(sqlite3_stmt* st, int c)
{
    switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(st, c)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(st, c));
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                              sqlite3_column_bytes(st, c)));
        case SQLITE_BLOB:
            return QVariant(
                QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)));
        default:
            return QVariant();
    }
}

// Runs a one-value query; raises the database's text when it fails.
QVariant Scalar(sqlite3* db, const char* sql)
{
    Statement st(db, QString::fromLatin1(sql));
    return st.Step() == SQLITE_ROW ? ColumnValue(st.get(), 0) : QVariant();
}

void ExecScript(sqlite3* db, const QString& script)
{
    char* err = nullptr;
    if (sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw KvError(msg);
    }
}

// True when this user may write the file and make files beside it (the journal and the WAL
// index need to).
bool CanWrite(const QByteArray& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    return ::access(path.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK | X_OK) == 0;
}

// An SQLite URI for the file that reads it as it stands: no lock, journal or WAL index files
// are made beside it (one made by a user who may not write the file would block every later
// connection).
QByteArray UnchangingUri(const QByteArray& path)
{
    return "file:" + path.toPercentEncoding("/") + "?immutable=1";
}

// A copy of a file the user may only read, made with the WAL that a writer which did not finish
// (a crash, a kill at log-out) left beside it, so that what the WAL holds is read too: SQLite does
// not read it beside a file it opens as it stands. Copies stay in a private folder until the
// program ends; one is made again when the file or its WAL has changed. Empty when no WAL lies
// beside the file, or no copy can be made.
QString CopyWithWhatLiesBeside(const QString& file)
{
    const QStringList beside = {file + QStringLiteral("-wal")};
    QByteArray stamp;
    for (const QString& path : QStringList{file} + beside) {
        const QFileInfo f(path);
        if (f.isFile())
            stamp += path.toUtf8() + ' ' + QByteArray::number(f.size()) + ' ' +
                     QByteArray::number(f.lastModified().toMSecsSinceEpoch()) + '\n';
    }
    if (!std::any_of(beside.cbegin(), beside.cend(), [](const QString& p) { return QFileInfo(p).size() > 0; }))
        return QString();
    static QMutex mutex;
    static QTemporaryDir folder;
    static QHash<QByteArray, QString> copies;  // stamp -> copy
    const QMutexLocker lock(&mutex);
    if (const auto known = copies.constFind(stamp); known != copies.cend())
        return *known;
    if (!folder.isValid())
        return QString();
    const QString copy = folder.filePath(QString::number(copies.size()) + QStringLiteral(".dat"));
    if (!QFile::copy(file, copy))
        return QString();
    for (const QString& path : beside)
        if (QFileInfo(path).size() > 0 && !QFile::copy(path, copy + path.mid(file.size())))
            return QString();
    copies.insert(stamp, copy);
    return copy;
}

enum class Keying { Password, DerivedKey };

// How a connection opens its file. AsItStands reads it as a file the user may not write is read.
enum class Access { ReadWrite, ReadOnly, AsItStands };

// Opens (or with create, makes) the file and keys it with the password, or with the raw key
// derived from it when asked and this process has derived or can derive one (*derived tells).
// A file the user may not write is opened for reading only, as it stands.
sqlite3* OpenKeyed(const QString& fileName, const QString& password, bool create, Access access = Access::ReadWrite,
                   Keying keying = Keying::Password, bool* derived = nullptr)
{
    if (fileName.isEmpty())
        throw KvError(QStringLiteral("unable to open database file"));
    // An absolute path keeps names such as ":memory:" or "file:..." plain file names.
    QByteArray path = QFile::encodeName(QFileInfo(fileName).absoluteFilePath());
    bool unchanging = !create && (access == Access::AsItStands || !CanWrite(path)) && QFileInfo::exists(fileName);
    int flags =
        access != Access::ReadWrite ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (unchanging) {
        // Read from a copy that takes in what a writer left beside the file; writes still fail.
        if (const QString copy = CopyWithWhatLiesBeside(QFile::decodeName(path)); !copy.isEmpty()) {
            path = QFile::encodeName(copy);
            unchanging = false;
        }
        flags = SQLITE_OPEN_READONLY;
    }
    const QByteArray name = unchanging ? UnchangingUri(path) : path;
    sqlite3* db = nullptr;
    if (unchanging)
        flags |= SQLITE_OPEN_URI;
    if (sqlite3_open_v2(name.constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("unable to open database file");
        sqlite3_close(db);
        throw KvError(msg);
    }
    if (!password.isEmpty()) {
        const QByteArray key = password.toUtf8();
        const bool raw = keying == Keying::DerivedKey && KeyWithDerivedKey(db, QFile::decodeName(path), key);
        if (!raw)
            sqlite3_key(db, key.constData(), int(key.size()));
        if (derived)
            *derived = raw;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

// True when the file system of the folder has no free block or no free inode left for this user.
bool NoRoomIn(const QByteArray& folder)
{
    struct statvfs fs {};
    return ::statvfs(folder.constData(), &fs) == 0 && (fs.f_bavail == 0 || fs.f_favail == 0);
}

// True when the database's error says that its file system has no room for it: it is full, or
// the WAL index or the WAL that the first read makes beside the file could not be made or sized.
bool LacksSpace(sqlite3* db, const QString& fileName)
{
    switch (const int code = sqlite3_extended_errcode(db)) {
        case SQLITE_IOERR_SHMOPEN:
        case SQLITE_IOERR_SHMSIZE:
        case SQLITE_IOERR_SHMMAP:
            return true;
        case SQLITE_CANTOPEN:  // also for want of rights: only where no file can be made
            return NoRoomIn(QFile::encodeName(QFileInfo(fileName).absolutePath()));
        default:
            return (code & 0xFF) == SQLITE_FULL;
    }
}

// An open that failed for want of space beside the file.
class NoSpaceError : public KvError {
public:
    using KvError::KvError;
};

// Opens the file as OpenKeyed does, lets prepare set the connection up, and checks that the key
// opens it by reading its schema; the number of its schema objects goes to *objects. A raw key
// that does not fit is dropped for the password. Raises NoSpaceError when the file system has no
// room for what the read makes beside the file.
sqlite3* OpenVerified(const ConnectionTarget& t, Access access, qlonglong* objects,
                      const std::function<void(sqlite3*)>& prepare = {})
{
    bool derived = false;
    sqlite3* db = OpenKeyed(t.dataSource, t.password, false, access, Keying::DerivedKey, &derived);
    try {
        try {
            if (prepare)
                prepare(db);
            *objects = Scalar(db, "SELECT count(*) FROM sqlite_master").toLongLong();
        } catch (const KvError&) {
            if (!derived || LacksSpace(db, t.dataSource))
                throw;
            // Tell a raw key that does not fit from a wrong password: try the password itself.
            sqlite3_close(db);
            db = nullptr;
            db = OpenKeyed(t.dataSource, t.password, false, access);
            if (prepare)
                prepare(db);
            *objects = Scalar(db, "SELECT count(*) FROM sqlite_master").toLongLong();
            ForgetDerivedKey(QFileInfo(t.dataSource).absoluteFilePath(), t.password.toUtf8());
        }
    } catch (const KvError& e) {
        const bool noSpace = db && LacksSpace(db, t.dataSource);
        sqlite3_close(db);
        if (noSpace)
            throw NoSpaceError(e.message());
        throw;
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

// The WAL index and WAL beside a file that were not there before an open that failed for want of
// space: that open made them, empty or part-sized, and they go again (the WAL only while empty).
class MadeBeside {
public:
    explicit MadeBeside(const QByteArray& path) : shm_(path + "-shm"), wal_(path + "-wal")
    {
        shmWasThere_ = ::access(shm_.constData(), F_OK) == 0;
        walWasThere_ = ::access(wal_.constData(), F_OK) == 0;
    }
    void Remove() const
    {
        struct stat st {};
        if (!walWasThere_ && ::stat(wal_.constData(), &st) == 0 && st.st_size == 0)
            ::unlink(wal_.constData());
        if (!shmWasThere_)
            ::unlink(shm_.constData());
    }

private:
    QByteArray shm_, wal_;
    bool shmWasThere_ = false, walWasThere_ = false;
};

// True when the file exists and this user may not both read and write it.
bool ExistsUnwritable(const QByteArray& path)
{
    return ::access(path.constData(), F_OK) == 0 && ::access(path.constData(), R_OK | W_OK) != 0;
}

// Gives the WAL file a copy of itself that this user owns, with the database file's permissions:
// the committed transactions in it stay. False when it cannot.
bool TakeOverWal(const QByteArray& databasePath, const QString& wal)
{
    QFile from(wal);
    QTemporaryFile copy(wal + QStringLiteral(".XXXXXX"));
    if (!from.open(QIODevice::ReadOnly) || !copy.open())
        return false;
    while (!from.atEnd()) {
        const QByteArray block = from.read(1 << 20);
        if (block.isEmpty() || copy.write(block) != block.size())
            return false;
    }
    struct stat st {};
    if (!copy.flush() || ::fsync(copy.handle()) != 0 || ::stat(databasePath.constData(), &st) != 0 ||
        ::fchmod(copy.handle(), st.st_mode & 0777) != 0)
        return false;
    if (::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(wal).constData()) != 0)
        return false;
    copy.setAutoRemove(false);
    return true;
}

// The WAL and its index beside a file this user may write, left by another user (or with
// permissions that let nobody write them), block every connection. When no connection holds the
// database, the index is removed (the next connection rebuilds it) and the WAL is replaced by a
// copy this user may write. Whether one holds it is told by SQLite's own lock: a connection in
// exclusive locking mode keeps the WAL index in its own memory and takes the database for itself
// only when no other connection has it open. True when it recovered the WAL.
bool RecoverBlockingSidecars(const ConnectionTarget& t, const QByteArray& path)
{
    const QByteArray shm = path + "-shm", wal = path + "-wal";
    if (!ExistsUnwritable(shm) && !ExistsUnwritable(wal))
        return false;
    qlonglong objects = 0;
    sqlite3* probe = nullptr;
    try {
        probe = OpenVerified(t, Access::ReadWrite, &objects, [](sqlite3* db) {
            // The probe never deletes the WAL when it closes (one it may write it checkpoints).
            int persist = 1;
            sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
            Scalar(db, "PRAGMA locking_mode=EXCLUSIVE");
        });
        // In WAL mode the read above took the database for the probe alone; otherwise a
        // transaction of its own does.
        if (Scalar(probe, "PRAGMA journal_mode").toString().compare("wal", Qt::CaseInsensitive) != 0)
            ExecScript(probe, QStringLiteral("BEGIN EXCLUSIVE; COMMIT;"));
    } catch (const KvError&) {
        sqlite3_close(probe);
        return false;  // held by another connection, or not to be opened at all: the open tells
    }
    bool recovered = false;
    if (ExistsUnwritable(shm))
        ::unlink(shm.constData());
    if (ExistsUnwritable(wal)) {
        struct stat st {};
        if (::stat(wal.constData(), &st) == 0 && st.st_size == 0)
            ::unlink(wal.constData());
        else
            recovered = TakeOverWal(path, QFile::decodeName(wal));
    }
    sqlite3_close(probe);
    return recovered;
}

}  // namespace

bool IsWholeNumberVar(const QVariant& v)
{
    switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return true;
        default:
            return false;
    }
}

ConnectionTarget ParseConnectionString(const QString& cs)
{
    ConnectionTarget t;
    // The layout the database classes build: the file and the password may hold anything, so
    // the split takes the separator after which the file part names an existing file.
    const QString head = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=");
    const QString sep = QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password=");
    if (cs.startsWith(head, Qt::CaseInsensitive)) {
        int first = -1;
        for (int at = int(cs.indexOf(sep, head.size(), Qt::CaseInsensitive)); at >= 0;
             at = int(cs.indexOf(sep, at + 1, Qt::CaseInsensitive))) {
            if (first < 0)
                first = at;
            if (QFileInfo::exists(cs.mid(head.size(), at - head.size()))) {
                first = at;
                break;
            }
        }
        if (first >= 0) {
            t.dataSource = cs.mid(head.size(), first - head.size());
            t.password = cs.mid(first + sep.size());
            return t;
        }
    }
    int pos = 0;
    while (pos < cs.size()) {
        const int eq = int(cs.indexOf('=', pos));
        if (eq < 0)
            break;
        const QString key = cs.mid(pos, eq - pos).trimmed();
        int end = eq + 1;
        while (end < cs.size() && !(cs[end] == ';' && KeyStartsAt(cs, end + 1))) ++end;
        const QString value = cs.mid(eq + 1, end - eq - 1);
        if (key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            t.dataSource = value;
        else if (key.compare(QLatin1String("Jet OLEDB:Database Password"), Qt::CaseInsensitive) == 0)
            t.password = value;
        pos = end + 1;
    }
    return t;
}

Connection::~Connection()
{
    Close();
}

void Connection::Open()
{
    if (db_)
        throw KvError(QString::fromLatin1(kOpenText));
    const ConnectionTarget t = ParseConnectionString(connectionString_);
    const QByteArray path = QFile::encodeName(QFileInfo(t.dataSource).absoluteFilePath());
    const bool walTakenOver =
        !readOnly_ && !t.dataSource.isEmpty() && CanWrite(path) && RecoverBlockingSidecars(t, path);
    qlonglong objects = 0;
    sqlite3* db = nullptr;
    bool noSpace = false;
    const MadeBeside madeBeside(path);
    try {
        db = OpenVerified(t, readOnly_ ? Access::ReadOnly : Access::ReadWrite, &objects);
    } catch (const NoSpaceError&) {
        // A full file system is still read, as a file the user may not write is; what this
        // open made beside the file goes, so that nothing half made is left for later opens.
        madeBeside.Remove();
        db = OpenVerified(t, Access::AsItStands, &objects);
        noSpace = !readOnly_;
    }
    try {
        // An empty file (SQLite takes it for a new database) holds no database: refused here, as
        // a file that is no database is, and left as it is.
        if (objects == 0)
            throw KvError(QStringLiteral("file is not a database"));
        // Readers must not wait for writers: keep the file in WAL mode (a file only read is
        // left as it is).
        if (!readOnly_ && !sqlite3_db_readonly(db, "main") &&
            Scalar(db, "PRAGMA journal_mode").toString().compare("wal", Qt::CaseInsensitive) != 0) {
            try {
                Scalar(db, "PRAGMA journal_mode=WAL");
            } catch (const KvError&) {
                // a read-only file keeps its journal mode
            }
        }
        // What a taken-over WAL holds goes into the file itself at once.
        if (walTakenOver) {
            try {
                Scalar(db, "PRAGMA wal_checkpoint(TRUNCATE)");
            } catch (const KvError&) {
                // another connection reads meanwhile: the WAL stays until a later checkpoint
            }
        }
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    db_ = db;
    noSpace_ = noSpace;
}

void Connection::Close()
{
    if (!db_)
        return;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

sqlite3* Connection::Handle() const
{
    if (!db_)
        throw KvError(QString::fromLatin1(kBadConnectionText));
    return db_;
}

void Connection::Execute(const QString& sql, const QVariantList& params)
{
    if (!db_)
        throw KvError(QString::fromLatin1(kClosedText));
    try {
        Statement st(db_, sql);
        st.Bind(params);
        while (st.Step() == SQLITE_ROW) {
        }
    } catch (const KvError&) {
        // Read as it stands for want of space: a write fails for that reason.
        if (noSpace_ && (sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_READONLY)
            throw KvError(QString::fromUtf8(sqlite3_errstr(SQLITE_FULL)));
        throw;
    }
}

void Connection::CreateDatabase(const QString& fileName, const QString& password, const QString& script)
{
    if (QFileInfo::exists(fileName))
        throw KvError(QStringLiteral("The file already exists: ") + fileName);
    sqlite3* db = OpenKeyed(fileName, password, true);
    try {
        Scalar(db, "PRAGMA journal_mode=WAL");
        ExecScript(db, QStringLiteral("BEGIN;\n") + script + QStringLiteral("\n;\nCOMMIT;"));
    } catch (...) {
        sqlite3_close(db);
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(fileName + QLatin1String(suffix));
        throw;
    }
    sqlite3_close(db);
}

void Recordset::Open(const QString& source, Connection& connection, int cursorType, int options,
                     const QVariantList& params)
{
    Q_UNUSED(options);  // the source is always a command text
    if (open_)
        throw KvError(QString::fromLatin1(kOpenText));
    Statement st(connection.Handle(), source);
    st.Bind(params);
    QStringList names;
    QHash<QString, int> index;
    const int columns = sqlite3_column_count(st.get());
    for (int c = 0; c < columns; ++c) {
        names.append(QString::fromUtf8(sqlite3_column_name(st.get(), c)));
        if (!index.contains(names.back().toUpper()))  // the first of equal names wins
            index.insert(names.back().toUpper(), c);
    }
    std::vector<QVector<QVariant>> rows;
    while (st.Step() == SQLITE_ROW) {
        QVector<QVariant> row(columns);
        for (int c = 0; c < columns; ++c) row[c] = ColumnValue(st.get(), c);
        rows.push_back(std::move(row));
    }
    names_ = std::move(names);
    index_ = std::move(index);
    rows_ = std::move(rows);
    cursorType_ = cursorType;
    pos_ = 0;
    open_ = true;
}

void Recordset::Close()
{
    RequireOpen();
    open_ = false;
    rows_.clear();
    names_.clear();
    index_.clear();
    pos_ = 0;
}

void Recordset::RequireOpen() const
{
    if (!open_)
        throw KvError(QString::fromLatin1(kClosedText));
}

bool Recordset::Eof() const
{
    RequireOpen();
    return pos_ >= int(rows_.size());
}

bool Recordset::Bof() const
{
    RequireOpen();
    return rows_.empty();
}

Field Recordset::Fields(const QString& name) const
{
    RequireOpen();
    const auto it = index_.constFind(name.toUpper());
    if (it == index_.cend())
        throw KvError(QString::fromLatin1(kNoFieldText));
    if (Eof())
        throw KvError(QString::fromLatin1(kNoRowText));
    return Field(names_[it.value()], rows_[size_t(pos_)][it.value()]);
}

void Recordset::MoveNext()
{
    if (Eof())
        throw KvError(QString::fromLatin1(kNoRowText));
    ++pos_;
}

int Recordset::RecordCount() const
{
    RequireOpen();
    return cursorType_ == adOpenStatic ? int(rows_.size()) : -1;
}

}  // namespace platform
