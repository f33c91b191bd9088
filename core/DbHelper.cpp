/*
 * Wraps one database connection and one reusable recordset from the platform ADO-style classes,
 * plus conversions from column values to integers, booleans, strings and dates. A TDbHelper builds
 * a connection string from the file and password and opens the connection lazily through
 * EnsureOpen. It serves statements through ExecSQL, through the shared recordset of OpenQuery, or
 * through separate recordsets from OpenOwnQuery. The sharing constructor gives a second helper the
 * same connection and the same transaction depth counter, so TDbTransaction scopes nest across
 * helpers: the outermost one begins and commits, and inner ones use numbered savepoints. Failed
 * conversions throw KvError.
 */
#include "core/DbHelper.h"

#include "core/tovraLib.h"
#include "core/tovraconst.h"
#include "platform/KvError.h"
#include "platform/system/InstallLayout.h"

#include <QFileInfo>
#include <cmath>
#include <limits>

namespace {

const char kCannotOpenText[] = "Cannot open the configuration file, please reinstall Tovra to fix the error.";

QString& DefaultFileOverride()
{
    // Empty means no override. Only SetDefaultDatabaseFileForTesting sets it.
    static QString file;
    return file;
}

// Delphi-style type names for the conversion error texts.
QString VarTypeName(const QVariant& v)
{
    // Any type not listed here is reported as Int64.
    switch (v.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return QStringLiteral("Null");
        case QMetaType::QString:
            return QStringLiteral("String");
        case QMetaType::Double:
        case QMetaType::Float:
            return QStringLiteral("Double");
        case QMetaType::Bool:
            return QStringLiteral("Boolean");
        case QMetaType::QByteArray:
            return QStringLiteral("Array Byte");
        default:
            return QStringLiteral("Int64");
    }
}

[[noreturn]] void RaiseConvertError(const QVariant& v, const char* target)
{
    // For example, a Null value read as a string gives "Could not convert variant of type (Null)
    // into type (String)".
    throw KvError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                      .arg(VarTypeName(v), QString::fromLatin1(target)));
}

bool IsNullVar(const QVariant& v)
{
    // Both a default-constructed QVariant and one holding std::nullptr_t count as Null.
    return !v.isValid() || v.metaType().id() == QMetaType::Nullptr;
}

bool IsRealVar(const QVariant& v)
{
    return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float;
}

