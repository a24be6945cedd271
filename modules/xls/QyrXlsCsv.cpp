/*
 * Turns the first sheet of a workbook into semicolon-separated text and parses such text into a
 * new workbook with one sheet. Both directions meet in Guess: Parse uses it to give a bare field
 * its kind, and FieldText uses it to see whether a text needs quotes to stay a text. A change to
 * the patterns in Guess therefore changes what is written as well as what is read. Write and Read
 * only add the file handling around Text and Parse.
 */
#include "modules/xls/QyrXlsCsv.h"

#include "base/QyrEncoding.h"
#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "modules/xls/QyrXlsWorkbook.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr QChar Sep = u';';

// Digits after the point of a fixed number format ("0.00" → 2); -1 for
// General and anything else.
int DecimalsOf(const QString& AFormat)
{
    // The fraction group is optional and has length 0 when absent, so "0" and "#,##0" give 0
    // decimals, "#,##0.00" gives 2, and "0%" does not match and gives -1.
    static const QRegularExpression fixed(QStringLiteral("^#?,?#*0(?:\\.(0+))?$"));
    const QRegularExpressionMatch m = fixed.match(AFormat);
    return m.hasMatch() ? int(m.capturedLength(1)) : -1;
}

// With a fixed format the value is rounded to the decimals shown: 1.239 at two decimals is written
// "1,24", and the further digits are not in the file.
QString NumberText(double AValue, int ADecimals)
{
    QString text = ADecimals >= 0 ? QString::number(AValue, 'f', ADecimals) : QyrXls::NeutralNumber(AValue);
    return text.replace(u'.', u',');
}

// What a bare field reads as: a number, a date, or text.
struct TGuess
{
    TQyrXlsCellKind Kind = TQyrXlsCellKind::Text;
    double Value = 0;
    int Decimals = -1;
};

TGuess Guess(const QString& AField)
{
    // A leading zero is refused, so codes such as "007" stay text, and a decimal comma needs at
    // least one digit after it.
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]{0,14})(?:,([0-9]{1,15}))?$"));
    static const QRegularExpression date(
        QStringLiteral("^([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})(?: ([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?)?$"));
    TGuess g;
    // Neither pattern can match more than 40 characters (the longest number has 32), so long texts
    // skip both searches.
    if (AField.isEmpty() || AField.size() > 40)
        return g;
    QRegularExpressionMatch m = number.match(AField);
    // A double keeps 15 significant decimal digits. "123456789012,3456" has 12 + 4 = 16 and stays
    // text instead of losing a digit.
    if (m.hasMatch() && m.capturedLength(1) + m.capturedLength(2) <= 15) {
        QString text = AField;
        g.Kind = TQyrXlsCellKind::Number;
        g.Value = text.replace(u',', u'.').toDouble();
        // The digits are counted as typed: "12,50" gives 12.5 with 2 decimals, so the cell's
        // format can show the closing zero.
        g.Decimals = int(m.capturedLength(2));
        return g;
    }
    m = date.match(AField);
    if (!m.hasMatch())
        return g;
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const bool hasTime = m.capturedLength(4) > 0;
    const bool hasSec = m.capturedLength(6) > 0;
    const QTime t(hasTime ? m.captured(4).toInt() : 0, hasTime ? m.captured(5).toInt() : 0,
                  hasSec ? m.captured(6).toInt() : 0);
    // The pattern checks digits only; "31.02.2024" passes it but is no date, and "24:00" is no
    // time, so both stay text.
    if (!d.isValid() || !t.isValid())
        return g;
    g.Kind = !hasTime ? TQyrXlsCellKind::Date : hasSec ? TQyrXlsCellKind::DateSek : TQyrXlsCellKind::DateMin;
    g.Value = DateTimeFromQDate(d) + TimeFromQTime(t);
    return g;
}

QString FieldText(const TQyrXlsWorkbook& AWorkbook, const TQyrXlsCell& ACell)
{
    switch (ACell.Kind) {
    case TQyrXlsCellKind::Empty:
        return QString();
    case TQyrXlsCellKind::Text: {
        const QString& t = ACell.Text;
        const bool special = t.contains(Sep) || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r');
        if (!special && Guess(t).Kind == TQyrXlsCellKind::Text)
            return t;
        QString quoted = t;
        // Quotes inside are doubled, which Parse undoes: a"b is written as "a""b".
        quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + quoted + u'"';
    }
    case TQyrXlsCellKind::Number:
        return NumberText(ACell.Number, DecimalsOf(AWorkbook.Style(ACell.Style).NumFormat));
    case TQyrXlsCellKind::Date:
        return FormatDateTime(QStringLiteral("dd.mm.yyyy"), ACell.Number);
    case TQyrXlsCellKind::DateMin:
        return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), ACell.Number);
    case TQyrXlsCellKind::DateSek:
        return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), ACell.Number);
    case TQyrXlsCellKind::Time:
        return FormatDateTime(QStringLiteral("hh:nn:ss"), ACell.Number);
    }
    return QString();
}

}  // namespace

