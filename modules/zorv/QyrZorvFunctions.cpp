// The customer functions ($TOURNR4TO5 ... $ZORV_ANSI2UTF8) and the keywords
// #zorv_asd_adrnr and #zorv_splt_strhnr.

#include "modules/zorv/QyrZorvModule.h"

#include "interp/QyrModuleContext.h"

#include "base/QyrError.h"
#include "base/QyrFormat.h"
#include "base/QyrText.h"
#include "data/DataMain.h"
#include "modules/zorv/ZorvCalcSql.h"
#include "modules/zorv/ZorvCalcValues.h"
#include "modules/zorv/ZorvText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Connection used where a script names none. $NEWTOURNR and $ZORV_EARABATT take no connection
// parameter and so run here.
const QString kDefault = QStringLiteral("default");

// A value bound as an integer when it reads as one, else as text: a
// comparison with an expression that has no column type (SQLite) would
// otherwise never match.
void BindIntOrText(TQyrParams* AQuery, const QString& AName, const QString& AValue)
{
    qint64 i = 0;
    if (TryStrToInt64(AValue, i))
        AQuery->ParamAsInteger(AName, i);
    else
        AQuery->ParamAsString(AName, AValue);
}

QDateTime LocalMidnight(const QDate& ADate)
{
    return QDateTime(ADate, QTime(0, 0));
}

}  // namespace

// Called ahead of the first query, so that a mistyped connection name ends the line with a clear
// text and not somewhere inside a half-done lookup.
void TQyrZorvModule::NeedConnection(const QString& ACommand, const QString& AQyrConName)
{
    if (!Dm().GetQyrDbCon(AQyrConName))
        Fail(ACommand + QStringLiteral(": connection not found: ") + AQyrConName);
}

// ===========================================================================
// Numbers

QString TQyrZorvModule::FnTourNr4To5(const QString& ACommand, const QStringList& AParams)
{
    // The tour and contract functions share one conversion and differ only in the check rule
    // handed to it.
    return ZorvNumber4To5(FunctionArg(AParams, 0, ACommand), TZorvCheckRule::crTour);
}

QString TQyrZorvModule::FnVtrNr4To5(const QString& ACommand, const QStringList& AParams)
{
    return ZorvNumber4To5(FunctionArg(AParams, 0, ACommand), TZorvCheckRule::crContract);
}

// The script variable named by the first parameter is the counter and holds the next number to
// try. Each pass reads it, stores it plus one and tests the number read, until buf has no row with
// that number for the given aktion. With the counter at 12 and 12 already used, 13 is tested next,
// and the counter stands at 14 when 13 is returned.
QString TQyrZorvModule::FnNewTourNr(const QString& ACommand, const QStringList& AParams)
{
    const QString variable = FunctionArg(AParams, 0, ACommand);
    const QString action = FunctionArg(AParams, 1, ACommand);
    TdataMain& dm = Dm();
    const QString sql = QStringLiteral("select count(*) from buf where aktion = :aktion and tournr = :tournr");
    for (;;) {
        const QString v = Inter()->GetVariable(variable);
        // Advanced before the test, so the loop moves on when a number is taken and a later call
        // starts behind the number returned. Text that is no number counts as 0 here and leaves 1
        // in the variable.
        Inter()->SetVariable(variable, IntToStr(StrToInt64Def(v, 0) + 1));
        const QString candidate = ZorvNumber4To5(v, TZorvCheckRule::crTour);
        // Past 9999 there is no candidate; where '' = '' holds the count
        // would then never be 0.
        if (candidate.isEmpty())
            return QString();
        TQyrParams* q = dm.QueryPrepare(kDefault, QStringLiteral("tournr"), sql);
        BindIntOrText(q, QStringLiteral("aktion"), action);
        q->ParamAsString(QStringLiteral("tournr"), candidate);
        TQyrDataSet* ds = dm.QueryOpen(kDefault, QStringLiteral("tournr"));
        const qint64 count = ds->Eof() ? 0 : ds->Value(0).toLongLong();
        // The next pass prepares the same named query again, so its result is closed first,
        // whether the number is free or not.
        dm.QueryClose(kDefault, QStringLiteral("tournr"));
        if (count == 0)
            return candidate;
    }
}

