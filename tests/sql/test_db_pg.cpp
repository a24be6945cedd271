// PostgreSQL alone: refused connects, time zones and types of the server.

#include "tests/sql/DbTestBackend.h"

#include "base/QyrError.h"

#include <QElapsedTimer>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace qyrtest;

namespace {

// Runs against a PostgreSQL server and checks connect errors, the connect time-out and how zoned
// timestamps, money and numeric columns read back. The helper here turns one connection attempt
// into text, either the message of the EQyrError or the marker "<connected>", so the connect tests
// compare strings. The time-out test pairs it with a local socket whose port goes into the
// connection options. The type test needs none of this and sends one row through a prepared insert
// and a prepared select.
QString ConnectError(const TQyrConnectSettings& ASettings)
{
    try {
        QSqlDatabase db = OpenSqlConnection(ASettings);
        CloseSqlConnection(db);
    } catch (const EQyrError& e) {
        return e.message();
    }
    return QStringLiteral("<connected>");
}

class DbPgOnly : public DbFixture {};

// A socket on 127.0.0.1 that accepts connections into its backlog and never answers.
class SilentListener {
public:
    SilentListener()
    {
        FFd = socket(AF_INET, SOCK_STREAM, 0);
        // Zero-filled, so sin_port is 0 and bind lets the kernel pick a free port.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // FPort is set only if the whole chain succeeds; getsockname is what reveals the port the
        // kernel chose. With no accept call, the kernel still completes the TCP handshake, so the
        // client connects and then waits.
        if (FFd >= 0 && bind(FFd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(FFd, 4) == 0 &&
            getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            FPort = ntohs(addr.sin_port);
    }
    ~SilentListener()
    {
        if (FFd >= 0)
            close(FFd);
    }
    int Port() const { return FPort; }

private:
    int FFd = -1;
    // In host byte order; 0 means the socket could not be set up.
    int FPort = 0;
};

} // namespace

QYR_PG_TEST_SUITE(DbPgOnly);

TEST_P(DbPgOnly, RefusedConnectsNameTheCauseButNotThePassword)
{
    TQyrConnectSettings s = DbSettings();
    s.ProviderName = QStringLiteral("POSTGRESQL");   // any case
    EXPECT_EQ(ConnectError(s), QStringLiteral("<connected>"));

    s.Password = QStringLiteral("Wrong-Secret-42");
    const QString wrong = ConnectError(s);
    EXPECT_TRUE(wrong.contains(QStringLiteral("password authentication failed"))) << wrong.toStdString();
    EXPECT_TRUE(wrong.startsWith(QStringLiteral("cannot connect to POSTGRESQL database \"")));
    EXPECT_FALSE(wrong.contains(QStringLiteral("Wrong-Secret-42")));

    // Starting again from the good settings keeps the wrong password from hiding the database
    // error.
    s = DbSettings();
    s.Database = QStringLiteral("no_such_db");
    EXPECT_TRUE(ConnectError(s).contains(QStringLiteral("no_such_db")));
}

TEST_P(DbPgOnly, UnreachableHostGivesUpAfterTheConnectTimeout)
{
    // A listening socket that never answers the start-up packet, and an address
    // that does not route: both end within the time-out.
    SilentListener silent;
    // Without a port the attempts would fail at once and prove nothing about the time-out.
    ASSERT_GT(silent.Port(), 0);
    for (const QString& server : {QStringLiteral("127.0.0.1"), QStringLiteral("10.255.255.1")}) {
        TQyrConnectSettings s = DbSettings();
        s.Server = server;
        s.Options = QStringList{QStringLiteral("port=%1").arg(silent.Port())};
        s.ConnectTimeoutSec = 2;
        QElapsedTimer timer;
        timer.start();
        const QString error = ConnectError(s);
        // Three seconds of slack over the 2-second time-out.
        EXPECT_LT(timer.elapsed(), 5000) << server.toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("cannot connect to PostgreSQL database"))) << error.toStdString();
        EXPECT_TRUE(error.contains(server)) << error.toStdString();
    }
}

TEST_P(DbPgOnly, ZonedTimestampsAndMoneyReadAsLocalValues)
{
    auto con = ConnectTestDb(false);
    Exec(*con, QStringLiteral("create table zoned (tz timestamptz, m money, n numeric(12,4))"));
    // In Central European zones the clocks go back that night and 02:30 occurs twice, so date and
    // time are compared below, not the instant.
    const QDateTime wall(QDate(2024, 10, 27), QTime(2, 30, 0, 500), Qt::LocalTime);
    TQyrParams* ins = QueryPrepare(con.get(), QStringLiteral("ins"), QStringLiteral("insert into zoned values (:t, :m, :n)"));
    ins->ParamAsDateTime(QStringLiteral("t"), wall);
    // Raw units are ten-thousandths: 123400 reads back as 12.34, and -5 as -0.0005, which needs
    // all four decimals of the numeric column.
    ins->ParamAsCurrency(QStringLiteral("m"), TQyrCurrency::FromRaw(123400));
    ins->ParamAsCurrency(QStringLiteral("n"), TQyrCurrency::FromRaw(-5));
    ins->Execute();
    QueryPrepare(con.get(), QStringLiteral("sel"), QStringLiteral("select tz, m, n, tz::text as txt from zoned"));
    TQyrDataSet* ds = QueryOpen(con.get(), QStringLiteral("sel"));
    EXPECT_EQ(ds->Value(QStringLiteral("tz")).toDateTime().time(), wall.time());
    EXPECT_EQ(ds->Value(QStringLiteral("tz")).toDateTime().date(), wall.date());
    EXPECT_EQ(ds->FieldLetter(1), u'C');
    EXPECT_DOUBLE_EQ(ds->Value(QStringLiteral("m")).toDouble(), 12.34);
    EXPECT_EQ(ds->FieldLetter(2), u'S');
    EXPECT_DOUBLE_EQ(ds->Value(QStringLiteral("n")).toDouble(), -0.0005);
}
