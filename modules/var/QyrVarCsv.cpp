// The "var" module's delimited text: CSV buffers looped row by row, a text
// split at a separator (#sepline), tabular text from the clipboard
// (#csv_paste), and the clipboard itself.

#include "modules/var/QyrVarModule.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrEncoding.h"
#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "platform/OsStuff.h"

#include <QFileInfo>

#include <limits>

namespace {

const QString sI = QStringLiteral("I");

// Serves as the default for run limits and lengths, and for mrs in #csv_paste, where it lies
// beyond every field index.
constexpr int NoLimit = std::numeric_limits<int>::max();

// Every CR and LF between an opening and a closing double quote becomes a
// blank, so a quoted field that spans lines stays in its row.
QString JoinQuotedLineBreaks(QString AText)
{
    // Each quote flips the state, so a doubled quote inside a field flips it twice and changes
    // nothing. A CR LF inside quotes becomes two blanks, and after an unclosed quote every later
    // break is replaced.
    bool quoted = false;
    for (QChar& c : AText) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted && (c == QLatin1Char('\r') || c == QLatin1Char('\n')))
            c = QLatin1Char(' ');
    }
    return AText;
}

// Splits a line at every occurrence of ASep as if ASep followed its last
// field: the last field is kept and no empty field is added.
QStringList SplitAtText(const QString& ALine, const QString& ASep)
{
    // Without a separator the line is a single field.
    if (ASep.isEmpty())
        return QStringList{ALine};
    QStringList fields = ALine.split(ASep);
    // "a;b;" split at ";" gives "a" and "b", while "a;;" gives "a" and one empty field. An empty
    // line stays one empty field.
    if (ALine.endsWith(ASep))
        fields.removeLast();
    return fields;
}

}  // namespace

QChar TQyrVarModule::SepParam()
{
    // Only the first character counts, and an empty value means a blank. #csv_paste reads sep
    // itself because it accepts a separator of several characters.
    const QString sep = ParamStringReplaced(QStringLiteral("sep"), QStringLiteral(";"));
    return sep.isEmpty() ? QLatin1Char(' ') : sep.at(0);
}

// ---------------------------------------------------------------------------
// Keywords

void TQyrVarModule::KwCsvOpen(int N)
{
    const QString given = ParamStringReplaced(QStringLiteral("fn"), QString());
    const QString fn = QyrScriptPath(given);
    const int txt = ParamIntegerReplaced(QStringLiteral("txt"), 0);
    const TQyrEncoding encoding = EncodingParam();
    const bool ber = ParamBoolean(QStringLiteral("ber"), false);
    const bool hhr = ParamBoolean(QStringLiteral("hhr"), false);

    QStringList lines;
    // An existing file wins over txt; the text list is used only when there is no such file, and
    // without a positive txt that is an error.
    if (!fn.isEmpty() && QFileInfo(fn).isFile()) {
        try {
            lines = SplitLines(ReadTextFile(fn, encoding));
        } catch (const EQyrError& e) {
            Fail(ExecInter()->LineF() + QStringLiteral(" - ") + e.message());
        }
    } else if (txt <= 0) {
        Fail(QStringLiteral("#csv_open - Datei existiert nicht: ") + given);
    } else {
        lines = GetTextStringList(txt)->Lines();
    }
    // The lines are joined again first, because a quoted field that spans lines has already been
    // cut apart by the split.
    if (ber)
        lines = SplitLines(JoinQuotedLineBreaks(JoinLinesCrLf(lines)));

    TQyrStringList* csv = GetCsvStringList(N);
    *csv = lines;
    // The header line stays in the buffer as its first line, and #csvline with hhr skips it. Names
    // are stored in lower case because $CSV searches for them that way.
    if (hhr) {
        TQyrStringList* header = GetCsvHeaderList(N);
        header->SetStrictDelimiter(true);
        header->SetDelimitedText(lines.isEmpty() ? QString() : LowerCase(lines.first()));
    }
}