QString TQyrZorvModule::FnAdrNr(const QString& ACommand, const QStringList& AParams)
{
    return ZorvAdrNr(FunctionArg(AParams, 0, ACommand));
}

QString TQyrZorvModule::FnAnsi2Utf8(const QString& ACommand, const QStringList& AParams)
{
    return ZorvAnsi2Utf8(FunctionArg(AParams, 0, ACommand));
}

// ===========================================================================
// Vouchers

QString TQyrZorvModule::FnGutsch(const QString& ACommand, const QStringList& AParams)
{
    return NewVoucher(ACommand, AParams, false);
}

QString TQyrZorvModule::FnGutsch2(const QString& ACommand, const QStringList& AParams)
{
    return NewVoucher(ACommand, AParams, true);
}

// Parameters in order: adrnr, code, value, remark, start of validity, for the second form also the
// end of validity, and last an optional connection. The number is found first, then the row is
// inserted, and the code with the number appended is returned.
QString TQyrZorvModule::NewVoucher(const QString& ACommand, const QStringList& AParams, bool ASecond)
{
    // Also the index of the optional connection, which follows the required parameters directly: 5
    // for $ZORV_GUTSCH, 6 for $ZORV_GUTSCH2.
    const int need = ASecond ? 6 : 5;
    if (AParams.size() < need)
        Fail(ACommand + QStringLiteral(" Anzahl der Parameter zu gering"));
    const QString con = AParams.size() > need ? AParams.at(need) : kDefault;
    NeedConnection(ACommand, con);
    const QString code = AParams.at(1);
    const QString query = QStringLiteral("gutsch");
    TdataMain& dm = Dm();

    // 1. The number.
    TQyrParams* q = nullptr;
    // Code K takes the lowest number not yet used. Candidates are t.zahl above 100 plus 15000
    // times a factor from 1 to 99, so with whole numbers the lowest possible is 101 + 15000 =
    // 15101. The outer join to mgs with the "is null" test drops the numbers already given out.
    if (code == u"K") {
        q = dm.QueryPrepare(
            con, query,
            QStringLiteral("select min(t.zahl + 15000 * t2.zahl) as nr   from velkor.stamm_tage t left outer join "
                           "velkor.stamm_tage t2 on t2.zahl between 1 and 99 left outer join mgs m on "
                           "m.gutschein_code = 'K' and m.gutschein_nr = t.zahl  + 15000 * t2.zahl where t.zahl > "
                           "100 and m.gutschein_nr is null"));
    } else {
        // Other codes continue from their highest number. A code that has no voucher yet yields
        // NULL and ends in the error below, so its first row has to exist beforehand.
        q = dm.QueryPrepare(con, query,
                            QStringLiteral("select max(gutschein_nr) from mgs where gutschein_code = :code"));
        q->ParamAsString(QStringLiteral("code"), code);
    }
    TQyrDataSet* ds = dm.QueryOpen(con, query);
    // max() and min() give one row of NULL when nothing qualifies.
    if (ds->Eof() || ds->IsNull(0))
        Fail(ACommand + QStringLiteral(" Sequenz lieferte keinen Wert"));
    QString number = ZorvValueText(ds->Value(0));
    dm.QueryClose(con, query);
    if (code != u"K") {
        // For $ZORV_GUTSCH the last two digits are the year: 12324 is cut to 123, raised to 124
        // and in 2025 becomes 12425. $ZORV_GUTSCH2 simply adds one, so 12324 becomes 12325. The
        // lower bound of 0 matters because left() with a negative count would return the whole
        // text.
        const QString base = ASecond ? number : number.left(std::max<qsizetype>(0, number.size() - 2));
        number = IntToStr(StrToInt64(base) + 1);
        if (!ASecond)
            number += IntToStr(QyrNow().date().year() - 2000);
    }

    // 2. The voucher.
    const QDate today = QyrNow().date();
    q = dm.QueryPrepare(
        con, query,
        QStringLiteral("INSERT INTO mgs (mndtid, adrnr, gutschein_code, gutschein_nr, datum_gueltigbis, refmndtid, "
                       "bit_pro_person, wert, bemerkung, datum_gueltigab, bit_entwertet) VALUES (1, :adrnr, "
                       ":prefix, :gutschein_nr, :datum_gueltigbis, 28,  'N', :wert, :bemerkung, :datum_gueltigab, "
                       "'N')"));
    q->ParamAsString(QStringLiteral("adrnr"), AParams.at(0));
    q->ParamAsString(QStringLiteral("prefix"), code);
    q->ParamAsString(QStringLiteral("gutschein_nr"), number);
    q->ParamAsString(QStringLiteral("wert"), AParams.at(2));
    q->ParamAsString(QStringLiteral("bemerkung"), AParams.at(3));
    // $ZORV_GUTSCH runs to the end of the current month two years on: from 15 March 2025 the first
    // of March plus 25 months is 1 April 2027, less a day 31 March 2027. $ZORV_GUTSCH2 uses its
    // sixth parameter if it reads as a date, else the present moment plus 365 days.
    QDateTime until;
    TDateTime given = 0;
    if (!ASecond)
        until = LocalMidnight(QDate(today.year(), today.month(), 1).addMonths(25).addDays(-1));
    else if (TryStrToDateTime(AParams.at(5), given))
        until = QDateTimeFromDateTime(given);
    else
        until = QyrNow().addDays(365);
    q->ParamAsDateTime(QStringLiteral("datum_gueltigbis"), until);
    // "now" in any case starts the voucher today at midnight. Other text, an empty one included,
    // gives a fixed date long past, so the start holds nothing back.
    q->ParamAsDateTime(QStringLiteral("datum_gueltigab"), SameText(AParams.at(4), QStringLiteral("now"))
                                                              ? LocalMidnight(today)
                                                              : LocalMidnight(QDate(1940, 7, 27)));
    dm.QueryExecute(con, query);
    return code + number;
}

