// Reads and writes a ~10 MB JSON document with jsonxx and with Qt's
// QJsonDocument and prints the best time of several runs of each, in
// milliseconds, and the ratio jsonxx / Qt (below 1: jsonxx is faster).
//
// The document resembles what the program keeps in JSON (records with names,
// GUIDs, flags, matrices and per-frame values), written the way the project
// store writes sub-project files: indent 4, 16 significant digits.
#include "jsonxx.h"
#include "UtilProcessStart.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

namespace {

// Builds an object with a version string and a "frames" array. Size is steered by an estimate of
// 1200 bytes per frame, not by measuring text: a target of 10,000,000 gives 8334 frames, since
// 8333 * 1200 is still 400 short. A target of 0 leaves the array empty.
jsonxx::json_variant makeDocument(std::size_t targetBytes)
{
    using jsonxx::json_kind;
    using jsonxx::json_variant;

    json_variant frames(json_kind::array);
    // The fixed seed gives the same sequence in each run, so times of different runs compare. The
    // unsigned arithmetic in next() wraps modulo 2^32 by definition.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    std::size_t approx = 0;
    for (int i = 0; approx < targetBytes; ++i) {
        json_variant frame;
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d", i);
        char guid[40];
        // Always 36 characters, so with the terminating zero it fits the 40 bytes.
        std::snprintf(guid, sizeof guid, "%08x-%04x-%04x-%04x-%08x%04x", next(), next() & 0xFFFF,
                      next() & 0xFFFF, next() & 0xFFFF, next(), next() & 0xFFFF);
        frame["id"] = i;
        frame["name"] = std::string(name);
        frame["guid"] = std::string(guid);
        frame["visible"] = (i % 3) != 0;
        // Quotes, a backslash, a newline and multi-byte UTF-8 make the string code of both
        // libraries escape and unescape instead of only copying plain ASCII.
        frame["note"] = std::string("scan \"") + name + "\" \\ \xE6\x89\xAB\xE6\x8F\x8F\n";
        json_variant matrix(json_kind::array);
        for (int k = 0; k < 16; ++k) {
            // Dividing by 2^32 maps the draw to [0, 1), then to [-100, 100): a draw of 2147483648
            // becomes 0.5 and then 0.0. Most results have long fractions, which makes number
            // formatting and parsing a real part of the load.
            matrix.push_back(static_cast<double>(next()) / 4294967296.0 * 200.0 - 100.0);
        }
        frame["matrix"] = std::move(matrix);
        json_variant counts(json_kind::array);
        for (int k = 0; k < 8; ++k) {
            counts.push_back(static_cast<int>(next() % 100000));
        }
        frame["counts"] = std::move(counts);
        frame["params"] = json_variant{{"exposure", 12.5}, {"gain", 1.0}, {"mode", "texture"},
                                       {"markers", json_variant(json_kind::array)}};
        // Changing what a frame holds calls for a new estimate here, or the document drifts away
        // from the requested size.
        approx += 1200; // about what one frame takes as indented text
        frames.push_back(std::move(frame));
    }
    json_variant document;
    document["version"] = "2.0";
    document["frames"] = std::move(frames);
    return document;
}

// Takes the minimum because interruptions by other processes only ever add time. With runs below 1
// it would return 1e300; main clamps the count to at least 1.
double bestMs(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
    }
    return best;
}

// The last column is the throughput of jsonxx alone: 10,000,000 bytes in 50 ms give 10 / 0.05 =
// 200 MB/s.
void report(const char* what, double ours, double qt, std::size_t bytes)
{
    std::printf("%-28s %10.1f %10.1f %8.2f %10.0f\n", what, ours, qt, ours / qt,
                bytes / 1e6 / (ours / 1e3));
}

} // namespace

int main(int argc, char** argv)
{
    util::restartWithPassiveOpenMpWait(argc, argv);
    // atoi returns 0 for text that is no number, which the clamp turns into one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    jsonxx::write_options fileOptions;
    fileOptions.indent = 4;
    const std::string text = makeDocument(10u * 1000 * 1000).to_text(fileOptions);
    // The copy is made here so that Qt's parse time does not include it. The cast to int holds for
    // a text of this size.
    const QByteArray bytes(text.data(), static_cast<int>(text.size()));

    // Check both libraries read the same document before timing them.
    const jsonxx::json_variant ours = jsonxx::json_variant::from_text(text);
    QJsonParseError error{};
    const QJsonDocument theirs = QJsonDocument::fromJson(bytes, &error);
    // Compares only that Qt parsed the text and that both see the same number of frames, not the
    // values themselves.
    if (error.error != QJsonParseError::NoError
        || theirs.object().value("frames").toArray().size()
               != static_cast<int>(ours["frames"].size())) {
        std::fprintf(stderr, "the libraries disagree about the document: %s\n",
                     error.errorString().toUtf8().constData());
        return 1;
    }

#ifndef NDEBUG
    std::printf("note: not a Release build, the figures below mean little\n");
#endif
    std::printf("document: %.1f MB, %zu frames, best of %d runs\n\n", text.size() / 1e6,
                ours["frames"].size(), runs);
    std::printf("%-28s %10s %10s %8s %10s\n", "operation", "jsonxx ms", "Qt ms", "ratio",
                "jsonxx MB/s");

    // Collects something from the parsed and copied values and is printed at the end, so the
    // compiler cannot drop the timed work as unused.
    std::size_t sink = 0;
    const double qtParse = bestMs(runs, [&] {
        // The document is destroyed inside the lambda, so freeing it is part of the time, as it is
        // for jsonxx below.
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        sink += doc.isNull() ? 0 : 1;
    });
    const double ourParse = bestMs(runs, [&] {
        jsonxx::json_variant v = jsonxx::json_variant::from_text(text);
        sink += v.size();
    });
    report("parse (string)", ourParse, qtParse, text.size());

    const double ourStream = bestMs(runs, [&] {
        // Building the stream copies the text, and that copy is timed too. The row is set against
        // the same Qt figure as the string parse.
        std::istringstream in(text);
        jsonxx::json_variant v;
        in >> v;
        sink += v.size();
    });
    report("parse (istream, operator>>)", ourStream, qtParse, text.size());

    std::string compactText;
    const double ourCompact = bestMs(runs, [&] { compactText = ours.to_text(); });
    QByteArray qtCompactText;
    const double qtCompact = bestMs(runs, [&] { qtCompactText = theirs.toJson(QJsonDocument::Compact); });
    report("write compact", ourCompact, qtCompact, compactText.size());

    std::string indentedText;
    // Uses the options that produced the input text, so both indented writers work with four
    // spaces per level.
    const double ourIndented = bestMs(runs, [&] { indentedText = ours.to_text(fileOptions); });
    QByteArray qtIndentedText;
    const double qtIndented =
        bestMs(runs, [&] { qtIndentedText = theirs.toJson(QJsonDocument::Indented); });
    report("write indented (4)", ourIndented, qtIndented, indentedText.size());

    // The copy dies at the end of the lambda, which puts its destruction inside the measured time.
    const double ourCopyFree = bestMs(runs, [&] {
        jsonxx::json_variant copy = ours;
        sink += copy.size();
    });
    std::printf("\ncopy + destroy the value: %.1f ms\n", ourCopyFree);
    std::printf("(checksum %zu, compact %zu / %d bytes)\n", sink, compactText.size(),
                qtCompactText.size());
    return 0;
}
