/*
 * Turns a text script into direct calls on the key and mouse handlers of grids. Run cuts the text
 * into lines and RunLine splits each into words, finds the segment, paints its grid so that the
 * cells have rectangles, and then acts on the first word. Bad input ends in Fail, which throws, so
 * the rest of the script does not run while the steps already done stay done. Selection, focus and
 * an open editor live in the grids and carry over from line to line, so the order of lines
 * matters.
 */
#include "pages/QyrGridReplay.h"

#include "base/QyrError.h"
#include "base/QyrText.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrRecordingCanvas.h"
#include "pages/QyrSimpleGrid.h"

#include <QRegularExpression>

namespace {
// Marked noreturn because callers go on to use the pointer or number they have just tested, with
// no return of their own after the call.
[[noreturn]] void Fail(int ALineNo, const QString& AWhat)
{
    throw EQyrError(QStringLiteral("events line %1: %2").arg(ALineNo).arg(AWhat));
}

// Returns the key code for a word, or 0 when the word is unknown. AChar gets the character the key
// types and stays null for keys that type none, such as Tab or Left.
int KeyCode(const QString& AName, QChar& AChar)
{
    static const std::pair<const char*, int> keys[] = {
        {"tab", Qt::Key_Tab},       {"backtab", Qt::Key_Backtab}, {"left", Qt::Key_Left},
        {"right", Qt::Key_Right},   {"up", Qt::Key_Up},           {"down", Qt::Key_Down},
        {"home", Qt::Key_Home},     {"end", Qt::Key_End},         {"plus", Qt::Key_Plus},
        {"minus", Qt::Key_Minus},   {"return", Qt::Key_Return},   {"escape", Qt::Key_Escape},
        {"space", Qt::Key_Space},
    };
    AChar = QChar();
    for (const auto& [name, code] : keys)
        if (AName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            if (code == Qt::Key_Space)
                AChar = u' ';
            else if (code == Qt::Key_Plus)
                AChar = u'+';
            else if (code == Qt::Key_Minus)
                AChar = u'-';
            else if (code == Qt::Key_Return)
                AChar = u'\r';
            return code;
        }
    // A single character stands for its own key: "a" gives the code 65, that of the capital
    // letter, while AChar keeps the small "a".
    if (AName.size() == 1) {
        AChar = AName.at(0);
        return AChar.toUpper().unicode();
    }
    return 0;
}
} // namespace

