#pragma once
// Connection and recordset of the configuration database, on an SQLCipher file.
//
// The connection string names the file and the password the way the database classes build
// it ("Provider=...;Data Source=<file>;Persist Security Info=False;Jet OLEDB:Database
// Password=<password>"); the file name and the password may contain ";". Statement values
// travel as bound parameters ("?" in the text). A recordset reads
// all rows of its query when it opens; its field names are matched without regard to case.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <vector>

struct sqlite3;

namespace platform {

enum ObjectState { adStateClosed = 0, adStateOpen = 1 };
enum CursorType { adOpenForwardOnly = 0, adOpenStatic = 3 };
constexpr int adCmdText = 1;

// How long a statement waits for another connection's write lock before it fails.
constexpr int kBusyTimeoutMs = 5000;

// The parts of a connection string that the connection uses.
struct ConnectionTarget {
    QString dataSource;
    QString password;
};
ConnectionTarget ParseConnectionString(const QString& connectionString);

// True when the value holds an integer of any width, signed or not (a statement binds it as
// a 64-bit integer).
bool IsWholeNumberVar(const QVariant& v);

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void SetConnectionString(const QString& s) { connectionString_ = s; }
    // Opens the file for reading only (before Open): nothing in it, nor its journal mode, is
    // changed, and statements that write fail.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    const QString& ConnectionString() const { return connectionString_; }

    // adStateClosed or adStateOpen.
    int State() const { return db_ ? adStateOpen : adStateClosed; }
    // Opens the existing file named in the connection string (never creates one) and checks
    // that the password opens it; raises KvError with the database's text otherwise. A file
    // the user may not write (or whose folder they may not write) is read as it stands, and
    // statements that write fail. So is a file on a file system without the space that the
    // first read needs beside the file; its writes fail with "database or disk is full", and
    // the next open after space is back writes again.
    void Open();
    void Close();
    // Runs one statement; "?" placeholders take the values in order.
    void Execute(const QString& sql, const QVariantList& params = {});

    // Writes a new database file keyed with the password and runs the script in it.
    static void CreateDatabase(const QString& fileName, const QString& password, const QString& script);

private:
    friend class Recordset;
    sqlite3* Handle() const;

    QString connectionString_;
    bool readOnly_ = false;
    bool noSpace_ = false;  // opened as it stands for want of space
    sqlite3* db_ = nullptr;
};

// One column of the current row.
class Field {
public:
    Field(QString name, QVariant value) : name_(std::move(name)), value_(std::move(value)) {}
    const QString& Name() const { return name_; }
    const QVariant& Value() const { return value_; }

private:
    QString name_;
    QVariant value_;
};

class Recordset {
public:
    Recordset() = default;

    // Runs the query on the connection and positions on the first row. With the static
    // cursor RecordCount gives the number of rows; forward-only recordsets answer -1.
    void Open(const QString& source, Connection& connection, int cursorType = adOpenForwardOnly,
              int options = adCmdText, const QVariantList& params = {});
    int State() const { return open_ ? adStateOpen : adStateClosed; }
    void Close();

    // True past the last row (and for an empty result).
    bool Eof() const;
    // True before the first row (only for an empty result: there is no moving back).
    bool Bof() const;
    // The column of the current row; raises when the name is unknown or there is no row.
    Field Fields(const QString& name) const;
    void MoveNext();
    int RecordCount() const;
    // Column names as the query spells them.
    const QStringList& FieldNames() const { return names_; }

private:
    void RequireOpen() const;

    bool open_ = false;
    int cursorType_ = adOpenForwardOnly;
    QStringList names_;
    QHash<QString, int> index_;  // upper-case name -> column
    std::vector<QVector<QVariant>> rows_;
    int pos_ = 0;
};

}  // namespace platform
