/*
 * Builds a line edit for names and fits it into a table cell. create sets the limits, style and
 * validator; place is called with the finished editor, whose own height it uses for centring.
 */
#include "ModelNameEditor.h"

#include "NaloUtil.h"
#include "NameRules.h"

#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QValidator>

namespace modelnameeditor {

namespace {

// Refuses typing a character that names may not hold; an empty text may
// still be typed on.
class NameCharacterValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        for (const QChar c : input) {
            if (namerules::isRefusedCharacter(c)) {
                // Invalid makes the line edit reject the change, so a pasted text holding one such
                // character is refused as a whole.
                return Invalid;
            }
        }
        return input.isEmpty() ? Intermediate : Acceptable;
    }
};

} // namespace

QLineEdit* create(QWidget* parent)
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("ModelNameEditor"));
    editor->setMaxLength(32);
    editor->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    editor->setStyleSheet(NaloUtil::appStyleSheet());
    editor->setValidator(new NameCharacterValidator(editor));
    // Deferred to the event loop so that it runs after the view has filled and selected the text.
    // The editor as context cancels the call if it is destroyed first.
    QTimer::singleShot(0, editor, [editor] { editor->deselect(); });
    return editor;
}

void place(QLineEdit* editor, const QRect& cell)
{
    editor->setFixedWidth(cell.width() - 8);
    editor->move(cell.x(), cell.y() + (cell.height() - editor->height()) / 2);
}

} // namespace modelnameeditor
