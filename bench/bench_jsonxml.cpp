// Parse and write rate and peak memory of the JSON and XML document models
// on one file: bench/jsonxml_bench.sh runs it next to python3 and RapidJSON.
//   bench_jsonxml json|xml FILE [ROUNDS]
// Prints one line: parse_mb_s=… write_mb_s=… write_utf8_mb_s=… peak_ratio=…
// cold_mb_s=… (MB of the file's bytes per second, best of ROUNDS; writing to
// a text and to UTF-8 bytes; peak resident memory of the first parse, less
// what the process held before reading the file, over the file size; the
// rate of the first parse of the process).

#include "modules/json/QyrJsonModule.h"
#include "modules/xml/QyrXmlModule.h"

#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Resident memory now, from /proc (bytes).
long long ResidentNow()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

long long ResidentPeak()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

template <class TRoot, class TDocument, class TParse, class TWrite, class TWriteUtf8>
void Run(const TDocument& AText, double AMegabytes, int ARounds, long long ABaseline, long long AFileSize, TParse AParse,
         TWrite AWrite, TWriteUtf8 AWriteUtf8)
{
    double parseBest = 1e30, writeBest = 1e30, writeUtf8Best = 1e30, parseCold = 0;
    double peakRatio = 0;
    for (int round = 0; round < ARounds; ++round) {
        TRoot root;
        QElapsedTimer t;
        t.start();
        AParse(&root, AText);
        parseBest = std::min(parseBest, t.nsecsElapsed() / 1e9);
        if (round == 0) {
            // The first parse of the process touches fresh memory: the cold rate.
            parseCold = t.nsecsElapsed() / 1e9;
            peakRatio = double(ResidentPeak() - ABaseline) / double(AFileSize);
        }
        t.restart();
        const QString written = AWrite(&root);
        writeBest = std::min(writeBest, t.nsecsElapsed() / 1e9);
        if (written.size() < AText.size() / 2)
            std::fprintf(stderr, "written text is too short: %lld\n", static_cast<long long>(written.size()));
        t.restart();
        const QByteArray bytes = AWriteUtf8(&root);
        writeUtf8Best = std::min(writeUtf8Best, t.nsecsElapsed() / 1e9);
        if (bytes.size() < AText.size() / 2)
            std::fprintf(stderr, "written bytes are too short: %lld\n", static_cast<long long>(bytes.size()));
    }
    std::printf("parse_mb_s=%.1f write_mb_s=%.1f write_utf8_mb_s=%.1f peak_ratio=%.2f cold_mb_s=%.1f\n",
                AMegabytes / parseBest, AMegabytes / writeBest, AMegabytes / writeUtf8Best, peakRatio,
                AMegabytes / parseCold);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_jsonxml json|xml FILE [ROUNDS]\n");
        return 2;
    }
    const std::string kind = argv[1];
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const long long baseline = ResidentNow();
    // Documents are parsed from the file's own bytes (UTF-8).
    QByteArray bytes;
    long long fileSize = 0;
    {
        QFile f(QString::fromLocal8Bit(argv[2]));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        bytes = f.readAll();
        fileSize = bytes.size();

    }
    const double mb = fileSize / 1e6;
    if (kind == "json") {
        Run<TQyrJsonNode>(
            bytes, mb, rounds, baseline, fileSize,
            [](TQyrJsonNode* ARoot, const QByteArray& ABytes) { TQyrJsonModule::ParseUtf8(ARoot, ABytes); },
            [](TQyrJsonNode* ARoot) { return ARoot->GetText(QyrJsonMode::jmFlat, 0); },
            [](TQyrJsonNode* ARoot) { return ARoot->GetTextUtf8(QyrJsonMode::jmFlat, 0); });
    } else {
        Run<TQyrXmlNode>(
            bytes, mb, rounds, baseline, fileSize,
            [](TQyrXmlNode* ARoot, const QByteArray& ABytes) { TQyrXmlModule::ParseUtf8(ARoot, ABytes); },
            [](TQyrXmlNode* ARoot) { return ARoot->GetText(QyrXmlMode::xmFlat, 0); },
            [](TQyrXmlNode* ARoot) { return ARoot->GetTextUtf8(QyrXmlMode::xmFlat, 0); });
    }
    return 0;
}