// ===========================================================================
// Age discount

QString TQyrZorvModule::FnEaRabatt(const QString& ACommand, const QStringList& AParams)
{
    if (AParams.size() != 2)
        Fail(ACommand + QStringLiteral(" Anzahl der Parameter ungleich 2"));
    TdataMain& dm = Dm();
    const QString query = QStringLiteral("earabatt");
    // A traveller whose hbucher is 0 counts as the own booker. The order by lfdnrz has to stay,
    // since the sorting and the summing below both take a change of that value as the start of a
    // new group.
    TQyrParams* q = dm.QueryPrepare(
        kDefault, query,
        QStringLiteral("select m.lfdnrz, b.datum, v.gebdatum, b.fahrpreis from mtf m inner join buf b on b.aktion "
                       "= m.aktion and b.tournr = m.tournr inner join vasd v on v.adrnr = m.adrnr where m.aktion = "
                       ":aktion and (case when m.hbucher = 0 then m.adrnr else m.hbucher end) = :booker "
                       "order by m.lfdnrz"));
    BindIntOrText(q, QStringLiteral("aktion"), AParams.at(0));
    BindIntOrText(q, QStringLiteral("booker"), AParams.at(1));
    struct TRow
    {
        QString Group;
        double Age;
        TQyrCurrency Fare;
    };
    std::vector<TRow> rows;
    TQyrDataSet* ds = dm.QueryOpen(kDefault, query);
    for (ds->First(); ds->Active() && !ds->Eof(); ds->Next()) {
        // Age at the tour date in years, to two decimals.
        const double days = ZorvValueDateTime(ds->Value(1)) - ZorvValueDateTime(ds->Value(2));
        // The rounded age decides the class, so a birthday just ahead can already count: 3651 days
        // are 9.9959 years, rounded to 10.00, and fall in the class from 10 on.
        const double age = std::round(days / 365.25 * 100.0) / 100.0;
        const double fare = ds->Value(3).toDouble();
        rows.push_back({ZorvValueText(ds->Value(0)), age, TQyrCurrency::FromDouble(fare)});
    }
    dm.QueryClose(kDefault, query);
    // Within a group (its rows are adjacent) the oldest come first.
    for (auto from = rows.begin(); from != rows.end();) {
        const auto to = std::find_if(from, rows.end(), [&](const TRow& r) { return r.Group != from->Group; });
        // Stable, so travellers of equal age keep the order in which they were read.
        std::stable_sort(from, to, [](const TRow& a, const TRow& b) { return a.Age > b.Age; });
        from = to;
    }
    // The two oldest of each group add nothing. From the third on, the fare counts in full below
    // 10 years, by half below 16 and by a fifth below 100; from 100 on nothing is added. Ages 40,
    // 38, 12 and 8 at a fare of 100 give 0 + 0 + 50 + 100 = 150.
    TQyrCurrency sum;
    QString group;
    int counter = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i == 0 || rows[i].Group != group)
            counter = 0;
        group = rows[i].Group;
        ++counter;
        if (counter < 3)
            continue;
        const TRow& r = rows[i];
        if (r.Age < 10)
            sum += r.Fare;
        else if (r.Age < 16)
            sum += r.Fare / TQyrCurrency::FromInt(2);
        else if (r.Age < 100)
            sum += r.Fare / TQyrCurrency::FromInt(5);
    }
    return CurrToStr(sum);
}

