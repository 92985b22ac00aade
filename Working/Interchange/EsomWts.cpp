/*
 * Turns a .wts text into a Kohonen map and back. Reading goes strictly forward: NextHeader takes
 * the "%" lines and stops before the first unit line, the sizes are checked against the input, and
 * only then is the map made and filled one line per unit. `number` follows the line last read, so
 * an error can say where it arose. Writing checks that the grid fits the format, then puts out the
 * two header lines and the units.
 */
#include "EsomWts.h"

#include <climits>
#include <ostream>
#include <string_view>

#include "MapGrid.h"
#include "NumberText.h"
#include "TextLine.h"

namespace {

// The tokens of the next "%" header line (the "%" dropped), skipping "#"
// comments; false at the first line that is neither.
bool NextHeader(TBufferedReader& in, std::string& line, std::vector<std::string_view>& tokens,
                long long& number) {
  for (;;) {
    const int c = in.Get();
    if (c == EOF) return false;
    // Put back so that ReadTextLine gets the whole line, and so that a line that is no header
    // stays unread for the caller.
    in.Unget();
    if (c != '%' && c != '#') return false;
    ReadTextLine(in, line, number);
    if (c == '#') continue;
    SplitBlanks(std::string_view(line).substr(1), tokens);
    return true;
  }
}

}  // namespace

std::unique_ptr<TKohonenNetwork> ReadEsomWts(TBufferedReader& in, std::vector<std::string>& /*notes*/) {
  std::string line;
  std::vector<std::string_view> tokens;
  long long number = 1;
  if (!NextHeader(in, line, tokens, number) || tokens.size() < 2)
    ThrowInterchange("the first line must be \"% rows columns\"", number);
  const auto rows = ParseIntegerText(tokens[0], 1, 1LL << 30);
  const auto columns = ParseIntegerText(tokens[1], 1, 1LL << 30);
  if (!rows) ThrowInterchange("the rows must be a whole number of at least 1", number, 1);
  if (!columns) ThrowInterchange("the columns must be a whole number of at least 1", number, 2);
  // Taken before the next NextHeader call, which overwrites `line`, the text these tokens are
  // views into.
  const bool toroid = tokens.size() >= 3 && tokens[2] == "1";
  if (!NextHeader(in, line, tokens, number) || tokens.empty())
    ThrowInterchange("the second line must be \"% dim\"", number);
  const auto dim = ParseIntegerText(tokens[0], 1, 1LL << 30);
  if (!dim) ThrowInterchange("the dimension must be a whole number of at least 1", number, 1);
  while (NextHeader(in, line, tokens, number)) {
  }
  // Both factors are at most 2^30, so the product is at most 2^60 and fits a long long.
  const long long units = *rows * *columns;
  // Has to come before NewGridMap: a short file whose header says 30000 x 30000 is refused here,
  // before memory for 900000000 units is asked for.
  CheckUnitsFit(in, units, *dim, number);
  std::unique_ptr<TKohonenNetwork> map = NewGridMap(*rows, *columns, *dim, number);
  map->topology.toroidal = toroid;
  // The count goes up only after a unit is stored, so comments and blank lines between units do
  // not use up a unit.
  for (long long unit = 0; unit < units;) {
    if (!ReadTextLine(in, line, number))
      ThrowInterchange("the file ends after " + std::to_string(unit) + " of " + std::to_string(units) + " units",
                       number);
    if (!line.empty() && (line[0] == '#' || line[0] == '%')) continue;
    SplitBlanks(line, tokens);
    if (tokens.empty()) continue;
    if (tokens.size() != static_cast<std::size_t>(*dim))
      ThrowInterchange(std::to_string(tokens.size()) + " values where a unit has " + std::to_string(*dim),
                       number);
    SetUnitFromTokens(*map, static_cast<int>(unit), tokens, number);
    ++unit;
  }
  // Reads on to the end so that surplus units are an error rather than dropped: under a "% 1 1"
  // header, a second unit line throws.
  while (ReadTextLine(in, line, number)) {
    SplitBlanks(line, tokens);
    if (!tokens.empty() && line[0] != '#')
      ThrowInterchange("more unit lines than rows x columns = " + std::to_string(units), number);
  }
  return map;
}

void WriteEsomWts(const TKohonenNetwork& map, std::ostream& out) {
  int rows = 0, columns = 0;
  GridOf(map, "ESOM .wts", rows, columns);
  // Tested before the first write, so a refused map leaves `out` untouched.
  if (map.topology.shape == TGridShape::Hexagonal)
    ThrowInterchange("a hexagonal map cannot be an ESOM .wts file, whose grids are rectangular");
  out << "% " + std::to_string(rows) + ' ' + std::to_string(columns) + (map.topology.toroidal ? " 1" : "") +
             "\n% " + std::to_string(MapInputs(map)) + '\n';
  WriteUnits(map, '\t', out);
}