// Puts one line after another into row list N and runs the command er for each; during that run
// $CSV and $CSV_LINE read the current row from there.
void TQyrVarModule::KwCsvLine(int N)
{
    const QChar delimiter = SepParam();
    const int m = ParamIntegerReplaced(QStringLiteral("m"), NoLimit);
    const QString er = ParamStringReplaced(QStringLiteral("er"), QString());
    const bool ert = ParamBooleanReplaced(QStringLiteral("ert"), false);
    const bool nex = ParamBooleanReplaced(QStringLiteral("nex"), false);
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), QStringLiteral("default"));
    const bool trim = ParamBooleanReplaced(QStringLiteral("trim"), false);
    const bool hhr = ParamBoolean(QStringLiteral("hhr"), false);
    TQyrCustomInterpreter* ei = ExecInter();

    TQyrStringList* row = GetCsvRowList(N);
    row->SetStrictDelimiter(true);
    row->SetDelimiter(delimiter);
    TQyrStringList* header = GetCsvHeaderList(N);
    header->SetDelimiter(delimiter);
    // A copy: the per-row command may load the buffer anew.
    const QStringList lines = GetCsvStringList(N)->Lines();
    if (er.isEmpty() || lines.isEmpty())
        return;

    // Drops the names of an earlier run, so without hhr this loop's columns are reached by number.
    header->Clear();
    int first = 0;
    if (hhr) {
        header->SetStrictDelimiter(true);
        header->SetDelimitedText(LowerCase(lines.first()));
        first = 1;
    }
    int runs = 0;
    for (int i = first; i < lines.size(); ++i) {
        // Fetched again for each row, so the loop does not rely on a pointer from before the
        // command ran.
        row = GetCsvRowList(N);
        row->SetDelimitedText(lines.at(i));
        // Trims after the split, so blanks beside a separator go as well, not only those at the
        // ends of the line.
        if (trim) {
            QStringList fields = row->Lines();
            for (QString& f : fields)
                f = Trim(f);
            *row = fields;
        }
        ei->EachRow(db, er, QStringLiteral("#csvline"), ert, nex);
        ++runs;
        // Compared after counting, so m = 1 runs one row, while 0 or a negative m never matches
        // and sets no limit.
        if (runs == m) {
            Log(sI, QStringLiteral("#csvline, Max (%1) reached, execution aborted").arg(m));
            return;
        }
    }
}

// Checks the first line for the names h1 to h<cnt>. With the header "id;name", h1 = id and h2 =
// Ort, n becomes "N" and res "ort;". With cnt 0 the answer is "Y" and res is empty.
void TQyrVarModule::KwCsvCheck(int N)
{
    TQyrCustomInterpreter* ei = ExecInter();
    const QChar delimiter = SepParam();
    const int cnt = ParamIntegerReplaced(QStringLiteral("cnt"), 0);
    const TQyrStringList* csv = GetCsvStringList(N);
    if (csv->IsEmpty())
        Fail(ei->LineF() + QStringLiteral(" - CSV buffer %1 holds no lines, so it has no header line").arg(N));

    // This is the list $CSV searches, so after the check columns can be reached by name.
    TQyrStringList* header = GetCsvHeaderList(N);
    header->SetDelimiter(delimiter);
    header->SetStrictDelimiter(true);
    header->SetDelimitedText(LowerCase(csv->Strings(0)));

    QString result = QStringLiteral("Y");
    QString missing;
    for (int i = 1; i <= cnt; ++i) {
        const QString name = ParamStringReplacedLower(QStringLiteral("h%1").arg(i), QString());
        if (header->IndexOf(name) < 0) {
            result = QStringLiteral("N");
            missing += name + delimiter;
        }
    }
    ei->SetVarOrValue(QStringLiteral("n"), result);
    ei->SetVarOrValue(QStringLiteral("res"), missing);
}

