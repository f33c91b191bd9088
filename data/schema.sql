-- The configuration database of a new installation.
-- Ids are autonumbers that are never reused; random list and schedule ids fit 16 bits.
-- Booleans are -1 (true) and 0 (false); date-times are automation dates (days since
-- 30 December 1899, the fraction the time of day, local time). Text compares without case.

CREATE TABLE DataVersion (
    version INTEGER NOT NULL
);

CREATE TABLE rlsRecord (
    rlsId INTEGER PRIMARY KEY AUTOINCREMENT CHECK (rlsId BETWEEN 1 AND 65535),
    Name TEXT NOT NULL COLLATE NOCASE,
    Description TEXT NOT NULL COLLATE NOCASE,
    FormType INTEGER NOT NULL
);

CREATE TABLE RandomList (
    ItemName TEXT NOT NULL COLLATE NOCASE,
    ItemType INTEGER NOT NULL,
    rlsId INTEGER NOT NULL,
    orderId INTEGER NOT NULL
);
CREATE INDEX RandomList_rlsId ON RandomList (rlsId, orderId);

CREATE TABLE WallpaperRL (
    rlsid INTEGER NOT NULL,
    orderid INTEGER NOT NULL
);

CREATE TABLE ScheduleRL (
    sid INTEGER NOT NULL,
    rlsid INTEGER NOT NULL,
    orderid INTEGER NOT NULL
);
CREATE INDEX ScheduleRL_sid ON ScheduleRL (sid, orderid);

CREATE TABLE SearchFolders (
    OrderId INTEGER NOT NULL,
    foldername TEXT NOT NULL COLLATE NOCASE
);

CREATE TABLE Wallpaper (
    wid INTEGER PRIMARY KEY AUTOINCREMENT,
    Placement INTEGER NOT NULL,
    IntervalType INTEGER NOT NULL,
    IntervalHour INTEGER NOT NULL,
    IntervalMinute INTEGER NOT NULL,
    IntervalSecond INTEGER NOT NULL,
    Activate INTEGER NOT NULL,
    LastWallpaper TEXT COLLATE NOCASE,
    RandomType INTEGER NOT NULL,
    PrevChange REAL,
    AutoResize INTEGER NOT NULL,
    AutoColor INTEGER NOT NULL,
    Border INTEGER NOT NULL,
    BorderColor TEXT COLLATE NOCASE
);

CREATE TABLE MusicList (
    orderid INTEGER NOT NULL,
    filename TEXT NOT NULL COLLATE NOCASE
);

CREATE TABLE Preference (
    Autorun INTEGER NOT NULL,
    activateHotKey TEXT NOT NULL COLLATE NOCASE,
    executeHotKey TEXT NOT NULL COLLATE NOCASE,
    nextHotKey TEXT NOT NULL COLLATE NOCASE,
    Width INTEGER NOT NULL,
    Height INTEGER NOT NULL,
    selectedlanguage TEXT NOT NULL COLLATE NOCASE,
    menuEffect INTEGER,
    runtimes INTEGER
);

CREATE TABLE schedule (
    sid INTEGER PRIMARY KEY AUTOINCREMENT CHECK (sid BETWEEN 1 AND 65535),
    sname TEXT NOT NULL COLLATE NOCASE,
    sdesc TEXT NOT NULL COLLATE NOCASE,
    randomtype INTEGER NOT NULL,
    plantype INTEGER NOT NULL,
    planid INTEGER NOT NULL,
    cbegin REAL NOT NULL,
    cend REAL NOT NULL
);

-- One row per schedule in each of the four settings tables.
CREATE TABLE ssconfig (
    randomtype INTEGER NOT NULL,
    ssinterval INTEGER NOT NULL,
    ssmute INTEGER NOT NULL,
    sid INTEGER NOT NULL UNIQUE
);

CREATE TABLE sfconfig (
    randomtype INTEGER NOT NULL,
    sfsize INTEGER NOT NULL,
    switch INTEGER NOT NULL,
    sfinterval INTEGER NOT NULL,
    sfmute INTEGER NOT NULL,
    background TEXT NOT NULL COLLATE NOCASE,
    sid INTEGER NOT NULL UNIQUE
);

CREATE TABLE spconfig (
    spsize INTEGER NOT NULL,
    style INTEGER NOT NULL,
    spinterval INTEGER NOT NULL,
    step INTEGER NOT NULL,
    background TEXT NOT NULL COLLATE NOCASE,
    sid INTEGER NOT NULL UNIQUE
);

CREATE TABLE smconfig (
    enable INTEGER NOT NULL,
    playtype INTEGER NOT NULL,
    loop INTEGER NOT NULL,
    sid INTEGER NOT NULL UNIQUE
);

CREATE TABLE ScheduleLog (
    sid INTEGER NOT NULL,
    LastRLId INTEGER NOT NULL,
    LastFile TEXT NOT NULL COLLATE NOCASE
);
CREATE INDEX ScheduleLog_sid ON ScheduleLog (sid);

CREATE VIEW vSchedule AS
SELECT s.sid AS sid, s.sname AS sname, s.sdesc AS sdesc, s.randomtype AS randomtype,
       s.plantype AS plantype, s.planid AS planid, s.cbegin AS cbegin, s.cend AS cend,
       ss.randomtype AS saverrt, ss.ssmute AS savermute, ss.ssinterval AS saverinterval,
       sf.randomtype AS flashrt, sf.sfsize AS flashsize, sf.switch AS switch,
       sf.sfinterval AS flashinterval, sf.sfmute AS flashmute, sf.background AS flashbackground,
       sp.spsize AS picsize, sp.style AS style, sp.spinterval AS picinterval, sp.step AS step,
       sp.background AS picbackground,
       sm.enable AS playmusic, sm.playtype AS playtype, sm.loop AS loop
FROM schedule s
JOIN ssconfig ss ON ss.sid = s.sid
JOIN sfconfig sf ON sf.sid = s.sid
JOIN spconfig sp ON sp.sid = s.sid
JOIN smconfig sm ON sm.sid = s.sid;

INSERT INTO DataVersion (version) VALUES (2);

-- First run: wallpaper changing off, pictures at random, centred, every 30 minutes, shrunk
-- to the screen when larger; "PrevChange" empty (reads as the current time).
INSERT INTO Wallpaper (Placement, IntervalType, IntervalHour, IntervalMinute, IntervalSecond, Activate,
                       LastWallpaper, RandomType, PrevChange, AutoResize, AutoColor, Border, BorderColor)
VALUES (0, 0, 0, 30, 0, 0, '', 1, NULL, -1, 0, 0, 'clBlack');

-- First run ("runtimes" 0 starts the wizard): no hot keys, English, a 780 x 560 window.
INSERT INTO Preference (Autorun, activateHotKey, executeHotKey, nextHotKey, Width, Height, selectedlanguage,
                        menuEffect, runtimes)
VALUES (0, '', '', '', 780, 560, 'English', 0, 0);
