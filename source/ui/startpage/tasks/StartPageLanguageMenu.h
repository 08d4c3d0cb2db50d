#pragma once

#include <QString>

class QMenu;
class QWidget;

// The start page's language menu: the interface languages whose
// translation files lie beside the program, the configured one checked; a
// choice stores it and switches the whole program's language. Built anew
// for every showing. GUI thread only.
class StartPageLanguageMenu
{
public:
    StartPageLanguageMenu() = delete;

    // Builds the menu "languageMenu" as a child of page with one checkable
    // action per language of folder. The caller owns the menu.
    static QMenu* build(QWidget* page, const QString& folder);

    // Builds the menu, runs it beside button (to its right, bottoms level)
    // and deletes it when it closes.
    static void popup(QWidget* page, QWidget* button);
};
