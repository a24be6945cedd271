// The :name scanner: what is a parameter and what stays SQL text.

#include "sql/QyrParams.h"

#include <gtest/gtest.h>

namespace {

struct ScanCase {
    const char* sql;
    const char* expected;   // the text handed to the driver
    const char* names;      // distinct names, comma-separated
    const char* order;      // index into names per "?", comma-separated
};

const ScanCase kCases[] = {
    {"select * from t where a = :a and b = :Bee_1", "select * from t where a = ? and b = ?", "a,Bee_1", "0,1"},
    {"where a = :id or c = :ID or d = :x", "where a = ? or c = ? or d = ?", "id,x", "0,0,1"},
    {"select 'x :a y', :b", "select 'x :a y', ?", "b", "1"},
    {"select 'it''s :a', :b", "select 'it''s :a', ?", "b", "1"},
    {"select \"col:a\", \"q\"\":c\" from t where x = :b", "select \"col:a\", \"q\"\":c\" from t where x = ?", "b", "1"},
    {"select `m:a` from t where x = :b", "select `m:a` from t where x = ?", "b", "1"},
    {"select x::int, :b::text, y:::c", "select x::int, ?::text, y:::c", "b", "1"},
    {"-- note :a\nselect :b", " \nselect ?", "b", "1"},
    {"/* :a */ select :b /* plain */", "  select ? /* plain */", "b", "1"},
    {"select $$ :a $$, :b", "select $$ :a $$, ?", "b", "1"},
    {"select $fn$ :a $x$ :c $fn$, :b", "select $fn$ :a $x$ :c $fn$, ?", "b", "1"},
    {"select E'\\' :a', :b", "select E'\\' :a', ?", "b", "1"},
    {"select a$b, $1, :c", "select a$b, $1, ?", "c", "1"},
    {"select @v := 1, arr[1:2], 'unterminated :a", "select @v := 1, arr[1:2], 'unterminated :a", "", ""},
    {"select :\xc3\xa4nd, :_u", "select ?, ?", "\xc3\xa4nd,_u", "0,1"},
    {"select ':' || :a ||':'", "select ':' || ? ||':'", "a", "1"},
    {"trailing :", "trailing :", "", ""},
    {"", "", "", ""},
};

} // namespace

// MySQL: a backslash escapes a quote in every string, so the string goes on.
TEST(DbParamScanner, BackslashEscapesInEveryString)
{
    const QString sql = QStringLiteral("select 'it\\'s :a', \"q\\\":c\", `b\\`, :d");
    const TQyrSqlParamScan mysql = ScanSqlParams(sql, true);
    EXPECT_EQ(mysql.Names, QStringList{QStringLiteral("d")});
    EXPECT_EQ(mysql.Sql, QStringLiteral("select 'it\\'s :a', \"q\\\":c\", `b\\`, ?"));
    // Elsewhere the string ends at the quote after the backslash.
    EXPECT_TRUE(ScanSqlParams(sql).Names.contains(QStringLiteral("a")));
}

TEST(DbParamScanner, CaseTable)
{
    for (const ScanCase& c : kCases) {
        const QString sql = QString::fromUtf8(c.sql);
        const TQyrSqlParamScan scan = ScanSqlParams(sql);
        EXPECT_EQ(scan.Sql, QString::fromUtf8(c.expected)) << c.sql;
        EXPECT_EQ(scan.Names.join(u','), QString::fromUtf8(c.names)) << c.sql;
        QStringList order;
        for (int ix : scan.Occurrences)
            order << QString::number(ix);
        const QString expectedOrder = QString::fromUtf8(c.order);
        // "1" in the table marks a single occurrence of the only name.
        EXPECT_EQ(order.join(u','), expectedOrder == u"1" ? QStringLiteral("0") : expectedOrder) << c.sql;
    }
}
