/*
 * Filters keys by data type in two stages: KeyDown may swallow a character before the control sees
 * it, and KeyUp completes the text on a confirming key and reports it. A swallowed character is
 * passed back as a null QChar.
 */
#include "pages/QyrEdit.h"

#include <QtCore/qnamespace.h>

using namespace QyrPageCellType;

bool TQyrEdit::IsDateType() const
{
    return DataType == ctDate || DataType == ctDateMin || DataType == ctDateSek;
}

bool TQyrEdit::Allowed(QChar AChar) const
{
    const bool digit = AChar >= u'0' && AChar <= u'9';
    switch (DataType) {
    case ctCurr:
    case ctCurr4:
    case ctCurrInt: return digit || AChar == u',' || AChar == u'-';
    case ctInt: return digit || AChar == u'-';
    case ctDate: return digit || AChar == u'.';
    default: return true;
    }
}

bool TQyrEdit::DateLetter(QChar AChar)
{
    struct TLetter
    {
        char16_t Upper;
        char16_t Upper2;
        int Days;
    };
    static constexpr TLetter letters[] = {
        {u'G', u'Y', -1}, {u'H', u'T', 0}, {u'M', u'M', 1}, {u'V', u'V', -2}, {u'\u00DC', u'\u00DC', 2},
    };
    const QChar upper = AChar.toUpper();
    for (const TLetter& l : letters) {
        if (upper != l.Upper && upper != l.Upper2)
            continue;
        // An installed clock replaces the process clock, so the result can be fixed to a chosen
        // day.
        const QDate today = (FClock ? FClock() : QyrNow()).date();
        Text = today.addDays(l.Days).toString(QStringLiteral("dd.MM.yyyy"));
        return true;
    }
    return false;
}

void TQyrEdit::KeyDown(int AKey, QChar& AKeyChar)
{
    (void)AKey;
    // Backspace ("\b"), Delete, Tab and the like carry no printable
    // character: they edit, and no data type refuses them.
    if (AKeyChar.isNull() || !AKeyChar.isPrint())
        return;
    // Has to precede Allowed, which would refuse the letters in a ctDate edit.
    if (IsDateType() && DateLetter(AKeyChar)) {
        AKeyChar = QChar();
        return;
    }
    if (!Allowed(AKeyChar))
        AKeyChar = QChar();
}

void TQyrEdit::KeyUp(int AKey)
{
    const bool confirm = AKey == Qt::Key_Return || AKey == Qt::Key_Enter || AKey == Qt::Key_F12;
    if (!confirm)
        return;
    // "010224" becomes "01.02.24" and "01022024" becomes "01.02.2024". This happens before
    // OnFilter, so the handler sees the dotted text.
    if (IsDateType() && (Text.size() == 6 || Text.size() == 8) && !Text.contains(u'.'))
        Text = Text.left(2) + u'.' + Text.mid(2, 2) + u'.' + Text.mid(4);
    if (OnFilter)
        OnFilter(*this);
}
