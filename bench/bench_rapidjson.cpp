// RapidJSON's DOM parser and writer on one file, the reference for what a
// JSON parser can do (bench/jsonxml_bench.sh).
//   bench_rapidjson FILE [ROUNDS]
// Prints parse_mb_s=… write_mb_s=… peak_ratio=… as bench_jsonxml does.

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The second field of statm counts resident pages; the factor 4096 turns it into bytes for 4 KiB
// pages, so 1000 pages give 4,096,000.
long long ResidentNow()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// Linux reports ru_maxrss in KiB. It is a high-water mark that never falls, so later work can only
// raise it.
long long ResidentPeak()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

double Seconds(std::chrono::steady_clock::time_point AStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_rapidjson FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    // Taken before the file is read, so the peak ratio includes the input text as well as the DOM.
    const long long baseline = ResidentNow();
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const double mb = text.size() / 1e6;
    double parseBest = 1e30, writeBest = 1e30, peakRatio = 0;
    for (int round = 0; round < rounds; ++round) {
        rapidjson::Document doc;
        auto t = std::chrono::steady_clock::now();
        // This overload leaves text unmodified, so each round parses the same input into a fresh
        // document.
        doc.Parse(text.c_str(), text.size());
        parseBest = std::min(parseBest, Seconds(t));
        if (doc.HasParseError()) {
            std::fprintf(stderr, "parse error at %zu\n", doc.GetErrorOffset());
            return 1;
        }
        // Read before the first write, otherwise the output buffer would count towards the parse
        // peak.
        if (round == 0)
            peakRatio = double(ResidentPeak() - baseline) / double(text.size());
        t = std::chrono::steady_clock::now();
        // Created after the clock starts, so growing the buffer is part of the write time.
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        doc.Accept(writer);
        writeBest = std::min(writeBest, Seconds(t));
    }
    // The fastest round counts: 25 MB with a best parse of 0.05 s prints 500.0.
    std::printf("parse_mb_s=%.1f write_mb_s=%.1f peak_ratio=%.2f\n", mb / parseBest, mb / writeBest, peakRatio);
    return 0;
}
