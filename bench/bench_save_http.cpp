// #save of a JSON grid against the curl command-line client: ROWS rows of 8
// text columns filled from a JSON document, every cell of every row changed,
// so the save sends each row's whole record as a PUT to its own URL on the
// loopback HTTP peer (tests/peers/http_peer.py, started by
// bench/save_http_bench.sh). The peer keeps what it got; the same requests
// (methods, URLs, bodies, Content-Type) then go out from one curl process
// (--parallel-max 1; curl keeps its connection, the save opens one per
// request). Each side runs ROUNDS times, alternating, with new texts each
// round; the median of the rounds' elapsed times counts.
// Goal: the save at least 0.5x curl's rate.
//   bench_save_http PEER_STATE [ROWS] [ROUNDS]

#include "bench/QyrBenchScriptRoot.h"
#include "modules/json/QyrJsonModule.h"
#include "modules/web/QyrWebModule.h"
#include "pages/QyrPage.h"
#include "pages/QyrPagePrimaryDiv.h"
#include "pages/QyrPageSegment.h"
#include "pages/QyrSgCell.h"
#include "pages/QyrSimpleGrid.h"
#include "platform/QyrHttpClient.h"
#include "tests/data/SysTablesTestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kColumns = 8;

QString CellText(int ARound, int ACol, int ARow)
{
    return QStringLiteral("r%1 c%2 row %3").arg(ARound).arg(ACol).arg(ARow);
}

QString Load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 0) : QStringLiteral("?");
}

// The requests the peer kept under its key since the last call.
QJsonArray Kept(const QString& ABase)
{
    TQyrHttpRequest request;
    request.Url = ABase + QStringLiteral("/kept/bench?clear=1");
    const TQyrHttpResponse response = TQyrHttpClient::Exchange(request);
    if (response.StatusCode != 200)
        qFatal("peer: %s", qPrintable(response.Error));
    return QJsonDocument::fromJson(response.Body).array();
}

// A curl config that sends AKept again, bodies from files in ADir.
QString CurlConfig(const QString& ABase, const QJsonArray& AKept, const QString& ADir)
{
    QString config;
    for (int i = 0; i < AKept.size(); ++i) {
        const QJsonObject o = AKept.at(i).toObject();
        const QString body = QStringLiteral("%1/b%2.json").arg(ADir).arg(i);
        QFile f(body);
        if (!f.open(QIODevice::WriteOnly) || f.write(o.value(QStringLiteral("body")).toString().toUtf8()) < 0)
            qFatal("cannot write %s", qPrintable(body));
        if (i > 0)
            config += QStringLiteral("next\n");
        config += QStringLiteral("url = \"%1%2\"\nrequest = \"%3\"\nheader = \"Content-Type: %4\"\n"
                                 "data-binary = \"@%5\"\noutput = \"/dev/null\"\n")
                      .arg(ABase, o.value(QStringLiteral("path")).toString(), o.value(QStringLiteral("method")).toString(),
                           o.value(QStringLiteral("content_type")).toString(), body);
    }
    const QString path = ADir + QStringLiteral("/curl.cfg");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(config.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        qFatal("usage: bench_save_http PEER_STATE [ROWS] [ROUNDS]");
    QFile stateFile(QString::fromLocal8Bit(argv[1]));
    if (!stateFile.open(QIODevice::ReadOnly))
        qFatal("no peer state %s", argv[1]);
    const int port = QJsonDocument::fromJson(stateFile.readAll()).object().value(QStringLiteral("http")).toInt();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const int rows = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    QTemporaryDir scratch;

    qyrtest::SysTablesEnv env(TTestDb::SQLite);
    TQyrBenchScriptRoot root(env.dm.get(), {QyrRegisterJsonModule, QyrRegisterWebModule});
    QJsonArray list;
    for (int r = 0; r < rows; ++r) {
        QJsonObject o{{QStringLiteral("id"), QString::number(r)}};
        for (int c = 1; c <= kColumns; ++c)
            o.insert(QStringLiteral("c%1").arg(c), QStringLiteral("loaded"));
        list.append(o);
    }
    root.Root->SetVariable(QStringLiteral("doc"),
                           QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("r"), list}}).toJson(QJsonDocument::Compact)));
    QString cols;
    for (int c = 1; c <= kColumns; ++c)
        cols += QStringLiteral("\n#grd_col f=c%1 q=json").arg(c);
    root.Must(QStringLiteral("#json_parse json=$VAR(doc)\n#frm y=page\n#page n=P\n#page_prim\n#page_cat c=C\n"
                             "#grd_seg n=s\n#grd_col f=id q=json") +
              cols + QStringLiteral("\n#grd_data q=json path=r uurl=%1/keep/bench/200/item/$GVAL(s,id,saverow)").arg(base));
    TQyrSimpleGrid* grid = root.Frm().Page()->PrimaryDivs()->FindSegmentByName(QStringLiteral("s"))->Grid();
    if (grid->RowCount(QyrGridRowType::rtData) != rows)
        qFatal("fill: %d rows", grid->RowCount(QyrGridRowType::rtData));
    Kept(base);

    std::printf("load before: %s\n", qPrintable(Load()));
    std::vector<double> save, curl, ratios;
    for (int round = 0; round < rounds; ++round) {
        for (int r = 0; r < rows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                grid->GetDataCells(c, r)->SetTextChange(CellText(round, c, r));
        QElapsedTimer t;
        t.start();
        root.Must(QStringLiteral("#save"));
        save.push_back(double(t.nsecsElapsed()) / 1e9);
        const QJsonArray kept = Kept(base);
        if (kept.size() != rows || !root.Log.filter(QStringLiteral("W:")).isEmpty())
            qFatal("the save sent %d of %d rows: %s", int(kept.size()), rows, qPrintable(root.Log.join(u'\n')));

        const QString config = CurlConfig(base, kept, scratch.path());
        QProcess process;
        t.restart();
        process.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-Z"),
                                               QStringLiteral("--parallel-max"), QStringLiteral("1"),
                                               QStringLiteral("-K"), config});
        if (!process.waitForFinished(600000) || process.exitCode() != 0)
            qFatal("curl failed: %s", process.readAllStandardError().constData());
        curl.push_back(double(t.nsecsElapsed()) / 1e9);
        const QJsonArray again = Kept(base);
        if (again.size() != rows || again.at(rows - 1) != kept.at(rows - 1))
            qFatal("curl sent %d of %d requests", int(again.size()), rows);
        ratios.push_back(curl.back() / save.back());
        std::printf("round %d: #save %6.0f, curl %6.0f requests/s, save/curl %.2f\n", round + 1,
                    rows / save.back(), rows / curl.back(), ratios.back());
    }
    std::printf("load after: %s\n", qPrintable(Load()));
    std::printf("#save of %d changed JSON rows (PUT each)  %8.0f requests/s (median)\n", rows,
                rows / QyrBenchMedian(save));
    std::printf("curl --parallel-max 1, the same requests  %8.0f requests/s (median)\n", rows / QyrBenchMedian(curl));
    std::printf("save/curl %.2f, median of %d rounds (goal >= 0.5)\n", QyrBenchMedian(ratios), rounds);
    return 0;
}
