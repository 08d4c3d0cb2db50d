#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <string>

class QLineEdit;

// The pairing code as four digit boxes in a row, left to right
// "connectPhoneLineEdit1" to "connectPhoneLineEdit4". The boxes only show
// the code (the user types it on the peer): disabled, one digit each,
// 41 x 66, centred; a box holding a digit has a red underline, an empty
// one a grey underline, restyled on every text change.
class PairingCodeBoxes : public QWidget
{
    Q_OBJECT

public:
    explicit PairingCodeBoxes(QWidget* parent = nullptr);

    // Puts the first four characters of code into the boxes; false and no
    // change when the code has fewer than four characters.
    bool showVerifyCode(const std::string& code);
    // Empties the four boxes.
    void clear();
    // The four characters shown, empty boxes left out.
    QString shownCode() const;
    QLineEdit* box(int index) const { return m_boxes.at(static_cast<std::size_t>(index)); }

    // Style sheet of a digit box, holding a digit (filled) or empty.
    static QString boxStyle(bool filled);

private:
    std::array<QLineEdit*, 4> m_boxes{};
};