QString TQyrXlsCsv::Text(const TQyrXlsWorkbook& AWorkbook, QStringList& AWarnings)
{
    if (AWorkbook.SheetCount() > 1)
        AWarnings << QStringLiteral("a CSV file holds one sheet: only \"%1\" is written, %2 more left out")
                         .arg(AWorkbook.Sheet(0).Name())
                         .arg(AWorkbook.SheetCount() - 1);
    QString text;
    // Returning here also keeps Sheet(0) from being asked of a workbook that has none.
    if (AWorkbook.SheetCount() == 0)
        return text;
    const TQyrXlsSheet& sheet = AWorkbook.Sheet(0);
    for (const TQyrXlsRow& row : sheet.Rows()) {
        for (size_t c = 0; c < row.Cells.size(); ++c) {
            if (c > 0)
                text += Sep;
            text += FieldText(AWorkbook, row.Cells[c]);
        }
        // A row without cells still writes its line end, so the rows below it keep their numbers.
        text += QStringLiteral("\r\n");
    }
    return text;
}

void TQyrXlsCsv::Write(const TQyrXlsWorkbook& AWorkbook, const QString& APath, QStringList& AWarnings)
{
    WriteTextFile(APath, Text(AWorkbook, AWarnings), TQyrEncoding::Utf8(), true);
}

// Runs once over the text. A null row means that no field of the current line has ended yet;
// endField adds the row when the first one does, so a line end at the close of the text adds no
// empty row.
std::unique_ptr<TQyrXlsWorkbook> TQyrXlsCsv::Parse(const QString& AText, const QString& ASheetName)
{
    auto book = std::make_unique<TQyrXlsWorkbook>();
    TQyrXlsSheet& sheet = book->Sheet(book->AddSheet(ASheetName));
    TQyrXlsRow* row = nullptr;
    QString field;
    bool quoted = false;
    auto endField = [&] {
        if (!row)
            row = &sheet.Row(sheet.AddRow());
        TQyrXlsCell cell;
        // The flag outlives the closing quote until the field ends, so even "" gives a text cell,
        // while a bare empty field leaves the cell as constructed.
        if (quoted) {
            cell.Kind = TQyrXlsCellKind::Text;
            cell.Text = field;
        } else if (!field.isEmpty()) {
            const TGuess g = Guess(field);
            cell.Kind = g.Kind;
            if (g.Kind == TQyrXlsCellKind::Text) {
                cell.Text = field;
            } else {
                cell.Number = g.Value;
                const QString format = QyrXls::NumFormatFor(g.Kind, g.Decimals);
                // Whole numbers keep the cell's default style: "5" gets no style of its own,
                // "5,00" gets one with two decimals.
                if (g.Kind != TQyrXlsCellKind::Number || g.Decimals > 0) {
                    TQyrXlsStyle style;
                    style.NumFormat = format;
                    cell.Style = book->StyleIndex(style);
                }
            }
        }
        row->Cells.push_back(std::move(cell));
        field.clear();
        quoted = false;
    };
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AText.at(i);
        // A quote opens a quoted field only at the field's start; later in a bare field it is an
        // ordinary character.
        if (c == u'"' && field.isEmpty() && !quoted) {
            // A quoted field runs to the quote that no second quote follows.
            quoted = true;
            for (++i; i < n; ++i) {
                if (AText.at(i) == u'"') {
                    if (i + 1 < n && AText.at(i + 1) == u'"') {
                        field += u'"';
                        ++i;
                    } else {
                        // The index stays on the closing quote and the outer loop steps past it. A
                        // quote that is never closed takes the rest of the text into the field.
                        break;
                    }
                } else {
                    field += AText.at(i);
                }
            }
        } else if (c == Sep) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // CR LF counts as one line end; a CR or LF alone ends the line too.
            if (c == u'\r' && i + 1 < n && AText.at(i + 1) == u'\n')
                ++i;
            endField();
            row = nullptr;
        } else {
            field += c;
        }
    }
    // The last line may lack a line end. After "a;" the field is empty but the row is set, so the
    // empty second cell is still added.
    if (!field.isEmpty() || quoted || row)
        endField();
    return book;
}

std::unique_ptr<TQyrXlsWorkbook> TQyrXlsCsv::Read(const QString& APath)
{
    const QFileInfo info(APath);
    if (!info.isFile())
        throw EQyrError(QStringLiteral("cannot read %1: the file does not exist").arg(APath));
    if (info.size() == 0)
        throw EQyrError(QStringLiteral("cannot read %1: the file is empty").arg(APath));
    return Parse(ReadTextFile(APath), info.completeBaseName());
}
