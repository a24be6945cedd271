#pragma once
// The workbook model of the spreadsheet module: sheets of rows of cells, each
// cell with a value (text, number, date, date and time, time) and a style
// (number format, alignment, font style and colour, fill, four borders) kept
// once in the workbook's style table. The keywords, the page and grid exports
// and the fixed reports all build this model; the file units read and write
// it (.xlsx, .csv).
//
// Plain data: nothing here raises except the list-index check of CellAt.
// One thread at a time (the interpreter's).

#include "base/QyrFormat.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

enum class TQyrXlsCellKind : uint8_t { Empty, Text, Number, Date, DateMin, DateSek, Time };
enum class TQyrXlsHAlign : uint8_t { Auto, Left, Center, Right, Justify };
enum class TQyrXlsVAlign : uint8_t { Top, Center, Bottom };
// The 15 border styles; Auto leaves the edge to the reader (drawn as none).
enum class TQyrXlsBorder : uint8_t {
    Auto,
    None,
    Thin,
    Medium,
    Dashed,
    Dotted,
    Thick,
    Double,
    Hair,
    MediumDashed,
    DashDotted,
    MediumDashDotted,
    DashDotDotted,
    MediumDashDotDotted,
    SlantedDashDotted
};

// Font style letters as bits.
namespace QyrXlsFont {
constexpr uint8_t Bold = 1;
constexpr uint8_t Italic = 2;
constexpr uint8_t Underline = 4;
constexpr uint8_t Strike = 8;
}

// Colours are 0xRRGGBB.
struct TQyrXlsStyle
{
    QString NumFormat;  // empty: General
    TQyrXlsHAlign HAlign = TQyrXlsHAlign::Auto;
    TQyrXlsVAlign VAlign = TQyrXlsVAlign::Bottom;
    uint8_t FontStyle = 0;
    bool Filled = false;
    uint32_t FillColor = 0xFFFFFF;
    uint32_t FontColor = 0;
    TQyrXlsBorder Top = TQyrXlsBorder::None;
    TQyrXlsBorder Left = TQyrXlsBorder::None;
    TQyrXlsBorder Right = TQyrXlsBorder::None;
    TQyrXlsBorder Bottom = TQyrXlsBorder::None;

    bool operator==(const TQyrXlsStyle&) const = default;
};
size_t qHash(const TQyrXlsStyle& AStyle, size_t ASeed = 0);

struct TQyrXlsCell
{
    TQyrXlsCellKind Kind = TQyrXlsCellKind::Empty;
    // Rows covered downwards, this one included (the fixed reports merge
    // blocks over rows; kept small so the cell does not grow).
    uint8_t RowSpan = 1;
    uint16_t Span = 1;    // columns covered, this one included
    uint32_t Style = 0;   // index into the workbook's style table; 0 is the plain style
    double Number = 0;    // numbers, and dates as days since 30.12.1899
    QString Text;
};

struct TQyrXlsRow
{
    double HeightPx = -1;  // below 0: the reader's default height
    std::vector<TQyrXlsCell> Cells;
};

class TQyrXlsSheet
{
public:
    explicit TQyrXlsSheet(QString AName) : FName(std::move(AName)) {}

    const QString& Name() const { return FName; }
    void SetName(const QString& AName) { FName = AName; }

    int RowCount() const { return static_cast<int>(FRows.size()); }
    TQyrXlsRow& Row(int AIndex) { return FRows[AIndex]; }
    const TQyrXlsRow& Row(int AIndex) const { return FRows[AIndex]; }
    // Appends an empty row; its index.
    int AddRow();
    // Row AIndex, rows up to it appended when missing.
    TQyrXlsRow& RowAt(int AIndex);
    std::vector<TQyrXlsRow>& Rows() { return FRows; }
    const std::vector<TQyrXlsRow>& Rows() const { return FRows; }

