// #zorv_ldap_open and the two functions that read its current row,
// $LDAP_DATA and $LDAP_GUID.

#include "modules/zorv/QyrZorvModule.h"

#include "base/QyrError.h"
#include "modules/zorv/DataWD.h"
#include "modules/zorv/ZorvLdapQuery.h"
#include "modules/zorv/ZorvText.h"

#include <limits>

namespace {

const QString kProcedure = QStringLiteral("#zorv_ldap_open");

}  // namespace

// Runs the directory search once and then the script command for each row. The rows and the index
// of the current one live in TdataWD, which is how $LDAP_DATA and $LDAP_GUID inside the command
// find their entry.
void TQyrZorvModule::KwLdapOpen()
{
    // Checked before the buffer is fetched, so a false condition leaves the query text in SQL
    // buffer 1.
    if (!ParamBooleanReplaced(QStringLiteral("cnd"), true))
        return;
    const int max = ParamInteger(QStringLiteral("m"), std::numeric_limits<int>::max());
    // ern goes on as written and wins over er, which has its replacements done here, once and
    // before any row is current.
    QString command = ParamString(QStringLiteral("ern"), QString());
    if (command.isEmpty())
        command = ParamStringReplaced(QStringLiteral("er"), QString());
    const bool nex = ParamBooleanReplaced(QStringLiteral("nex"), false);
    TdataWD& wd = WD();
    QString text;
    FInter->GetSqlAndClear(1, text);

    // Drops what an earlier run left behind; an exception out of its loop skips the close at the
    // end.
    wd.LdapClose();
    try {
        wd.LdapQuery = ZorvParseLdapQuery(text);
        wd.LdapRows = TQyrLdapClient::Search(wd.LdapQuery.Search, wd.LdapBind);
    } catch (const EQyrError& e) {
        Fail(kProcedure + QStringLiteral(": ") + e.message());
    }
    TQyrCustomInterpreter* level = ReaderInter();
    int count = 0;
    for (int row = 0; row < int(wd.LdapRows.Rows.size()); ++row) {
        // Set before EachRow, because the functions called by the command read this index.
        wd.LdapRow = row;
        level->EachRow(QString(), command, kProcedure, false, nex);
        ++count;
        // Tested after the row has run: at least one row is processed even with m = 0, and the
        // message also appears when there are exactly m rows.
        if (count >= max) {
            Log(QStringLiteral("I"), QStringLiteral("#zorv_ldap_open, Max (%1) reached, loop aborted").arg(max));
            break;
        }
        if (Inter()->ProgressAborted()) {
            Log(QStringLiteral("I"), QStringLiteral("#zorv_ldap_open, loop by user aborted"));
            break;
        }
    }
    wd.LdapClose();
}

// A field the query did not list is an error, but a listed one that this entry lacks gives an
// empty list. A query without listed columns accepts any name. The reference points into the
// current rows, so it must not be kept beyond them.
const QList<QByteArray>& TQyrZorvModule::LdapField(const QString& ACommand, const QString& AField)
{
    static const QList<QByteArray> none;
    TdataWD& wd = WD();
    // The errors of a data set: raised, not logged, so that nex of the loop
    // turns them into warnings.
    if (wd.LdapRow < 0 || wd.LdapRow >= int(wd.LdapRows.Rows.size()))
        throw EQyrError(ACommand + QStringLiteral(": no current directory row"));
    const QStringList& columns = wd.LdapQuery.Columns;
    if (!columns.isEmpty() && !columns.contains(AField, Qt::CaseInsensitive))
        throw EQyrError(ACommand + QStringLiteral(": field not found: ") + AField);
    const TQyrLdapEntry& entry = wd.LdapRows.Rows[size_t(wd.LdapRow)];
    const auto it = entry.Values.constFind(AField.toLower());
    return it == entry.Values.constEnd() ? none : *it;
}

QString TQyrZorvModule::FnLdapData(const QString& ACommand, const QStringList& AParams)
{
    if (AParams.isEmpty())
        Fail(ACommand + QStringLiteral(" Anzahl der Parameter zu gering"));
    const QString field = AParams.at(0);
    if (field.compare(QStringLiteral("ADsPath"), Qt::CaseInsensitive) == 0) {
        // Called only for its checks of row and column; the path itself is built from server and
        // Dn.
        LdapField(ACommand, field);
        const TdataWD& wd = WD();
        return wd.LdapQuery.Server + QLatin1Char('/') + wd.LdapRows.Rows[size_t(wd.LdapRow)].Dn;
    }
    QStringList texts;
    for (const QByteArray& v : LdapField(ACommand, field))
        texts << QString::fromUtf8(v);
    // Several values of one attribute come as one text.
    return texts.join(QStringLiteral("; "));
}

QString TQyrZorvModule::FnLdapGuid(const QString& ACommand, const QStringList& AParams)
{
    const QList<QByteArray>& values = LdapField(ACommand, FunctionArg(AParams, 0, ACommand));
    // Only the first value is converted; an attribute without values gives an empty text.
    return values.isEmpty() ? QString() : ZorvGuidText(values.first());
}
