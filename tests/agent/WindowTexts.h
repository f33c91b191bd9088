#pragma once
// Every text of a window that a language pack may set, as a table, for tests that compare what
// windows show.
#include "core/langLib.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QTabWidget>
#include <QToolBox>

namespace kvtest {

// Text by "control.property" (such as "btOK.Caption", "lsFiles.Columns.Item1", "page.Tab0").
using Texts = QMap<QString, QString>;

namespace detail {

inline void AddTexts(QObject* parent, Texts& t)
{
    const auto put = [&t](const QString& key, const QString& value) {
        QString unique = key;
        for (int n = 2; t.contains(unique); ++n) unique = key + QStringLiteral("#%1").arg(n);
        t[unique] = value;
    };
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Another window or form has texts of its own.
        if (w && ((w->isWindow() && !qobject_cast<QMenu*>(w)) || w->property(langLib::FormProperty).toBool()))
            continue;
        AddTexts(o, t);
        const QString c = o->objectName();
        if (c.isEmpty() || c.startsWith(QLatin1String("qt_")))
            continue;
        if (auto* a = qobject_cast<QAction*>(o)) {
            put(c + ".Caption", a->text());
            put(c + ".Hint", a->toolTip());
            put(c + ".StatusTip", a->statusTip());
            continue;
        }
        if (!w)
            continue;
        put(c + ".Hint", w->toolTip());
        put(c + ".StatusTip", w->statusTip());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            put(c + ".Caption", b->text());
        else if (auto* l = qobject_cast<QLabel*>(w))
            put(c + ".Caption", l->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            put(c + ".Caption", g->title());
        else if (auto* m = qobject_cast<QMenu*>(w)) {
            put(c + ".Caption", m->title());
            put(c + ".MenuHint", m->menuAction()->statusTip());
        } else if (auto* box = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < box->count(); ++i) put(c + ".Item" + QString::number(i), box->itemText(i));
        else if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i) {
                put(c + ".Tab" + QString::number(i), tabs->tabText(i));
                put(c + ".TabHint" + QString::number(i), tabs->tabToolTip(i));
            }
        else if (auto* tools = qobject_cast<QToolBox*>(w))
            for (int i = 0; i < tools->count(); ++i) {
                put(c + ".Group" + QString::number(i), tools->itemText(i));
                put(c + ".GroupHint" + QString::number(i), tools->itemToolTip(i));
            }
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            if (QAbstractItemModel* model = view->model())
                for (int i = 0; i < model->columnCount(); ++i)
                    put(c + ".Columns.Item" + QString::number(i), model->headerData(i, Qt::Horizontal).toString());
    }
}

}  // namespace detail

// The texts of window: its caption and those of its controls, actions and menus, without
// those of other windows and forms inside it.
inline Texts TextsOf(QWidget* window)
{
    Texts t;
    t[window->objectName() + ".Caption"] = window->windowTitle();
    detail::AddTexts(window, t);
    return t;
}

// Each text of want that got differs in (or lacks), as "key: "want" became "got"".
inline QStringList Differences(const Texts& want, const Texts& got)
{
    QStringList out;
    for (auto it = want.begin(); it != want.end(); ++it)
        if (!got.contains(it.key()) || got.value(it.key()) != it.value())
            out << QStringLiteral("%1: \"%2\" became \"%3\"").arg(it.key(), it.value(), got.value(it.key()));
    for (auto it = got.begin(); it != got.end(); ++it)
        if (!want.contains(it.key()))
            out << QStringLiteral("%1: new \"%2\"").arg(it.key(), it.value());
    return out;
}

}  // namespace kvtest
