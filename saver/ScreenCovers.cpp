#include "saver/ScreenCovers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

TScreenCovers::TScreenCovers()
{
    connect(qApp, &QGuiApplication::screenAdded, this, &TScreenCovers::Update);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &TScreenCovers::Update);
    connect(qApp, &QGuiApplication::screenRemoved, this, &TScreenCovers::Update);
    Update();
}

TScreenCovers::~TScreenCovers() = default;

bool TScreenCovers::Covers(const QObject* window) const
{
    return std::any_of(covers_.cbegin(), covers_.cend(),
                       [window](const auto& cover) { return window == cover.second->windowHandle(); });
}

void TScreenCovers::Update()
{
    // The show is made on the primary monitor. (Its window's own screen is not asked for: while
    // a window manager frames it, it may name another monitor for a moment.)
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* shown = QGuiApplication::primaryScreen();
    // A monitor that shows (part of) the primary's area, as a mirror does, shows the show: a
    // cover there would lie over the show.
    const auto covered = [shown](QScreen* screen) {
        return screen != shown && !(shown && screen->geometry().intersects(shown->geometry()));
    };
    for (auto it = covers_.begin(); it != covers_.end();) {
        if (!screens.contains(it->first) || !covered(it->first))
            it = covers_.erase(it);
        else
            ++it;
    }
    for (QScreen* screen : screens) {
        connect(screen, &QScreen::geometryChanged, this, &TScreenCovers::Update, Qt::UniqueConnection);
        if (covered(screen) && !covers_.count(screen))
            covers_[screen] = MakeCover(screen);
    }
}

void TScreenCovers::HideAndDeleteLater::operator()(QWidget* cover) const
{
    cover->hide();
    cover->deleteLater();
}

TScreenCovers::Cover TScreenCovers::MakeCover(QScreen* screen)
{
    Cover cover(new QWidget(
        nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus));
    cover->setObjectName(QStringLiteral("ScreenCover"));
    cover->setAttribute(Qt::WA_ShowWithoutActivating);
    cover->setAutoFillBackground(true);
    QPalette pal = cover->palette();
    pal.setColor(QPalette::Window, Qt::black);
    cover->setPalette(pal);
    cover->setCursor(Qt::BlankCursor);
    QWidget* raw = cover.get();
    connect(screen, &QScreen::geometryChanged, raw, [raw](const QRect& geometry) { raw->setGeometry(geometry); });
    cover->setScreen(screen);
    cover->setGeometry(screen->geometry());
    cover->setWindowState(Qt::WindowFullScreen);
    cover->show();
    return cover;
}
