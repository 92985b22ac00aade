/*
 * Turns codebook text into a Kohonen map and back. Reading goes strictly forward: the header fixes
 * the grid and the number of values per unit, the map is made from it, and then each content line
 * fills the unit of the next index. Writing first checks that the map's shape can be expressed, so
 * a refused map leaves nothing in the output.
 */
#include "SomPakCodebook.h"

#include <climits>
#include <ostream>
#include <string_view>

#include "MapGrid.h"
#include "NumberText.h"
#include "TextLine.h"

namespace {

// The next line that is neither a comment nor blank, split into tokens.
bool NextContentLine(TBufferedReader& in, std::string& line, std::vector<std::string_view>& tokens,
                     long long& number) {
  // Only a '#' in the very first byte makes a comment; after leading blanks it is a token like any
  // other. The tokens are views, so they must be used before the next read overwrites the line.
  while (ReadTextLine(in, line, number)) {
    if (!line.empty() && line[0] == '#') continue;
    SplitBlanks(line, tokens);
    if (!tokens.empty()) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<TKohonenNetwork> ReadSomPakCodebook(TBufferedReader& in, bool hexagonalAsRect,
                                                    std::vector<std::string>& notes) {
  std::string line;
  std::vector<std::string_view> tokens;
  long long number = 0;
  if (!NextContentLine(in, line, tokens, number)) ThrowInterchange("no header line", number);
  if (tokens.size() < 4)
    ThrowInterchange("the header must be \"dim topology xdim ydim neighbourhood\"", number);
  const auto dim = ParseIntegerText(tokens[0], 1, 1LL << 30);
  if (!dim) ThrowInterchange("the dimension must be a whole number of at least 1", number, 1);
  const std::string_view topology = tokens[1];
  // False for a "hexa" file taken as rectangular, which lets the later test tell that case from a
  // true "rect" one.
  const bool hexagonal = topology == "hexa" && !hexagonalAsRect;
  if (topology == "hexa") {
    if (hexagonalAsRect)
      notes.push_back("the hexagonal grid becomes a rectangular one of the same units in the same order");
  } else if (topology != "rect") {
    ThrowInterchange("the topology must be \"rect\" or \"hexa\"", number, 2);
  }
  const auto xdim = ParseIntegerText(tokens[2], 1, 1LL << 30);
  const auto ydim = ParseIntegerText(tokens[3], 1, 1LL << 30);
  if (!xdim) ThrowInterchange("xdim must be a whole number of at least 1", number, 3);
  if (!ydim) ThrowInterchange("ydim must be a whole number of at least 1", number, 4);
  // Each factor is at most 2^30, so the product is at most 2^60 and cannot overflow a long long.
  const long long units = *xdim * *ydim;
  // Checked against what the rest of the file can hold before anything is
  // allocated for it.
  CheckUnitsFit(in, units, *dim, number);
  std::unique_ptr<TKohonenNetwork> map = NewGridMap(*ydim, *xdim, *dim, number);
  // SOM_PAK's hexagonal layout is ours (GridTopology.h), its x our column
  // and its y our row, so every unit keeps its place and its neighbours.
  if (hexagonal) map->topology.shape = TGridShape::Hexagonal;
  // The neighbourhood belongs to the grid it was trained on: a grid taken as
  // rectangular keeps its units alone.
  if (tokens.size() > 4 && (topology == "rect" || hexagonal)) {
    if (tokens[4] == "bubble") map->trainedWith = TKohonenNetwork::TTrainedWith::Bubble;
    if (tokens[4] == "gaussian") map->trainedWith = TKohonenNetwork::TTrainedWith::Gaussian;
  }

  long long labels = 0;
  for (long long unit = 0; unit < units; ++unit) {
    if (!NextContentLine(in, line, tokens, number))
      ThrowInterchange("the file ends after " + std::to_string(unit) + " of " + std::to_string(units) + " units",
                       number);
    // Only too few items are a fault here; whatever follows the first dim items counts as labels.
    // With dim 1, "2 dog big" adds two.
    if (tokens.size() < static_cast<std::size_t>(*dim))
      ThrowInterchange(std::to_string(tokens.size()) + " items where a unit needs " + std::to_string(*dim) +
                           " values",
                       number);
    SetUnitFromTokens(*map, static_cast<int>(unit), tokens, number);
    labels += static_cast<long long>(tokens.size()) - *dim;
  }
  // Comments and blank lines may still follow the last unit, but another content line means that
  // the header and the body disagree.
  if (NextContentLine(in, line, tokens, number))
    ThrowInterchange("more unit lines than xdim x ydim = " + std::to_string(units), number);
  if (labels > 0)
    notes.push_back("note: " + std::to_string(labels) + (labels == 1 ? " unit label" : " unit labels") +
                    " (as vcal writes them) left out: a map holds no labels of its units");
  return map;
}

void WriteSomPakCodebook(const TKohonenNetwork& map, std::ostream& out) {
  int rows = 0, columns = 0;
  // Comes first because it sets rows and columns, and refuses maps of more than two dimensions.
  GridOf(map, "SOM_PAK codebook", rows, columns);
  if (map.topology.toroidal)
    ThrowInterchange("a toroidal map cannot be a SOM_PAK codebook file, whose grids do not wrap", 0);
  const bool hexagonal = map.topology.shape == TGridShape::Hexagonal;
  const bool bubble = map.trainedWith == TKohonenNetwork::TTrainedWith::Bubble;
  // A map whose training is unknown is written as "gaussian" too, so reading the file back gives
  // Gaussian rather than Unknown.
  out << std::to_string(MapInputs(map)) + (hexagonal ? " hexa " : " rect ") + std::to_string(columns) + ' ' +
             std::to_string(rows) + (bubble ? " bubble\n" : " gaussian\n");
  WriteUnits(map, ' ', out);
}