// ===========================================================================
// Sound codes

qint64 TQyrZorvModule::ZorvSoundexCode(const QString& AQyrConName, const QString& AText, int ALength, QChar AKind)
{
    TdataMain& dm = Dm();
    const QString query = QStringLiteral("soundex");
    const TZorvFunctionSql& sql = Context().Shared().Get<TZorvSqlTexts>().Functions;
    // Only a capital O selects the SoundexO text; any other kind gets SoundexN. The code is worked
    // out by the database, so each call costs a query.
    TQyrParams* q = dm.QueryPrepare(AQyrConName, query, AKind == u'O' ? sql.SoundexO : sql.SoundexN);
    // A null query is taken as an unknown connection, which is why $ZORV_SOUNDEX needs no
    // NeedConnection of its own.
    if (!q)
        Fail(QStringLiteral("$ZORV_SOUNDEX: connection not found: ") + AQyrConName);
    q->ParamAsString(QStringLiteral("text"), AText);
    q->ParamAsInteger(QStringLiteral("len"), ALength);
    TQyrDataSet* ds = dm.QueryOpen(AQyrConName, query);
    const qint64 code = ds->Eof() ? 0 : ZorvValueInt(ds->Value(0));
    dm.QueryClose(AQyrConName, query);
    return code;
}

QString TQyrZorvModule::FnSoundex(const QString& ACommand, const QStringList& AParams)
{
    if (AParams.size() < 3)
        Fail(ACommand + QStringLiteral(" Anzahl der Parameter zu gering"));
    // Parameters are kind, length, text and an optional connection. A kind that does not begin
    // with o or O, even an empty one, means N, and a length that is no number becomes 5.
    const QChar kind = AParams.at(0).startsWith(QLatin1Char('O'), Qt::CaseInsensitive) ? u'O' : u'N';
    const int length = StrToIntDef(AParams.at(1), 5);
    const QString con = AParams.size() > 3 ? AParams.at(3) : kDefault;
    return IntToStr(ZorvSoundexCode(con, AParams.at(2), length, kind));
}

// ===========================================================================
// Keywords

void TQyrZorvModule::KwSpltStrhnr()
{
    const TZorvStreetSplit split = ZorvSplitStreet(ParamStringReplaced(QStringLiteral("z"), QString()));
    ReaderInter()->SetVarOrValue(QStringLiteral("str"), split.Street);
    ReaderInter()->SetVarOrValue(QStringLiteral("hnr"), split.HouseNumber);
}

