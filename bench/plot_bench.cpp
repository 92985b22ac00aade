// Drawing a big map: the pictures of a 200 x 200 map (40,000 units) and of a
// 100 x 100 one, per kind, in milliseconds and megabytes, next to a plain
// loop that only prints one <rect> per cell with snprintf (the least any
// SVG of these cells costs); and TesselPlot's whole run on the big map, from
// its files to the written picture. Linear work shows as the 200 x 200 times
// being four times the 100 x 100 ones.
//
//   plot_bench [side] [folder]   (defaults: 200 and the temp folder)

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KohonenNetwork.h"
#include "MapPicture.h"
#include "ParseTools.h"
#include "PlotCommand.h"
#include "UMatrix.h"

namespace {

double Milliseconds(const std::function<void()>& work, int repeats = 5) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  return best;
}

// A smooth map of 4 inputs with a ridge across it, and per unit labels of
// three classes by region and hits, as a trained map would have them.
TMapSummary BigMap(int side, std::unique_ptr<TKohonenNetwork>& network) {
  const int grid[] = {side, side};
  network = std::make_unique<TKohonenNetwork>(4, 2, grid);
  TCodebook book = TCodebook::Read(*network, "bench");
  std::uint32_t state = 1;
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      double* w = book.Unit(r * side + c);
      state = state * 22695477u + 1u;
      w[0] = r / static_cast<double>(side);
      w[1] = c / static_cast<double>(side);
      w[2] = std::abs(r - c) < side / 10 ? 1.0 : 0.0;
      w[3] = (state >> 8) / 16777216.0 * 0.05;
    }
  book.Store(*network);
  TMapSummary s = SummarizeMap(book);
  s.hits.assign(static_cast<std::size_t>(side) * side, 0.0);
  s.hitsCountRows = true;
  s.labels.resize(s.hits.size());
  const char* names[] = {"setosa", "versicolor", "virginica"};
  for (std::size_t i = 0; i < s.hits.size(); ++i) {
    state = state * 22695477u + 1u;
    if (state % 3 == 0) continue;  // a third of the units stay empty
    s.hits[i] = 1 + state % 7;
    s.labels[i].AddLabel(names[(i / side) * 3 / side], s.hits[i]);
    if (state % 11 == 0) s.labels[i].AddLabel(names[(i / side * 3 / side + 1) % 3], 1.0);
  }
  return s;
}

std::string PlainRects(int cells, int side) {
  std::string out;
  char line[160];
  for (int i = 0; i < cells; ++i) {
    const int n = std::snprintf(
        line, sizeof line,
        "<rect data-unit=\"%d %d\" x=\"%d\" y=\"%d\" width=\"4\" height=\"4\" fill=\"#%06x\"/>\n",
        i / side, i % side, 10 + (i % side) * 4, 30 + (i / side) * 4, i * 2654435761u % 0xffffff);
    out.append(line, static_cast<std::size_t>(n));
  }
  return out;
}

TPictureOptions Kinds(bool umatrix, bool hits, bool labels, bool planes, bool full) {
  TPictureOptions o;
  o.umatrix = umatrix;
  o.hits = hits;
  o.labels = labels;
  o.planes = planes;
  o.fullUMatrix = full;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::filesystem::path folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
  struct Kind {
    const char* name;
    TPictureOptions options;
    bool html;
  };
  const Kind kinds[] = {{"umatrix", Kinds(true, false, false, false, false), false},
                        {"umatrix+labels", Kinds(true, false, true, false, false), false},
                        {"umatrix full", Kinds(true, false, false, false, true), false},
                        {"all (4 planes)", Kinds(true, true, true, true, false), false},
                        {"umatrix+labels html", Kinds(true, false, true, false, false), true}};
  std::printf("%-22s %12s %9s %12s %9s %9s %12s\n", "kind", "side", "ms", "MB", "half ms", "ratio",
              "plain ms");
  for (const Kind& k : kinds) {
    std::unique_ptr<TKohonenNetwork> big, half;
    const TMapSummary s = BigMap(side, big);
    const TMapSummary h = BigMap(side / 2, half);
    std::string text;
    const auto draw = [&](const TMapSummary& m) {
      return k.html ? DrawHtml(m, k.options) : DrawSvg(m, k.options);
    };
    // Both sizes drawn alike, alternating, the best of five each, so that a
    // busy machine slows both.
    std::string halfText;
    double ms = 1e300, halfMs = 1e300;
    for (int r = 0; r < 5; ++r) {
      ms = std::min(ms, Milliseconds([&] { text = draw(s); }, 1));
      halfMs = std::min(halfMs, Milliseconds([&] { halfText = draw(h); }, 1));
    }
    // The plain loop prints as many cells as the picture has unit cells.
    std::size_t cells = 0;
    for (std::size_t at = text.find("data-unit"); at != std::string::npos;
         at = text.find("data-unit", at + 1))
      ++cells;
    std::string plain;
    const double plainMs = Milliseconds([&] { plain = PlainRects(static_cast<int>(cells), side); });
    std::printf("%-22s %8dx%-3d %9.1f %12.2f %9.1f %9.2f %12.1f\n", k.name, side, side, ms,
                text.size() / 1e6, halfMs, ms / halfMs, plainMs);
  }

  // TesselPlot's whole run: the network file read, the map file checked,
  // the picture drawn and written.
  std::unique_ptr<TKohonenNetwork> network;
  const TMapSummary s = BigMap(side, network);
  const std::string weights = (folder / "plot_bench.wts").string();
  const std::string out = (folder / "plot_bench.svg").string();
  FileTools().SaveNetwork(weights.c_str(), network.get());
  std::ostringstream sink;
  int status = 0;
  const double runMs = Milliseconds([&] {
    status = RunTesselPlot({"--kind", "umatrix", weights, out}, sink, sink);
  });
  std::printf("TesselPlot --kind umatrix on %dx%d: %.1f ms, status %d, %.2f MB written\n", side,
              side, runMs, status, std::filesystem::file_size(out) / 1e6);
  std::filesystem::remove(weights);
  std::filesystem::remove(out);
  return status;
}