void TQyrVarModule::KwSepLine(int N)
{
    // Tested before the other parameters, so a false cnd leaves the list and the values of an
    // earlier run alone.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    TQyrCustomInterpreter* ei = ExecInter();
    const QChar delimiter = SepParam();
    const QString z = ParamStringReplaced(QStringLiteral("z"), QString());
    const int m = ParamIntegerReplaced(QStringLiteral("m"), NoLimit);
    const TLoopCommand loop = LoopCommandParams(false);
    const bool nn = ParamBooleanReplaced(QStringLiteral("nn"), false);

    TQyrStringList* list = GetSepLineList(N);
    list->SetStrictDelimiter(true);
    list->SetDelimiter(delimiter);
    list->SetDelimitedText(z);
    // The loop walks over a copy, so a command that runs #sepline with the same N does not disturb
    // it.
    const QStringList parts = list->Lines();
    if (loop.Cmd.isEmpty() || parts.isEmpty())
        return;

    int runs = 0;
    for (const QString& part : parts) {
        // Set for skipped parts too, so after a full loop $SEPLINE gives the last part. Trimming
        // touches only this value; nn below looks at the untrimmed part, so one made of blanks
        // still runs the command.
        SetSepLineValue(N, Trim(part));
        if (!part.isEmpty() || !nn) {
            ei->EachRow(loop.Db, loop.Cmd, QStringLiteral("#sepline"), loop.Ert, loop.Nex);
            ++runs;
            if (runs == m) {
                Log(sI, QStringLiteral("#sepline, Max (%1) reached, loop aborted").arg(m));
                return;
            }
            // Asked only after a run, so a command in progress is finished before the loop ends.
            if (FInter && FInter->ProgressAborted()) {
                Log(sI, QStringLiteral("#sepline, loop by user aborted"));
                return;
            }
        }
    }
}

// Knows two modes. By default each clipboard line runs the command once with its fields as values
// 0, 1, 2 and so on; with y = m the command runs once for each filled field from column mrs on.
void TQyrVarModule::KwCsvPaste(int)
{
    TQyrCustomInterpreter* ei = ExecInter();
    const QString sep = ParamStringReplaced(QStringLiteral("sep"), QStringLiteral("\t"));
    const bool hhr = ParamBooleanReplaced(QStringLiteral("hhr"), false);
    const bool multi = ParamStringLower(QStringLiteral("y"), QStringLiteral("s")) == QLatin1String("m");
    const int m = ParamInteger(QStringLiteral("m"), NoLimit);
    const TLoopCommand loop = LoopCommandParams(true);
    const int mrs = ParamInteger(QStringLiteral("mrs"), NoLimit);
    const bool trim = ParamBooleanReplaced(QStringLiteral("trim"), false);
    const QString fr = Trim(ParamStringReplaced(QStringLiteral("fr"), QString()));

    const QStringList lines = SplitLines(Context().UserInterface().ClipboardText());
    if (lines.isEmpty())
        return;
    // Compares the first line, trimmed, with fr before any command runs, so a clipboard with other
    // content is turned down as a whole.
    if (!fr.isEmpty() && Trim(lines.first()) != fr)
        Fail(QStringLiteral("Die erste Datenzeile muss folgenden Wert haben: ") + fr);
    // With both fr and hhr the data starts at index 2, after the check line and the header line.
    const int first = (hhr ? 1 : 0) + (fr.isEmpty() ? 0 : 1);

    int runs = 0;
    // False when the loop has to stop.
    auto run = [&]() {
        ei->EachRow(loop.Db, loop.Cmd, QStringLiteral("#csv_paste"), loop.Ert, loop.Nex);
        ++runs;
        if (runs == m) {
            Log(sI, QStringLiteral("#csv_paste, Max (%1) reached, loop aborted").arg(m));
            return false;
        }
        if (FInter && FInter->ProgressAborted()) {
            Log(sI, QStringLiteral("#csv_paste, loop by user aborted"));
            return false;
        }
        return true;
    };
    for (int i = first; i < lines.size(); ++i) {
        // Without this, a line with fewer fields would still show the surplus values of the line
        // before.
        FSepLineValue.clear();
        QStringList fields = SplitAtText(lines.at(i), sep);
        for (int k = 0; k < fields.size(); ++k) {
            if (trim)
                fields[k] = Trim(fields.at(k));
            SetSepLineValue(k, fields.at(k));
        }
        if (!multi) {
            if (!run())
                return;
            continue;
        }
        // Each filled field is put into slot mrs, so the command reads the same index every time.
        // For mrs = 2 and the fields x, y, 5, empty, 7 it runs twice, with 5 and then 7 in slot 2,
        // while slots 0 and 1 keep x and y. The default mrs lies past the last field, so nothing
        // runs.
        for (int a = mrs; a >= 0 && a < fields.size(); ++a) {
            if (fields.at(a).isEmpty())
                continue;
            SetSepLineValue(mrs, fields.at(a));
            if (!run())
                return;
        }
    }
}