// Rounds half to even, as the automation conversions do; false when out of range.
bool RoundToInt64(double d, int64_t& out)
{
    // The bound ±9.2e18 lies just inside the int64 range of about ±9.22e18, so the cast below
    // cannot overflow; NaN and infinities are refused. With the default rounding mode, 2.5 gives 2
    // and 3.5 gives 4.
    if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
        return false;
    out = int64_t(std::nearbyint(d));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------

TDbHelper::TDbHelper() : TDbHelper(DefaultDatabaseFile(), tovraconst::DbPassword) {}

TDbHelper::TDbHelper(const QString& fileName, const QString& password, TDbAccess access) : Access(access)
{
    const QFileInfo fi(fileName);
    // An empty name, a missing path or a folder throws here. This is the only failure the
    // constructor reports.
    if (fileName.isEmpty() || !fi.exists() || fi.isDir())
        throw KvError(QStringLiteral("Cannot find the file \r\n") + fileName);
    SetConnectionString(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + fileName +
                        QStringLiteral(";Persist Security Info=False;") +
                        QStringLiteral("Jet OLEDB:Database Password=") + password);
    // InitConnection swallows its own errors, so the object is built even when the file cannot be
    // opened.
    InitConnection();
}

// Copies the connection and the depth counter's pointer, so both helpers count the same nesting.
// It gets a fresh recordset, so an OpenQuery on one helper does not close the other's results.
TDbHelper::TDbHelper(TDbHelper& other, TDbShare)
    : Recordset(std::make_shared<platform::Recordset>()),
      ConnectionString(other.ConnectionString),
      Connection(other.Connection),
      Access(other.Access),
      transactionDepth_(other.transactionDepth_)
{
}

TDbHelper::~TDbHelper()
{
    CloseAdoObjects();
}

QString TDbHelper::DefaultDatabaseFile()
{
    // The test override wins over the installed configuration file.
    if (!DefaultFileOverride().isEmpty())
        return DefaultFileOverride();
    return ConfigurationFile(platform::ProgramFolder());
}

void TDbHelper::SetDefaultDatabaseFileForTesting(const QString& fileName)
{
    DefaultFileOverride() = fileName;
}

void TDbHelper::InitConnection()
{
    // Nothing here fails the construction: a file that cannot be opened shows at the first
    // statement, and no file is refused for its data version.
    try {
        Connection = std::make_unique<platform::Connection>();
        Connection->SetConnectionString(GetConnectionString());
        Connection->SetReadOnly(Access == TDbAccess::ReadOnly);
        Recordset = std::make_shared<platform::Recordset>();
        // If opening fails here, the catch below leaves the connection created but closed. The
        // next statement then retries the open through EnsureOpen.
        EnsureOpen();
        Recordset->Open(QStringLiteral("select * FROM DataVersion"), *Connection);
        if (Recordset->Eof() && Recordset->Bof())
            RaiseOldVersionError();
        if (VarAsInteger(Recordset->Fields(QStringLiteral("version")).Value()) != tovraconst::RequiredDataVersion)
            RaiseOldVersionError();
        Recordset->Close();
    } catch (...) {
    }
}

void TDbHelper::EnsureOpen()
{
    // Connection is null once CloseAdoObjects has run; statements then fail with this text.
    if (!Connection)
        throw KvError(QStringLiteral("Invalid variant operation"));
    // Any state other than closed returns at once, so calling this before every statement costs
    // little.
    if (Connection->State() != platform::adStateClosed)
        return;
    try {
        Connection->Open();
    } catch (...) {
        // The underlying error is replaced by the fixed reinstall text.
        throw KvError(QString::fromLatin1(kCannotOpenText));
    }
}

void TDbHelper::ExecSQL(const QString& sql, const QVariantList& params)
{
    EnsureOpen();
    Connection->Execute(sql, params);
}

std::shared_ptr<platform::Recordset> TDbHelper::OpenQuery(const QString& sql, const QVariantList& params)
{
    EnsureOpen();
    if (!Recordset)
        throw KvError(QStringLiteral("Invalid variant operation"));
    // Reusing the one recordset invalidates results that an earlier caller may still hold.
    if (Recordset->State() > platform::adStateClosed)
        Recordset->Close();
    // With a forward-only cursor, rows can be read once and in order, which is how every loader
    // walks them.
    Recordset->Open(sql, *Connection, platform::adOpenForwardOnly, platform::adCmdText, params);
    return Recordset;
}

std::unique_ptr<platform::Recordset> TDbHelper::OpenOwnQuery(const QString& sql, const QVariantList& params,
                                                             int cursorType)
{
    // The caller owns this recordset, and it is independent of the shared one. The cursor type is
    // left to the caller.
    auto rs = std::make_unique<platform::Recordset>();
    EnsureOpen();
    rs->Open(sql, *Connection, cursorType, platform::adCmdText, params);
    return rs;
}

void TDbHelper::RequireFreeId(const QString& table, const QString& message)
{
    // sqlite_sequence keeps the last AUTOINCREMENT value of each table; the name is compared
    // regardless of case. A table with no row there has never had an insert, so it is not
    // exhausted.
    auto rs = OpenOwnQuery(QStringLiteral("select seq from sqlite_sequence where name = ? collate nocase"), {table});
    // 65535 is the largest value a uint16_t id can hold, so once it is reached the next id would
    // not fit.
    const bool exhausted = !rs->Eof() && VarAsInteger(rs->Fields(QStringLiteral("seq")).Value()) >= 65535;
    rs->Close();
    if (exhausted)
        throw KvError(message);
}

void TDbHelper::CloseConnection()
{
    if (Connection && Connection->State() > platform::adStateClosed)
        Connection->Close();
}

void TDbHelper::CloseAdoObjects()
{
    try {
        if (Recordset && Recordset->State() > platform::adStateClosed)
            Recordset->Close();
        // A connection that another object shares stays open for it.
        if (Connection && Connection.use_count() == 1 && Connection->State() > platform::adStateClosed)
            Connection->Close();
    } catch (...) {
    }
    // Resetting drops only this helper's references; a connection held by another helper stays
    // alive for it.
    Recordset.reset();
    Connection.reset();
}

void RaiseOldVersionError()
{
    throw KvError(QStringLiteral("You are trying to use an old version data file.\r\n") +
                  QStringLiteral("Please use [Movendel.exe] to transfer the data."));
}

// ---------------------------------------------------------------------------------------

TDbTransaction::TDbTransaction(TDbHelper& db) : db_(db), level_(*db.transactionDepth_)
{
    // The outermost scope takes the write lock at once (waiting for other writers up to the
    // busy timeout); inner scopes are savepoints.
    if (level_ == 0)
        db_.ExecSQL(QStringLiteral("BEGIN IMMEDIATE"));
    else
        db_.ExecSQL(QStringLiteral("SAVEPOINT kv%1").arg(level_));
    // The depth is raised only after the statement succeeds, so a failing BEGIN or SAVEPOINT
    // leaves it unchanged. For example, the outer scope at level 0 runs BEGIN IMMEDIATE and the
    // depth becomes 1; a nested scope at level 1 runs SAVEPOINT kv1 and the depth becomes 2.
    ++*db_.transactionDepth_;
}

TDbTransaction::~TDbTransaction()
{
    // done_ is set only by a successful Commit, which has already lowered the depth.
    if (done_)
        return;
    // Lowered before the statements run, so the depth is restored even when the rollback throws.
    --*db_.transactionDepth_;
    try {
        if (level_ == 0) {
            // The outermost rollback also undoes inner scopes that were committed, because their
            // savepoints were only released.
            db_.ExecSQL(QStringLiteral("ROLLBACK"));
        } else {
            // ROLLBACK TO undoes the changes but keeps the savepoint open. RELEASE then removes
            // it, so the outer transaction goes on without it.
            db_.ExecSQL(QStringLiteral("ROLLBACK TO kv%1").arg(level_));
            db_.ExecSQL(QStringLiteral("RELEASE kv%1").arg(level_));
        }
    } catch (...) {
        // the connection is gone: the database dropped the changes itself
    }
}

void TDbTransaction::Commit()
{
    if (done_)
        return;
    // An inner commit only releases its savepoint. Its changes become permanent when the outermost
    // scope commits.
    if (level_ == 0)
        db_.ExecSQL(QStringLiteral("COMMIT"));
    else
        db_.ExecSQL(QStringLiteral("RELEASE kv%1").arg(level_));
    // Set only after the statement succeeds. A failed COMMIT leaves done_ false, so the destructor
    // still rolls back and lowers the depth.
    done_ = true;
    --*db_.transactionDepth_;
}

// ---------------------------------------------------------------------------------------

int64_t VarAsInteger(const QVariant& v)
{
    if (platform::IsWholeNumberVar(v))
        return v.toLongLong();
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    int64_t r = 0;
    if (IsRealVar(v) && RoundToInt64(v.toDouble(), r))
        return r;
    // The text is trimmed, tried as an integer, then as a real rounded half to even. For example,
    // " 42 " gives 42, "2.5" gives 2, and "abc" throws.
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        bool ok = false;
        const qlonglong n = s.toLongLong(&ok);
        if (ok)
            return n;
        const double d = s.toDouble(&ok);
        if (ok && RoundToInt64(d, r))
            return r;
    }
    // Null, byte arrays, other types and out-of-range reals end here and throw KvError.
    RaiseConvertError(v, "Integer");
}

