#pragma once
// Records of the settings store: random lists, the wallpaper row and the preference row.
#include "core/HashedStringList.h"
#include "core/OleDateTime.h"

#include <QString>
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
