#include "data/DataHistSql.h"

#include "data/QyrSystemTables.h"
#include "data/DataMain.h"

std::function<void(const QString&, const QString&)>& TDataHistSql::OnNotice()
{
    static std::function<void(const QString&, const QString&)> handler;
    return handler;
}

QString TDataHistSql::RefreshLookup(const QString& ADriverName, const QString& AName, TQyrGeneration AGen)
{
    Q_UNUSED(AName);   // the list's name is the parameter kname
    using namespace QyrGeneration;
    const bool newNames = AGen == bg302 || AGen == bg303 || AGen == bg303ZORV;
    QString sql;
    if (dataMain && dataMain->DefaultCon()) {
        TQyrSystemTables tables(*dataMain);
        dataMain->DefaultCon()->RunTolerant([&] {
            sql = tables.GetSqlTextFromDevtext(newNames ? QStringLiteral("_system_lookup_202")
                                                        : QStringLiteral("_system_lookup"));
        });
    }
    if (!sql.isEmpty())
        return sql;

    if (OnNotice())
        OnNotice()(QStringLiteral("Hinweis"), QStringLiteral("SQL-Texte aus dem Code"));
    const QString driver = ADriverName.toLower();
    if (driver == QLatin1String("firebird"))
        return QStringLiteral(
            "select i.ckey, coalesce(t.cvalue, coalesce(t2.cvalue, i.cvalue)) as cvalue from data_list l "
            "inner join data_list_item i on i.data_list_id = l.data_list_id "
            "left outer join translate_list_item t on t.data_list_item_id = i.data_list_item_id "
            "and t.translate_language_id = :klangid "
            "left outer join translate_list_item t2 on t2.data_list_item_id = i.data_list_item_id "
            "and t2.translate_language_id = :klangid2 "
            "where l.name = :kname order by i.csort, i.ckey");
    if (driver == QLatin1String("postgres") || (driver == QLatin1String("sqlite") && newNames))
        return QStringLiteral(
            "select i.ckey, ifnull(t.cvalue, ifnull(t2.cvalue, i.cvalue)) as cvalue from data_list l "
            "inner join data_list_item i on i.data_list_id = l.data_list_id and i.status < 7 "
            "left outer join translate_list_item t on t.data_list_item_id = i.data_list_item_id "
            "and t.translate_language_id = :klangid "
            "left outer join translate_list_item t2 on t2.data_list_item_id = i.data_list_item_id "
            "and t2.translate_language_id = :klangid2 "
            "where l.name = :kname order by i.csort, i.ckey");
    if (driver == QLatin1String("sqlite"))
        return QStringLiteral(
            "select i.key, ifnull(t.value, ifnull(t2.value, i.value)) as value from data_list l "
            "inner join data_list_item i on i.data_list_id = l.data_list_id and i.status < 7 "
            "left outer join translate_list_item t on t.data_list_item_id = i.data_list_item_id "
            "and t.translate_language_id = :klangid "
            "left outer join translate_list_item t2 on t2.data_list_item_id = i.data_list_item_id "
            "and t2.translate_language_id = :klangid2 "
            "where l.name = :kname order by i.sort, i.key");
    return QString();
}
