#include "ModelNameEditor.h"

#include "NaloUtil.h"

#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace modelnameeditor {

QLineEdit* create(QWidget* parent)
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("ModelNameEditor"));
    editor->setMaxLength(32);
    editor->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    editor->setStyleSheet(NaloUtil::appStyleSheet());
    editor->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^\\\\\\//\\?\\*\\:\"<>\\|]+")), editor));
    QTimer::singleShot(0, editor, [editor] { editor->deselect(); });
    return editor;
}

void place(QLineEdit* editor, const QRect& cell)
{
    editor->setFixedWidth(cell.width() - 8);
    editor->move(cell.x(), cell.y() + (cell.height() - editor->height()) / 2);
}

} // namespace modelnameeditor
