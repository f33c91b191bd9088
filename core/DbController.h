#pragma once
// The settings store: random lists with their entries, the wallpaper row and its random
// lists, the music list, the search folder history and the preference row; and the records
// in which they travel through the programs.
#include "core/DbHelper.h"
#include "core/HashedStringList.h"
#include "core/OleDateTime.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

// One random list.
struct TRLItem {
    uint16_t rlsId = 0;
    QString Name;
    QString Description;
    THashedStringList Items;  // entries in order: full paths of files and folders
    int32_t FormType = 0;     // 1 screen savers, 2 Flash movies, 3 pictures
};

// The wallpaper's random list ids in order; an id 0 ends the list.
using TWallpaperRLs = QVector<uint16_t>;

// The wallpaper row.
struct TWallpaper {
    int32_t wid = 0;
    int32_t Placement = 0;     // 0 centre, 1 tile, 2 stretch
    int32_t RandomType = 0;    // 0 in order, 1 at random
    int32_t IntervalType = 0;  // 0 by time, 1 every start, 2 every day, 3 every week, 4 every month
    int32_t IntervalHour = 0;
    int32_t IntervalMinute = 0;
    int32_t IntervalSecond = 0;
    bool Activate = false;
    bool AutoResize = false;
    bool AutoColor = false;
    bool Border = false;
    QString BorderColor;
    QString LastWallpaper;
    TWallpaperRLs WallpaperRLs;
    TDateTime PrevChange = 0;
};

// The preference row.
struct TPreference {
    bool Autorun = false;
    QString activateHotKey;
    QString executeHotKey;
    QString nextHotKey;
    int32_t Width = 0;
    int32_t Height = 0;
    QString selectedlanguage;
    uint16_t runtimes = 0;
    bool menuEffect = false;
};

// Number of texts of the search folder history; at most SearchFoldersStored are written.
constexpr int SearchFoldersCount = 10;
constexpr int SearchFoldersStored = 9;

// Reads and writes everything but the schedules. Every operation that runs several
// statements runs them as one transaction: it completes, or leaves the database as it was.
class TDbController : public TDbHelper {
public:
    using TDbHelper::TDbHelper;

    // The random lists with their entries, in the order of their ids.
    QVector<TRLItem> LoadRandomLists();
    THashedStringList LoadRandomListItems(uint16_t rlsId);
    // Stores a new list (its rlsId is ignored) and returns the new id.
    int32_t AddRandomList(const TRLItem& item);
    void AddRandomListItems(uint16_t rlsId, const QStringList& entries);
    // Rewrites name, description and entries; the form type stays as it was created.
    void UpdateRandomList(const TRLItem& item);
    // Removes the list from the wallpaper's and every schedule's lists; reload the wallpaper's
    // ids afterwards.
    void DeleteRandomList(uint16_t rlsId);

    TWallpaper LoadWallpaper();
    TWallpaperRLs LoadWallpaperRLs();
    void SaveWallpaper(const TWallpaper& w);
    // Stores the ids up to the first 0.
    void SaveWallpaperRLs(const TWallpaperRLs& ids);
    // Records the picture just set and the current time.
    void SaveLastWallpaper(const QString& fileName);

    QStringList LoadMusicList();
    void SaveMusicList(const QStringList& files);

    // SearchFoldersCount texts, those without a row empty.
    QStringList LoadSearchFolders();
    // Stores the texts up to the first empty one, at most SearchFoldersStored.
    void SaveSearchFolders(const QStringList& folders);

    TPreference LoadPreference();
    void SavePreference(const TPreference& p);
};
