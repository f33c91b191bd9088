#pragma once
// The settings pages of a schedule, shared by the schedule editor and the wizard: the plan,
// the show of other screen savers, of Flash movies and of pictures. Each page puts the fields
// of a TScheduleRecord into its controls (Load) and reads them back (Save), and keeps its
// controls' enabling rules. The controls carry the names that language packs translate.
//
// A stored code that lies outside the items of its combo box (written by a later version, or
// beyond a shorter translated list) leaves the combo box without a selection, and Save keeps
// the stored code until the user chooses an item.
#include "core/Schedule.h"

#include <QComboBox>
#include <QWidget>

namespace Ui {
class SchedulePlanPage;
class ScheduleSaverPage;
class ScheduleFlashPage;
class SchedulePicturePage;
}  // namespace Ui

// Selects the item of a stored code; no item when it lies outside the items.
void ShowComboCode(QComboBox* box, int code);
// The selected item's code into field; field keeps its value when no item is selected.
template <typename T>
void ReadComboCode(const QComboBox* box, T& field)
{
    if (box->currentIndex() >= 0)
        field = T(box->currentIndex());
}

// The plan: a built-in plan (every day or a weekday) or a dated period.
class TSchedulePlanPage : public QWidget {
    Q_OBJECT
public:
    explicit TSchedulePlanPage(QWidget* parent = nullptr);
    ~TSchedulePlanPage() override;

    void Load(const TScheduleRecord& r);
    void Save(TScheduleRecord& r) const;
    // The built-in plan list is usable with "Build-in plan", the period with "Customize plan".
    void rbBuildinPlanClick();

    Ui::SchedulePlanPage* ui;
};

class TScheduleSaverPage : public QWidget {
    Q_OBJECT
public:
    explicit TScheduleSaverPage(QWidget* parent = nullptr);
    ~TScheduleSaverPage() override;

    void Load(const TScheduleRecord& r);
    void Save(TScheduleRecord& r) const;

    Ui::ScheduleSaverPage* ui;
};

class TScheduleFlashPage : public QWidget {
    Q_OBJECT
public:
    explicit TScheduleFlashPage(QWidget* parent = nullptr);
    ~TScheduleFlashPage() override;

    void Load(const TScheduleRecord& r);
    void Save(TScheduleRecord& r) const;
    // The interval is usable when the switch waits for it.
    void cboxFlashSwitchClick();

    Ui::ScheduleFlashPage* ui;
};

class TSchedulePicturePage : public QWidget {
    Q_OBJECT
public:
    explicit TSchedulePicturePage(QWidget* parent = nullptr);
    ~TSchedulePicturePage() override;

    // Fills the style list: "Random All", then the transition styles by their names; item 0.
    void LoadPictureStyles();
    void Load(const TScheduleRecord& r);
    void Save(TScheduleRecord& r) const;

    Ui::SchedulePicturePage* ui;
};

// The style list's first item; item n is transition style n - 1.
inline const QString RandomAllStyleText = QStringLiteral("Random All");

// The settings of a new schedule.
TScheduleRecord NewScheduleDefaults();