void TQyrGridReplay::Run(const QString& AText)
{
    // Line numbers count from 1 and include blank lines and comments, so the number in an error
    // matches the script. The empty piece after a final line break is skipped by RunLine.
    const QStringList lines = QString(AText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        RunLine(lines.at(i), i + 1);
}

void TQyrGridReplay::RunLine(const QString& ALine, int ALineNo)
{
    const QString line = ALine.trimmed();
    if (line.isEmpty() || line.startsWith(u'#'))
        return;
    const QStringList w = line.split(QRegularExpression(QStringLiteral("\\s+")));
    // Steps match in any case. The segment is looked up before the step is judged, so a line with
    // both wrong reports the segment.
    const QString step = w.at(0).toLower();
    if (w.size() < 2)
        Fail(ALineNo, QStringLiteral("%1 names no segment").arg(step));
    TQyrPageSegment* seg = nullptr;
    // The first match in page order wins. The callback returns true even after a hit, so the tests
    // of seg keep a later segment of the same name from replacing it.
    for (TQyrPage* page : FPages)
        if (page && !seg)
            page->AllSegFunction([&](TQyrPageSegment* ASeg) {
                if (!seg && ASeg->Grid() && ASeg->SegmentName.compare(w.at(1), Qt::CaseInsensitive) == 0)
                    seg = ASeg;
                return true;
            });
    if (!seg)
        Fail(ALineNo, QStringLiteral("no grid segment named %1").arg(w.at(1)));
    TQyrSimpleGrid* grid = seg->Grid();
    // The cells stand where a paint puts them; a grid no view has sized yet
    // takes its page's width (or a screen's).
    auto paint = [grid] {
        // The canvas is thrown away; the paint is run for the display rectangles it leaves in the
        // cells.
        TQyrRecordingCanvas canvas;
        grid->DeskPaint(canvas, QRectF(0, 0, grid->DeskWidth(), grid->DeskHeight()));
    };
    if (grid->GridWidth() <= 0) {
        const TQyrPage* page = seg->Page();
        grid->Resize(page && page->Width() > 0 ? page->Width() : 800, 600);
    }
    paint();
    // Places count from 0 with the step itself, so the first value after the segment is place 2. A
    // missing word leaves ok false and fails just like a word that is no number. Negative numbers
    // pass, which lets "border" drag to the left.
    auto number = [&](int AIndex) {
        bool ok = false;
        const int n = AIndex < w.size() ? w.at(AIndex).toInt(&ok) : 0;
        if (!ok)
            Fail(ALineNo, QStringLiteral("%1 needs a number in place %2").arg(step).arg(AIndex));
        return n;
    };
    // Gives the centre of a cell in grid coordinates, scrolling and repainting first when the cell
    // has no visible area. It raises an error when the cell does not exist or is still hidden
    // afterwards, so callers always get a point inside a shown cell.
    auto cellPoint = [&](TQyrGridRowType AType, int ACol, int ARow) {
        const TQyrSgRow* row = grid->PeekRow(AType, ARow);
        const TQyrSgCell* cell = row ? row->PeekCell(ACol) : nullptr;
        if (!cell)
            Fail(ALineNo, QStringLiteral("no cell %1 %2 in %3").arg(ACol).arg(ARow).arg(w.at(1)));
        // A cell out of sight is scrolled to, as a person would; a grid too
        // small for one record (a view not laid out yet) gets a screen's height.
        if (cell->DisplayRect().isEmpty()) {
            if (AType == TQyrGridRowType::rtDisplayData)
                grid->SetVertScroll(ARow);
            if (const TQyrSgColumn* col = grid->Columns()->ItemOrNull(ACol); col && col->CalcedRect.width() <= 1)
                grid->SetHorzScroll(col->ScrollRect.left());
            if (grid->VisibleRecordCount <= grid->RowCount(TQyrGridRowType::rtHeader))
                grid->Resize(std::max(grid->GridWidth(), 800.0f), 600);
            // Scrolling and resizing alone do not move the rectangles, so a second paint must come
            // before DisplayRect is read again.
            paint();
        }
        const QRectF r = cell->DisplayRect();
        if (r.isEmpty())
            Fail(ALineNo, QStringLiteral("cell %1 %2 of %3 is not shown").arg(ACol).arg(ARow).arg(w.at(1)));
        return r.center();
    };
    // Taken once, before the step acts: a "key" line goes by the editor state at its start. "type"
    // asks again for each character, because a key pressed on the cell may open the editor.
    const bool editing = grid->EditorShown() != TQyrClientEditComp::ecNone;
    if (step == u"select") {
        // The point is not used; the call scrolls the cell into sight and fails before the
        // selection changes if there is no such cell.
        cellPoint(TQyrGridRowType::rtDisplayData, number(2), number(3));
        grid->SetSelectedRow(number(3));
        grid->SetSelectedCol(number(2));
    } else if (step == u"key") {
        QChar c;
        const int code = w.size() > 2 ? KeyCode(w.at(2), c) : 0;
        if (code == 0)
            Fail(ALineNo, QStringLiteral("unknown key %1").arg(w.size() > 2 ? w.at(2) : QString()));
        Qt::KeyboardModifiers mods;
        // The words after the key add up: "ctrl" gives Control and any other word Shift.
        for (int i = 3; i < w.size(); ++i)
            mods |= w.at(i).toLower() == u"ctrl" ? Qt::ControlModifier : Qt::ShiftModifier;
        grid->Focused = true;
        // DialogKey has the first say in both cases. What it turns down goes to the open editor,
        // or else to the grid along with the typed character.
        if (editing) {
            if (!grid->DialogKey(code, mods))
                grid->EditKeyUp(code, mods);
        } else if (!grid->DialogKey(code, mods))
            grid->KeyDown(code, c, mods);
    } else if (step == u"type") {
        // Cut from the line and not from the word list, so runs of blanks inside the text survive:
        // "type G a  b" types four characters.
        const QString text = line.section(QRegularExpression(QStringLiteral("\\s+")), 2);
        grid->Focused = true;
        for (QChar c : text) {
            if (grid->EditorShown() == TQyrClientEditComp::ecEdit) {
                grid->EditFilterKey(c);
                // A character that is null after the filter is dropped.
                if (!c.isNull())
                    grid->Edit.Text += c;
            } else
                grid->KeyDown(c.toUpper().unicode(), c, Qt::NoModifier);
        }
    } else if (step == u"click" || step == u"dblclick") {
        const QPointF p = cellPoint(TQyrGridRowType::rtDisplayData, number(2), number(3));
        // A double click is sent as one press with the double flag set and no release.
        grid->MouseDown(Qt::LeftButton, float(p.x()), float(p.y()), step == u"dblclick");
        if (step == u"click")
            grid->MouseUp(Qt::LeftButton, float(p.x()), float(p.y()));
    } else if (step == u"drag") {
        const QPointF from = cellPoint(TQyrGridRowType::rtDisplayData, number(2), number(3));
        const QPointF to = cellPoint(TQyrGridRowType::rtDisplayData, number(4), number(5));
        grid->MouseDown(Qt::LeftButton, float(from.x()), float(from.y()), false);
        grid->MouseUp(Qt::LeftButton, float(to.x()), float(to.y()));
    } else if (step == u"border") {
        const QPointF c = cellPoint(TQyrGridRowType::rtHeader, number(2), 0);
        // cellPoint has already proved that this header cell exists and is painted, so the peeks
        // need no test. With a right edge at 120 and DX 30 the press lands at 119, just inside the
        // cell, and the release at 149.
        const float right = float(grid->PeekRow(TQyrGridRowType::rtHeader, 0)->PeekCell(number(2))->DisplayRect().right());
        grid->MouseDown(Qt::LeftButton, right - 1, float(c.y()), false);
        grid->MouseUp(Qt::LeftButton, right - 1 + float(number(3)), float(c.y()));
    } else if (step == u"header") {
        const QPointF p = cellPoint(TQyrGridRowType::rtHeader, number(2), 0);
        grid->MouseDown(Qt::LeftButton, float(p.x()), float(p.y()), false);
        grid->MouseUp(Qt::LeftButton, float(p.x()), float(p.y()));
    } else if (step == u"button") {
        if (w.size() < 3 || w.at(2).size() != 1)
            Fail(ALineNo, QStringLiteral("button needs one letter"));
        seg->SegHeaderButtonClick(w.at(2).at(0).toUpper());
    } else
        Fail(ALineNo, QStringLiteral("unknown step %1").arg(step));
}