void TQyrVarModule::KwClipboard(int)
{
    Context().UserInterface().SetClipboardText(ParamStringReplaced(QStringLiteral("z"), QString()));
}

// ---------------------------------------------------------------------------
// Functions

QString TQyrVarModule::FnCsv(const QString&, const QStringList& AParams)
{
    if (AParams.size() < 2)
        Fail(QStringLiteral("$CSV(ix, n) - number of params low"));
    const int ix = IndexArg(AParams, 0, QStringLiteral("$CSV(ix, n) - ix missing or lower 0"));
    const TQyrStringList* row = GetCsvRowList(ix);
    const QString& n = AParams.at(1);
    QString result;
    int column = 0;
    // A number is a column index counted from 0, so a header that is itself a number is not found
    // by name. The value -1 goes on to the name search, and lower numbers are refused.
    if (TryStrToInt(n, column) && column != -1) {
        if (column < 0)
            Fail(QStringLiteral("$CSV(ix, n) - List index out of bounds (%1)").arg(column));
        if (column >= row->Count())
            Fail(QStringLiteral("$CSV(ix, n) - n must be less then the number of columns"));
        result = row->Strings(column);
    } else {
        const int at = GetCsvHeaderList(ix)->IndexOf(LowerCase(Trim(n)));
        // The second test covers a row with fewer fields than the header.
        if (at < 0 || at >= row->Count())
            Fail(QStringLiteral("$CSV(ix, n) - Column n not found: ") + n);
        result = row->Strings(at);
    }
    // Cuts only for a start above 0; a missing, unreadable or smaller one returns the whole field.
    int start = 0;
    if (AParams.size() > 2 && TryStrToInt(AParams.at(2), start) && start > 0) {
        int len = NoLimit;
        // Set again because the failed conversion got len to write to; an unreadable length then
        // counts as none given.
        if (AParams.size() > 3 && !TryStrToInt(AParams.at(3), len))
            len = NoLimit;
        result = Copy(result, start, len);
    }
    return result;
}

QString TQyrVarModule::FnCsvLine(const QString&, const QStringList& AParams)
{
    if (AParams.size() < 2)
        Fail(QStringLiteral("$CSV_LINE(ix, n) - number of params low"));
    const int ix = IndexArg(AParams, 0, QStringLiteral("$CSV_LINE(ix, n) - ix missing or lower 0"));
    GetCsvStringList(ix);
    // "header" in any case gives the header names; another value gives the current row. Both are
    // put together from the stored fields, so a row trimmed by #csvline appears trimmed.
    if (SameText(AParams.at(1), QStringLiteral("header")))
        return GetCsvHeaderList(ix)->DelimitedText();
    return GetCsvRowList(ix)->DelimitedText();
}

QString TQyrVarModule::FnSepLine(const QString&, const QStringList& AParams)
{
    // Reads the values that both #sepline and #csv_paste store.
    return SepLineValue(IndexArg(AParams, 0, QStringLiteral("$SEPLINE(ix) - ix missed or below 0")));
}

QString TQyrVarModule::FnClipboard(const QString&, const QStringList&)
{
    return Context().UserInterface().ClipboardText();
}
