#pragma once
// Base of every access to the configuration database: one connection to one database file
// and one recordset that the object's queries share.
//
// Statement texts keep "?" where a value goes; the values follow as a list and are bound,
// never pasted into the text.
#include "core/OleDateTime.h"
#include "platform/database/Ado.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>

// How a database file is opened: a file that is only read is never changed.
enum class TDbAccess { ReadWrite, ReadOnly };

// Asks for an object on the connection of another (TDbHelper's sharing constructor).
enum class TDbShare { Connection };

class TDbHelper {
public:
    // The default database beside the running program, opened with DbPassword.
    TDbHelper();
    // Raises "Cannot find the file " CR LF <fileName> when there is no such file; any other
    // failure to open shows at the first statement or query.
    TDbHelper(const QString& fileName, const QString& password, TDbAccess access = TDbAccess::ReadWrite);
    // Works on the connection of `other` (its file, its access): the statements of both run in
    // the same transactions. The connection lives while either object does.
    TDbHelper(TDbHelper& other, TDbShare);
    virtual ~TDbHelper();
    TDbHelper(const TDbHelper&) = delete;
    TDbHelper& operator=(const TDbHelper&) = delete;

    // The configuration of the programs in the running program's folder (ConfigurationFile;
    // tests may point it elsewhere).
    static QString DefaultDatabaseFile();
    static void SetDefaultDatabaseFileForTesting(const QString& fileName);  // empty restores

    void SetConnectionString(const QString& s) { ConnectionString = s; }
    QString GetConnectionString() const { return ConnectionString; }

    // Opens the connection when it is closed.
    void EnsureOpen();
    void ExecSQL(const QString& sql, const QVariantList& params = {});
    void ExecInsert(const QString& sql, const QVariantList& params = {}) { ExecSQL(sql, params); }
    void ExecDelete(const QString& sql, const QVariantList& params = {}) { ExecSQL(sql, params); }
    void ExecUpdate(const QString& sql, const QVariantList& params = {}) { ExecSQL(sql, params); }
    // Runs the query on the shared recordset (closing it first when a caller left it open)
    // and hands out a second reference to it, positioned on the first row.
    std::shared_ptr<platform::Recordset> OpenQuery(const QString& sql, const QVariantList& params = {});
    // Closes the connection (for every object sharing it); the next statement or query opens it
    // again.
    void CloseConnection();

protected:
    // A recordset of the caller's own on this object's connection, for a query that runs
    // while the shared recordset is being walked.
    std::unique_ptr<platform::Recordset> OpenOwnQuery(const QString& sql, const QVariantList& params = {},
                                                      int cursorType = platform::adOpenForwardOnly);
    // The "rlsid" column of every row of the query, in order: the ids of the random lists that
    // something uses. Read with a recordset of this object's own.
    template <class Ids>
    Ids LoadListIds(const QString& sql, const QVariantList& params = {});

    // Raises `message` when the table's 16-bit AUTOINCREMENT ids are used up (ids are never
    // reused, so no further row can be added).
    void RequireFreeId(const QString& table, const QString& message);

    void InitConnection();
    void CloseAdoObjects();

    std::shared_ptr<platform::Recordset> Recordset;
    QString ConnectionString;
    std::shared_ptr<platform::Connection> Connection;
    TDbAccess Access = TDbAccess::ReadWrite;

private:
    friend class TDbTransaction;
    // The transaction scopes open on the connection, counted for every object sharing it.
    std::shared_ptr<int> transactionDepth_ = std::make_shared<int>(0);
};

// Raises the old-version error.
[[noreturn]] void RaiseOldVersionError();

// Runs the statements of its scope as one unit: Commit makes them permanent; leaving the
// scope without Commit (an exception) undoes them. Scopes may nest.
class TDbTransaction {
public:
    explicit TDbTransaction(TDbHelper& db);
    ~TDbTransaction();
    TDbTransaction(const TDbTransaction&) = delete;
    TDbTransaction& operator=(const TDbTransaction&) = delete;
    void Commit();

private:
    TDbHelper& db_;
    int level_;
    bool done_ = false;
};

// Conversions of column values to what the records hold; each raises on Null or on a value
// that does not convert, as reading a column without a default does.
int64_t VarAsInteger(const QVariant& v);
bool VarAsBoolean(const QVariant& v);  // -1 (or any non-zero number) is true
QString VarAsString(const QVariant& v);
TDateTime VarAsDateTime(const QVariant& v);  // an automation date, or a local date-time text

// The same conversions of a named column of the recordset's current row.
int64_t FieldAsInteger(platform::Recordset& rs, const char* name);
bool FieldAsBoolean(platform::Recordset& rs, const char* name);
QString FieldAsString(platform::Recordset& rs, const char* name);
TDateTime FieldAsDateTime(platform::Recordset& rs, const char* name);

template <class Ids>
Ids TDbHelper::LoadListIds(const QString& sql, const QVariantList& params)
{
    auto rs = OpenOwnQuery(sql, params, platform::adOpenStatic);
    Ids ids;
    const int count = rs->RecordCount();
    if (count > 0) {
        ids.resize(count);
        for (int i = 0; i < count; ++i) {
            ids[i] = typename Ids::value_type(FieldAsInteger(*rs, "rlsid"));
            rs->MoveNext();
        }
    }
    rs->Close();
    return ids;
}
