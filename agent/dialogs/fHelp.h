#pragma once
// The help window: the HTML pages of the user guide installed in the "Help" folder beside
// the program, shown in a browser of their own with Back, Forward and Contents.
#include <QWidget>

class QTextBrowser;

class TfrmHelp : public QWidget {
    Q_OBJECT
public:
    explicit TfrmHelp(QWidget* parent = nullptr);

    // Opens a page of the guide ("index.html", "preference.html", ...).
    void OpenPage(const QString& page);

    QTextBrowser* browser = nullptr;
};

// The folder of the help pages: "Help" beside the running program (tests may point it
// elsewhere; empty restores).
QString HelpFolder();
void SetHelpFolderForTesting(const QString& folder);

// Shows the help window (one for the program) on the page, in front.
TfrmHelp* ShowHelp(const QString& page = QStringLiteral("index.html"));