// Finds the adrnr of a person in asd in two steps: by e-mail backed by a second feature, and if
// that finds nothing, by sound codes with a similarity score. The step that succeeded is reported
// as resulttyp, E or M.
void TQyrZorvModule::KwAsdAdrnr()
{
    const QString keyword = ReaderInter()->LineF();
    const QString db = ParamStringReplacedLower(QStringLiteral("db"), kDefault);
    const int anrede = ParamInteger(QStringLiteral("anrede"), 1);
    const QString vorname = ParamStringReplaced(QStringLiteral("vorname"), QString());
    QString nachname = ParamStringReplaced(QStringLiteral("nachname"), QString());
    const QString strasse = ParamStringReplaced(QStringLiteral("strasse"), QString());
    const QString hnr = ParamStringReplaced(QStringLiteral("hnr"), QString());
    QString plz = ParamStringReplaced(QStringLiteral("plz"), QString());
    const QString gebdatIn = ParamStringReplaced(QStringLiteral("gebdat"), QString());
    const QString email = ParamStringReplaced(QStringLiteral("email"), QString());
    // The score a fuzzy match has to exceed; reaching it is not enough.
    const int proz = ParamInteger(QStringLiteral("proz"), 96);
    NeedConnection(keyword, db);

    // Preparation.
    if (!vorname.isEmpty()) {
        // Takes the first name out of a surname field that holds both, at its first occurrence and
        // in any case: "Anna" and "Anna Muster" leave " Muster". This must happen before the sound
        // code and the normal form are built from the surname.
        const qsizetype at = nachname.indexOf(vorname, 0, Qt::CaseInsensitive);
        if (at >= 0)
            nachname.remove(at, vorname.size());
    }
    // Restores a leading zero: 1067 becomes 01067, the form compared with plzExpr below.
    if (plz.size() == 4)
        plz.prepend(QLatin1Char('0'));
    TDateTime born = 0;
    const QString gebdat = TryStrToDateTime(gebdatIn, born) && born > 0
                               ? FormatDateTime(QStringLiteral("dd.mm.yyyy"), born)
                               : QString();
    // Only a full dd.mm.yyyy text counts. The flag steers both the SQL pieces that name :gebdat
    // and the binding of that parameter, and the two must stay in step.
    const bool withBirth = gebdat.size() == 10;
    // These codes are compared for equality with vornamemc, nachnamemc and strmc, so the kind N
    // and the lengths 2, 3 and 3 have to agree with how those columns were filled.
    const qint64 vnmc = ZorvSoundexCode(db, vorname, 2, u'N');
    const qint64 nnmc = ZorvSoundexCode(db, nachname, 3, u'N');
    const qint64 strmc = ZorvSoundexCode(db, strasse, 3, u'N');
    // The normal forms serve only the scoring in step 2, where the fields of each candidate pass
    // through the same functions.
    const QString nVorname = ZorvNormalForm(vorname, TZorvNormalKind::nkFirstName);
    const QString nNachname = ZorvNormalForm(nachname, TZorvNormalKind::nkPlain);
    const QString nStrasse = ZorvNormalForm(strasse, TZorvNormalKind::nkStreet);
    const QString nHnr = ZorvLeadingDigits(hnr);

    TdataMain& dm = Dm();
    const QString query = QStringLiteral("asdadrnr");
    const QString plzExpr = Context().Shared().Get<TZorvSqlTexts>().Functions.AsdPlz;
    // Binds what both searches have in common. Either SQL text must therefore name all of these
    // parameters; :email belongs to step 1 alone and is bound there.
    auto bind = [&](TQyrParams* q) {
        q->ParamAsString(QStringLiteral("plz"), plz);
        if (withBirth)
            q->ParamAsString(QStringLiteral("gebdat"), gebdat);
        q->ParamAsInteger(QStringLiteral("nnmc"), nnmc);
        q->ParamAsInteger(QStringLiteral("anrede"), anrede);
        q->ParamAsInteger(QStringLiteral("strmc"), strmc);
        q->ParamAsInteger(QStringLiteral("vnmc"), vnmc);
    };
    QString result;
    QString resultType;

    // Step 1: exact search by e-mail.
    if (!email.isEmpty()) {
        // The e-mail alone never suffices, as several people may share one. Each branch repeats it
        // and adds more: surname code with anrede, the birth date, or postcode with street and
        // first name codes.
        QString sql = QStringLiteral("select adrnr from asd  where (email = :email and nachnamemc = :nnmc  and anrede "
                                     "= :anrede) ");
        if (withBirth)
            sql += QStringLiteral(" or (email = :email and gebdatum = :gebdat) ");
        // Only the first row is used, so the ranking picks the result. The first true branch of
        // the case counts: a row with ag 999 and a matching street code ranks 3, not 12.
        sql += QStringLiteral(" or (email = :email and ") + plzExpr + QStringLiteral(" = :plz ") +
               QStringLiteral("and strmc = :strmc and vornamemc = :vnmc) ") +
               QStringLiteral(" order by case when ag in (1, 900) then 1 ") +
               QStringLiteral(" when strmc = :strmc and vornamemc = :vnmc then 2 ") +
               QStringLiteral(" when strmc = :strmc then 3 ") + QStringLiteral(" when vornamemc = :vnmc then 4 ") +
               QStringLiteral(" when ag in (999, 998) then 12 else 23 end ");
        TQyrParams* q = dm.QueryPrepare(db, query, sql);
        bind(q);
        q->ParamAsString(QStringLiteral("email"), email);
        TQyrDataSet* ds = dm.QueryOpen(db, query);
        if (!ds->Eof()) {
            result = ZorvValueText(ds->Value(QStringLiteral("adrnr")));
            resultType = QStringLiteral("E");
        }
        dm.QueryClose(db, query);
    }

    // Step 2: fuzzy search by sound codes, scored by the normal forms.
    if (resultType.isEmpty()) {
        // Postcode and anrede must match in every case. Without a birth date all three sound codes
        // are needed as well.
        QString sql = QStringLiteral("select * from asd  where ") + plzExpr +
                      QStringLiteral(" = :plz and anrede = :anrede and  ((nachnamemc = :nnmc and vornamemc = :vnmc "
                                     "and strmc = :strmc) ");
        // With a birth date, any three of the four features surname, first name, street and birth
        // date are enough, so one differing feature does not lose the candidate.
        if (withBirth)
            sql += QStringLiteral(" or (nachnamemc = :nnmc and vornamemc = :vnmc and gebdatum = :gebdat)  or "
                                  "(nachnamemc = :nnmc and gebdatum = :gebdat and strmc = :strmc)  or (gebdatum = "
                                  ":gebdat and vornamemc = :vnmc and strmc = :strmc) ");
        // Closes the bracket opened in the first piece. Without it the added "or" branches would
        // escape the condition on postcode and anrede.
        sql += QStringLiteral(")");
        TQyrParams* q = dm.QueryPrepare(db, query, sql);
        bind(q);
        TQyrDataSet* ds = dm.QueryOpen(db, query);
        // Uses the script function $LEVENSHTEIN through the interpreter; an answer that is no
        // number counts as distance 0.
        auto distance = [this](const QString& a, const QString& b) {
            return StrToIntDef(Inter()->ReplaceFunction(QStringLiteral("$LEVENSHTEIN"), {a, b}), 0);
        };
        auto percent = [&](const QString& a, const QString& b) {
            return ZorvPairPercent(distance(a, b), a, b);
        };
        double best = 0;
        QString bestAdrnr;
        for (ds->First(); ds->Active() && !ds->Eof(); ds->Next()) {
            auto field = [ds](const char* AName) { return ZorvValueText(ds->Value(QString::fromLatin1(AName))); };
            const double sum =
                percent(nVorname, ZorvNormalForm(field("vorname"), TZorvNormalKind::nkFirstName)) +
                percent(nNachname, ZorvNormalForm(field("nachname"), TZorvNormalKind::nkPlain)) +
                percent(nStrasse, ZorvNormalForm(field("str"), TZorvNormalKind::nkStreet)) +
                percent(nHnr, ZorvLeadingDigits(field("hnr")));
            // The percentages measure difference, so a smaller sum scores higher: a sum of 10
            // gives 98, a sum of 20 gives 96 and already fails the default limit.
            const double score = 100.0 - sum / 5.0;
            // Strictly greater, so of several equal candidates the one read first stays.
            if (score > best) {
                best = score;
                bestAdrnr = field("adrnr");
            }
        }
        dm.QueryClose(db, query);
        if (best > proz) {
            // Passed through an integer, so the result is a plain number, whereas step 1 hands on
            // the text as read.
            result = IntToStr(StrToInt64(bestAdrnr));
            resultType = QStringLiteral("M");
        }
    }

    // Step 3.
    ReaderInter()->SetVarOrValue(QStringLiteral("result"), result);
    ReaderInter()->SetVarOrValue(QStringLiteral("resulttyp"), resultType);
}