    // Column widths in pixels, only for the columns that were given one.
    const std::map<int, double>& ColWidths() const { return FColWidths; }
    void SetColWidth(int ACol, double APixels) { FColWidths[ACol] = APixels; }

    int FrozenRows() const { return FFrozenRows; }
    int FrozenCols() const { return FFrozenCols; }
    void SetFrozen(int ARows, int ACols)
    {
        FFrozenRows = ARows > 0 ? ARows : 0;
        FFrozenCols = ACols > 0 ? ACols : 0;
    }

private:
    QString FName;
    std::vector<TQyrXlsRow> FRows;
    std::map<int, double> FColWidths;
    int FFrozenRows = 0;
    int FFrozenCols = 0;
};

class TQyrXlsWorkbook
{
public:
    // The greatest sheet-name length the file formats take.
    static constexpr int MaxSheetName = 31;

    TQyrXlsWorkbook();

    int SheetCount() const { return static_cast<int>(FSheets.size()); }
    TQyrXlsSheet& Sheet(int AIndex) { return *FSheets[AIndex]; }
    const TQyrXlsSheet& Sheet(int AIndex) const { return *FSheets[AIndex]; }
    // Appends a sheet; the name is made valid first (see ValidSheetName).
    // AMended tells whether the name had to change. Its index.
    int AddSheet(const QString& AName, bool* AMended = nullptr);
    // A name every spreadsheet program takes for a new sheet of this
    // workbook: characters []:*?/\ become "_", apostrophes at the ends go,
    // at most 31 characters, and a name already used (in any letter case)
    // gets " (2)", " (3)", … An empty name becomes "Sheet" + its number.
    QString ValidSheetName(const QString& AName) const;

    // The style's index in the table (added when new).
    uint32_t StyleIndex(const TQyrXlsStyle& AStyle);
    const TQyrXlsStyle& Style(uint32_t AIndex) const { return FStyles[AIndex]; }
    int StyleCount() const { return static_cast<int>(FStyles.size()); }

private:
    std::vector<std::unique_ptr<TQyrXlsSheet>> FSheets;
    std::vector<TQyrXlsStyle> FStyles;
    QHash<TQyrXlsStyle, uint32_t> FStyleIndex;
    // The last two styles asked for: rows of cells mostly repeat them
    // (numbers and texts in turn, say).
    uint32_t FLastStyle = 0;
    uint32_t FOtherStyle = 0;
};

// Cell helpers.
namespace QyrXls {
// The cell at column ACol of the row, empty cells filling the gap.
TQyrXlsCell& CellAt(TQyrXlsRow& ARow, int ACol);
// Lets the cell at ACol span AColumns columns: the covered columns that do
// not exist yet are added as empty cells with the anchor's style.
void SetSpan(TQyrXlsRow& ARow, int ACol, int AColumns);
// The value as neutral text: a text as it is, a number with a point
// ("12.5"), a date "yyyy-mm-dd", a date and time "yyyy-mm-dd hh:nn:ss", a
// time "hh:nn:ss", an empty cell "".
QString SqlText(const TQyrXlsCell& ACell);
// A number in its shortest exact form with a point, no exponent.
QString NeutralNumber(double AValue);
// The number format of a written cell kind ("0.00" for 2 decimals,
// "dd.mm.yyyy" for a date, …).
QString NumFormatFor(TQyrXlsCellKind AKind, int ADecimals);
// What kind a number cell with this format code is (Number, Date, DateMin,
// DateSek or Time); built-in format ids go through BuiltinNumFormat first.
TQyrXlsCellKind KindOfNumFormat(const QString& ACode);
// The code of a built-in number format id (0-49), empty when unknown.
QString BuiltinNumFormat(int AId);
// Border style by name (lower case): "auto", "none", "thin", … Any other
// name, the empty one included, gives Thin.
TQyrXlsBorder BorderFromName(const QString& AName);
}  // namespace QyrXls
