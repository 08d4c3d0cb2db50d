/*
 * Builds the language menu from the rules in LanguageMenuRules and runs it next to a button.
 * popup() blocks in the menu's own event loop, and a choice is applied through the connection made
 * in build().
 */
#include "StartPageLanguageMenu.h"

#include "LanguageMenuRules.h"

#include <QAction>
#include <QDebug>
#include <QMenu>
#include <QPointer>
#include <QWidget>

QMenu* StartPageLanguageMenu::build(QWidget* page, const QString& folder)
{
    auto* menu = new QMenu(page);
    menu->setObjectName(QStringLiteral("languageMenu"));
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    for (const languagemenu::Entry& entry : languagemenu::currentEntries(folder)) {
        qDebug() << entry.name << entry.code;
        QAction* action = menu->addAction(entry.name);
        action->setCheckable(true);
        action->setChecked(entry.checked);
        // Copied for the lambda, since entry ends with the loop pass while the action lives on.
        const QString code = entry.code;
        // With page as the context object, the connection goes away when the page is destroyed.
        QObject::connect(action, &QAction::triggered, page,
                         [code, folder](bool) { languagemenu::applyLanguage(code, folder); });
    }
    return menu;
}

void StartPageLanguageMenu::popup(QWidget* page, QWidget* button)
{
    // Guarded: the page (and with it the menu) may go while the menu runs.
    QPointer<QMenu> menu = build(page, languagemenu::translationFolder());
    // The size hint is used because the menu has not been shown yet and so has no final height.
    const QPoint topLeft = languagemenu::menuTopLeft(button->sizeHint(), menu->sizeHint().height());
    menu->exec(button->mapToGlobal(topLeft));
    // The pointer is null when the page already deleted the menu, and deleting null does nothing.
    delete menu.data();
}
