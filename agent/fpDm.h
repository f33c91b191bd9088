#pragma once
// The agent's image lists, shared by all its windows: tool bar and menu pictures, the tray
// icon (normal and with the system screen saver switched off), button glyphs and the list-view
// icons of random lists and schedules.
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QVector>

class TpDM : public QObject {
    Q_OBJECT
public:
    explicit TpDM(QObject* parent = nullptr);

    // 0 Music, 1 RandomList, 2 Schedule, 3 Wallpaper, 4 Welcome, 5 Exit, 6 Homepage, 7 Email,
    // 8 Preference, 9 Help, 10 About, 11 Minimize, 12 Wizard (16 x 16).
    QVector<QIcon> imgToolbar;
    // 0 normal, 1 the system screen saver switched off (32 x 32).
    QVector<QIcon> imgTray;
    // Button glyphs (16 x 16): 0 new, 1 add / load, 2 remove, 3 open folder, 4 search,
    // 5 properties, 6 settings, 7 view names, 8 view paths, 9 move up, 10 move down, 11 clear,
    // 12 OK, 13 cancel, 14 help, 15 refresh, 16 modify, 17 delete, 18 save, 19 play, 20 pause,
    // 21 stop, 22 preview.
    QVector<QIcon> imgButtons;
    // List-view icons (16 x 16): 0 screen-saver list, 1 Flash list, 2 picture list (a random
    // list's form type minus 1), 3 schedule.
    QVector<QIcon> imgRL;

    // The agent's own icon as drawn for the tray; disabled adds the "screen saver off" mark.
    static QIcon AgentIcon(bool disabled = false);
    // The picture of that icon at one size (also installed as the program's icon).
    static QImage AgentPicture(int size, bool disabled = false);
};

// The application's data module, made once at start after the panels.
extern TpDM* pDM;
