// The conference window feeds three graphs every 500 ms and the pages rebuild
// their RTF documents on every repaint; both must stay far below a frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextDocument>
#include <cstdlib>
#include <memory>
#include <string>

#include "orvane/controls/RtfReader.h"
#include "orvane/controls/RtfTextDocument.h"
#include "orvane/controls/ScrollGraph.h"

namespace {

// Times a graph taking samples, the RTF parser alone, and the filling of a text document from RTF.
// The graph and document benchmarks call App() first, so that a QApplication exists before their
// Qt objects; the parser benchmark runs without one. Both RTF benchmarks draw their input from
// StatusDocument, built before the timed loop.
QApplication& App() {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "bench_client_controls";
    static char* argv[] = {name, nullptr};
    // Built on the first call only; the platform is set first because Qt reads it during
    // construction.
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

// The department count scales the text: 3 adds Department 0 to Department 2. The brace opened in
// the header is closed by the tail.
std::string StatusDocument(int departments) {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}}"
        "{\\colortbl ;\\red0\\green0\\blue0;}\\viewkind4\\uc1\\pard\\cf1\\ul\\b\\i\\f0\\fs40 Ann Lee\\par"
        "\\ulnone\\fs24\\par\\b0\\i0 Site:\\b\\tab\\i\\tab\\tab zarno.example\\par"
        "\\ulnone\\fs24 Departments:";
    for (int i = 0; i < departments; ++i) {
        rtf += "\\b0\\i0\\tab\\tab\\tab\\b\\i Department " + std::to_string(i) + "\\par";
    }
    return rtf + "\\b0\\i0 Available:\\tab\\tab\\b\\i Yes\\b0\\i0\\par}";
}

void BM_ScrollGraphSample(benchmark::State& state) {
    App();
    ScrollGraph graph;
    graph.InitProperties();
    graph.SetNumberOfLines(2);
    graph.resize(static_cast<int>(state.range(0)), 100);
    graph.show();
    int i = 0;
    for (auto _ : state) {
        // Two values for the two lines, both within 0 to 99: i = 15 gives 15 and 5. The loop runs
        // no events, so a repaint that is merely queued is not timed.
        graph.SetNextValue(i % 100, (i * 7) % 100);
        ++i;
    }
}
BENCHMARK(BM_ScrollGraphSample)->Arg(200)->Arg(800);

void BM_RtfRead(benchmark::State& state) {
    const std::string rtf = StatusDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RtfReader::Read(rtf));
    }
    // Reports throughput in bytes, which makes the short and long documents comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rtf.size()));
}
BENCHMARK(BM_RtfRead)->Arg(3)->Arg(300);

void BM_RtfToTextDocument(benchmark::State& state) {
    App();
    const QString rtf = QString::fromStdString(StatusDocument(static_cast<int>(state.range(0))));
    // One document is refilled throughout, so from the second iteration on the time includes
    // replacing earlier content.
    QTextDocument document;
    for (auto _ : state) {
        FillTextDocument(document, rtf);
    }
}
BENCHMARK(BM_RtfToTextDocument)->Arg(3)->Arg(300);

}  // namespace