bool VarAsBoolean(const QVariant& v)
{
    if (platform::IsWholeNumberVar(v))
        return v.toLongLong() != 0;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    if (IsRealVar(v))
        return v.toDouble() != 0;
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // "true" and "false" match in any case; otherwise the text must be a number. For example,
        // "0.0" gives false, "2" gives true, and "yes" throws.
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (ok)
            return d != 0;
    }
    RaiseConvertError(v, "Boolean");
}

QString VarAsString(const QVariant& v)
{
    // Null is refused rather than turned into empty text. Callers that need a fallback wrap the
    // call in ReadOr.
    if (IsNullVar(v) || v.metaType().id() == QMetaType::QByteArray)
        RaiseConvertError(v, "String");
    if (IsRealVar(v))
        return QString::number(v.toDouble(), 'g', 15);
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

TDateTime VarAsDateTime(const QVariant& v)
{
    // A number is taken as the date value itself.
    if (IsRealVar(v) || platform::IsWholeNumberVar(v))
        return v.toDouble();
    if (v.metaType().id() == QMetaType::QString) {
        TDateTime d = 0;
        // Text that LocalTextToDateTime cannot parse falls through to the conversion error.
        if (LocalTextToDateTime(v.toString(), d))
            return d;
    }
    RaiseConvertError(v, "Date");
}

int64_t FieldAsInteger(platform::Recordset& rs, const char* name)
{
    // Fails through Fields on a missing column, or through the conversion on an unconvertible
    // value.
    return VarAsInteger(rs.Fields(QString::fromLatin1(name)).Value());
}

bool FieldAsBoolean(platform::Recordset& rs, const char* name)
{
    return VarAsBoolean(rs.Fields(QString::fromLatin1(name)).Value());
}

QString FieldAsString(platform::Recordset& rs, const char* name)
{
    return VarAsString(rs.Fields(QString::fromLatin1(name)).Value());
}

TDateTime FieldAsDateTime(platform::Recordset& rs, const char* name)
{
    return VarAsDateTime(rs.Fields(QString::fromLatin1(name)).Value());
}
