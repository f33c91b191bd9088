/*
 * Loads and stores the settings records through TDbHelper's query helpers. Each loader walks a
 * forward-only recordset row by row, converts each column with the FieldAs and VarAs readers, and
 * closes the recordset before returning. Writers that run several statements open a TDbTransaction
 * first and commit last, so if any statement throws, the scope's destructor rolls back everything
 * done so far. Ordered collections are rewritten by deleting their rows and inserting them again,
 * with orderId set to each entry's position.
 */
#include "core/DbController.h"

#include "core/tovraLib.h"

namespace {

// Reads one column of the current row, falling back when the column is missing or its value
// cannot be read.
template <typename T, typename Read>
T ReadOr(platform::Recordset& rs, const char* name, Read read, T fallback)
{
    // Any exception counts as unreadable, whether it comes from Fields on a missing column or from
    // the conversion. For example, VarAsString on a Null LastWallpaper throws, so the fallback, an
    // empty QString, is returned.
    try {
        return read(rs.Fields(QString::fromLatin1(name)).Value());
    } catch (...) {
        return fallback;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Random lists

QVector<TRLItem> TDbController::LoadRandomLists()
{
    QVector<TRLItem> lists;
    // OpenQuery hands out the helper's one shared recordset, and the next OpenQuery closes and
    // reuses it. That is why the per-list item query inside this loop must not use OpenQuery.
    auto rs = OpenQuery(QStringLiteral("Select * From RlsRecord order by rlsId"));
    while (!rs->Eof()) {
        TRLItem item;
        // The id is kept in 16 bits. AddRandomList refuses new lists once the table's sequence has
        // reached 65535, so the ids it stores fit.
        item.rlsId = uint16_t(FieldAsInteger(*rs, "Rlsid"));
        item.Name = FieldAsString(*rs, "Name");
        item.Description = FieldAsString(*rs, "Description");
        // Runs one extra query per list while rs still sits on this list's row.
        item.Items = LoadRandomListItems(item.rlsId);
        item.FormType = int32_t(FieldAsInteger(*rs, "FormType"));
        lists.append(std::move(item));
        rs->MoveNext();
    }
    rs->Close();
    return lists;
}

THashedStringList TDbController::LoadRandomListItems(uint16_t rlsId)
{
    // The shared recordset may be walking the lists: use one of our own.
    auto rs = OpenOwnQuery(QStringLiteral("Select * from RandomList Where rlsid = ? Order by OrderId"), {rlsId});
    THashedStringList items;
    while (!rs->Eof()) {
        items.Add(FieldAsString(*rs, "ItemName"));
        rs->MoveNext();
    }
    rs->Close();
    return items;
}

void TDbController::AddRandomListItems(uint16_t rlsId, const QStringList& entries)
{
    // When called from AddRandomList or UpdateRandomList, this scope is a savepoint of their
    // transaction. Its Commit then only releases the savepoint, and the entries are kept only if
    // the outer transaction commits.
    TDbTransaction t(*this);
    // orderId is the entry's index from 0, so LoadRandomListItems returns the entries in the order
    // given here.
    for (int i = 0; i < entries.size(); ++i)
        ExecInsert(QStringLiteral("Insert into Randomlist(ItemName, ItemType, rlsId, orderId) Values(?,?,?,?)"),
                   {entries[i], GetFileKind(entries[i]), rlsId, i});
    t.Commit();
}

int32_t TDbController::AddRandomList(const TRLItem& item)
{
    TDbTransaction t(*this);
    // Checked inside the transaction, so the sequence cannot move between this check and the
    // insert below.
    RequireFreeId(QStringLiteral("rlsRecord"),
                  QStringLiteral("No more random lists can be added: every list number has been used."));
    // No rlsId is given: the database assigns it, and item.rlsId plays no part.
    ExecInsert(QStringLiteral("insert into rlsRecord(Name,Description,FormType) values(?,?,?)"),
               {item.Name, item.Description, item.FormType});
    // The transaction holds the write lock, so the highest id is ours.
    auto rs = OpenQuery(QStringLiteral("Select * from rlsRecord order by rlsId desc limit 1"));
    const int32_t id = int32_t(FieldAsInteger(*rs, "rlsId"));
    rs->Close();
    // If inserting the entries throws, the outer scope's destructor also rolls back the list row
    // inserted above.
    AddRandomListItems(uint16_t(id), item.Items.Strings());
    t.Commit();
    return id;
}

void TDbController::UpdateRandomList(const TRLItem& item)
{
    TDbTransaction t(*this);
    // All old entries are deleted and the current ones inserted again. Removed, added and
    // reordered entries are all handled by this one rewrite.
    ExecDelete(QStringLiteral("Delete From RandomList Where rlsId = ?"), {item.rlsId});
    ExecUpdate(QStringLiteral("Update RlsRecord set Name = ?, Description = ? where rlsId = ?"),
               {item.Name, item.Description, item.rlsId});
    AddRandomListItems(item.rlsId, item.Items.Strings());
    t.Commit();
}

void TDbController::DeleteRandomList(uint16_t rlsId)
{
    // The entries stay in RandomList: ids are never reused, so they are never read again.
    TDbTransaction t(*this);
    // The references from WallpaperRL and ScheduleRL go in the same transaction as the list row,
    // so a failure leaves all three tables as they were.
    ExecDelete(QStringLiteral("Delete From WallpaperRL Where rlsId=?"), {rlsId});
    ExecDelete(QStringLiteral("Delete From ScheduleRL Where rlsId= ?"), {rlsId});
    ExecDelete(QStringLiteral("Delete From RlsRecord Where RlsId = ?"), {rlsId});
    t.Commit();
}

// ---------------------------------------------------------------------------------------
// Wallpaper

TWallpaperRLs TDbController::LoadWallpaperRLs()
{
    return LoadListIds<TWallpaperRLs>(QStringLiteral("Select * from WallpaperRL order by orderid"));
}

TWallpaper TDbController::LoadWallpaper()
{
    TWallpaper w;
    auto rs = OpenQuery(QStringLiteral("Select * from Wallpaper"));
    // Eof and Bof are both true only for an empty result. In that case the defaults of TWallpaper
    // are returned, such as PrevChange 0 and an empty BorderColor. Only the first row is read.
    if (!(rs->Eof() && rs->Bof())) {
        w.wid = int32_t(FieldAsInteger(*rs, "wid"));
        w.Placement = int32_t(FieldAsInteger(*rs, "Placement"));
        w.IntervalType = int32_t(FieldAsInteger(*rs, "IntervalType"));
        w.IntervalHour = int32_t(FieldAsInteger(*rs, "IntervalHour"));
        w.IntervalMinute = int32_t(FieldAsInteger(*rs, "IntervalMinute"));
        w.IntervalSecond = int32_t(FieldAsInteger(*rs, "IntervalSecond"));
        w.Activate = FieldAsBoolean(*rs, "Activate");
        w.LastWallpaper = ReadOr(*rs, "LastWallpaper", VarAsString, QString());
        w.RandomType = int32_t(FieldAsInteger(*rs, "RandomType"));
        w.PrevChange = ReadOr(*rs, "PrevChange", VarAsDateTime, Now());  // no time: a change just now
        w.AutoResize = FieldAsBoolean(*rs, "AutoResize");
        w.AutoColor = FieldAsBoolean(*rs, "AutoColor");
        w.Border = FieldAsBoolean(*rs, "Border");
        // A Null or unreadable colour becomes "clBlack".
        w.BorderColor = ReadOr(*rs, "BorderColor", VarAsString, QStringLiteral("clBlack"));
        w.WallpaperRLs = LoadWallpaperRLs();
    }
    rs->Close();
    return w;
}

void TDbController::SaveWallpaper(const TWallpaper& w)
{
    // There is no WHERE clause, so every Wallpaper row is updated, while LoadWallpaper reads only
    // the first. LastWallpaper and PrevChange are written by SaveLastWallpaper, and the list ids
    // by SaveWallpaperRLs.
    ExecUpdate(QStringLiteral("Update Wallpaper set Placement=?,IntervalType=?,IntervalHour=?,IntervalMinute=?,"
                              "IntervalSecond=?,Activate=?,RandomType=?,BorderColor=?,Border=?,AutoResize=?,"
                              "AutoColor=?"),
               {w.Placement, w.IntervalType, w.IntervalHour, w.IntervalMinute, w.IntervalSecond, w.Activate,
                w.RandomType, w.BorderColor, w.Border, w.AutoResize, w.AutoColor});
}

void TDbController::SaveWallpaperRLs(const TWallpaperRLs& ids)
{
    TDbTransaction t(*this);
    ExecDelete(QStringLiteral("Delete From WallpaperRL"));
    // Stops at the first 0. For example, ids {4, 7, 0, 9} store 4 at orderid 0 and 7 at orderid 1,
    // and 9 is not stored.
    for (int i = 0; i < ids.size() && ids[i] != 0; ++i)
        ExecInsert(QStringLiteral("Insert Into WallpaperRL(rlsid,orderid) values(?,?)"), {ids[i], i});
    t.Commit();
}

void TDbController::SaveLastWallpaper(const QString& fileName)
{
    // Uses the same clock as the Now() fallback for PrevChange in LoadWallpaper.
    ExecUpdate(QStringLiteral("Update Wallpaper set LastWallpaper=?,PrevChange=?"), {fileName, Now()});
}

// ---------------------------------------------------------------------------------------
// Music list and search folders

QStringList TDbController::LoadMusicList()
{
    QStringList files;
    auto rs = OpenQuery(QStringLiteral("Select * from musiclist order by orderid"));
    while (!rs->Eof()) {
        files.append(FieldAsString(*rs, "filename"));
        rs->MoveNext();
    }
    rs->Close();
    return files;
}

void TDbController::SaveMusicList(const QStringList& files)
{
    TDbTransaction t(*this);
    // The whole list is replaced, so an empty files list leaves the table empty.
    ExecDelete(QStringLiteral("Delete from musiclist"));
    for (int i = 0; i < files.size(); ++i)
        ExecInsert(QStringLiteral("Insert Into MusicList(orderid,filename) values(?,?)"), {i, files[i]});
    t.Commit();
}

QStringList TDbController::LoadSearchFolders()
{
    QStringList folders;
    auto rs = OpenQuery(QStringLiteral("Select * from SearchFolders order by OrderId"));
    // Rows beyond the tenth (only a file changed by hand can hold them) are ignored.
    while (!rs->Eof() && folders.size() < SearchFoldersCount) {
        folders.append(FieldAsString(*rs, "foldername"));
        rs->MoveNext();
    }
    rs->Close();
    while (folders.size() < SearchFoldersCount) folders.append(QString());
    return folders;
}

void TDbController::SaveSearchFolders(const QStringList& folders)
{
    TDbTransaction t(*this);
    ExecDelete(QStringLiteral("Delete From searchfolders"));
    // Stops at the first empty text or after SearchFoldersStored texts, whichever comes first. For
    // example, {"a", "", "b"} stores only "a", and a tenth text is never stored.
    for (int i = 0; i < SearchFoldersStored && i < folders.size() && !folders[i].isEmpty(); ++i)
        ExecInsert(QStringLiteral("Insert into SearchFolders(OrderId,foldername) values(?,?)"), {i, folders[i]});
    t.Commit();
}

// ---------------------------------------------------------------------------------------
// Preference

TPreference TDbController::LoadPreference()
{
    TPreference p;
    auto rs = OpenQuery(QStringLiteral("Select * from preference"));
    // Same empty-table rule as LoadWallpaper: the defaults of TPreference are returned.
    if (!(rs->Eof() && rs->Bof())) {
        p.Autorun = FieldAsBoolean(*rs, "Autorun");
        p.activateHotKey = FieldAsString(*rs, "activateHotKey");
        p.executeHotKey = FieldAsString(*rs, "executeHotKey");
        p.nextHotKey = FieldAsString(*rs, "nextHotKey");
        p.Width = int32_t(FieldAsInteger(*rs, "Width"));
        p.Height = int32_t(FieldAsInteger(*rs, "Height"));
        p.selectedlanguage = FieldAsString(*rs, "selectedlanguage");
        // Only menuEffect and runtimes have fallbacks (false and 0). Any other missing or
        // unreadable column makes the FieldAs readers throw out of this method.
        p.menuEffect = ReadOr(*rs, "menuEffect", VarAsBoolean, false);
        p.runtimes = uint16_t(ReadOr(*rs, "runtimes", VarAsInteger, int64_t(0)));
    }
    rs->Close();
    return p;
}

void TDbController::SavePreference(const TPreference& p)
{
    // No WHERE clause: every Preference row gets these values.
    ExecUpdate(QStringLiteral("Update Preference Set autorun=?,activateHotKey=?,nextHotKey=?,executeHotKey=?,"
                              "width=?,height=?,selectedlanguage=?,runtimes=?,menuEffect=?"),
               {p.Autorun, p.activateHotKey, p.nextHotKey, p.executeHotKey, p.Width, p.Height, p.selectedlanguage,
                p.runtimes, p.menuEffect});
}
