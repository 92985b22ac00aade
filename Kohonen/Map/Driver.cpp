#include "Driver.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Assertion.h"
#include "Data.h"
#include "DataSetRows.h"
#include "DataSetWriter.h"
#include "Exception.h"
#include "Filer.h"
#include "KQML.h"
#include "KohonenNetwork.h"
#include "MapBuilder.h"
#include "ParseTools.h"
#include "RowSource.h"
#include "Spool.h"
#include "StrCaseCmp.h"
#include "ThreadCount.h"

namespace {

const char* const kUsage = "Usage: Tessel WeightFile LabelFile MapFile";

std::string Text(const std::optional<std::string>& text) { return text.value_or(""); }

// The data row behind a slot of the record, counted from 1 as a reader of
// the file counts; 0 when the record names none. A freshly loaded table
// keeps row r of the file in slot r.
long FaultRow(const TException& e) {
  const TKQstructure* row = e.details ? e.details->Find("row") : nullptr;
  return row == nullptr ? 0 : std::strtol(row->head.c_str(), nullptr, 10) + 1;
}

// A label weight beyond what a double holds (read as infinity, or a sum that
// overflowed) would be written as "inf", which no reader takes back: the run
// fails with this line, naming the first such label, instead of leaving a
// map file that cannot be read.
std::string DescribeLabelOverflow(const TMapBuilder& map, const char* labelFile,
                                  std::vector<TLabel>& labels) {
  std::vector<double> coordinates(static_cast<std::size_t>(map.Dimensions()));
  for (int unit = 0; unit < map.Units(); ++unit) {
    const int count = map.UnitLabels(unit, labels);
    for (int k = 0; k < count; ++k) {
      const TLabel& label = labels[static_cast<std::size_t>(k)];
      if (std::isfinite(label.weight)) continue;
      map.UnitCoordinates(unit, coordinates.data());
      std::string where;
      for (double c : coordinates)
        where += (where.empty() ? "" : ", ") + std::to_string(static_cast<long>(c));
      return std::string(labelFile) + ": the weights of label \"" + label.text.value_or("") +
             "\" won by map unit (" + where + ") are too large: their sum is not a finite number";
    }
  }
  return {};
}

// A piped weight or label file streams through a TPipeStream: the first
// bytes are looked at, gzip data decompressed as it comes. The pump's
// fault (a cut-off or damaged gzip stream, a failed read) is the fault of
// the run rather than what the reader made of the text that ended early:
// said with the file's name as given, true then. `toTheEnd` once the reader
// read all it wanted, so that a cut-off after its last byte is found too.
// The stream itself stays, since its path may still be held by a reader.
bool PipeFault(const std::unique_ptr<TPipeStream>& pipe, const char* name, bool toTheEnd, std::ostream& err) {
  if (!pipe) return false;
  const std::string fault = pipe->Finish(toTheEnd);
  if (fault.empty()) return false;
  err << name << ": " << fault << '\n';
  return true;
}

// StreamPipe, its fault said with the file's name: false then.
bool OpenPipe(std::unique_ptr<TPipeStream>& pipe, const char* name, std::ostream& err) {
  try {
    pipe = StreamPipe(name);
    return true;
  } catch (const TInterchangeError& e) {
    err << name << ": " << e.message << '\n';
    return false;
  }
}

}  // namespace

std::string DescribeMapFault(const TException& e, const char* weightFile, const char* labelFile,
                             const TKohonenNetwork& map, const Data& table) {
  return DescribeMapFault(e, weightFile, labelFile, map, table.GetNumInputs(), table.GetNumRows());
}

std::string DescribeMapFault(const TException& e, const char* weightFile, const char* labelFile,
                             const TKohonenNetwork& map, int tableInputs, long tableRows) {
  const std::string message = Text(e.message);
  const std::string labels(labelFile);
  if (message == "Data Inputs Do Not Match Network") {
    const int mapInputs = map.layers[1] != nullptr ? map.layers[1]->numNeurons : 0;
    return labels + ": " + message + ": its rows have " + std::to_string(tableInputs) +
           " inputs, the map in " + weightFile + " takes " + std::to_string(mapInputs);
  }
  if (message == "Data Has No Labels")
    // The rows may well be new data to find the units of, which is
    // TesselClassify's work: the message says how.
    return labels + ": " + message + ": its header does not say [ExpectedOutputs = Labels]; " +
           "for each row's unit without labels: TesselClassify " + weightFile + " " + labels + " rows.csv";
  if (message == "No Winning Unit") {
    const long row = FaultRow(e);
    const std::string where =
        row > 0 ? "data row " + std::to_string(row) + " of " + std::to_string(tableRows)
                : "a data row";
    return labels + ": " + message + " for " + where +
           ": it holds a value that is not a finite number, or is too far from every unit";
  }
  if (message == "Invalid Map")
    return std::string(weightFile) + ": " + message +
           ": its grid does not cover the map layer, or it has no map weights";
  return {};
}

int SaveMap(const TMapBuilder& builder, const char* labelFile, const char* mapFile,
            std::ostream& err) {
  // The map's table goes to the file a row at a time, straight from the
  // builder: with a label per row it would otherwise be built whole first.
  const TMapBuilder* PtrDatMap = &builder;
  TS_ASSERT(PtrDatMap != 0);
  std::vector<TLabel> labels;  // room for the longest list, used for every unit
  // The weights alone are looked at first: listing every unit's labels for
  // the message would copy each text once more than the writing does.
  if (!builder.LabelWeightsFinite()) {
    err << DescribeLabelOverflow(builder, labelFile, labels) << '\n';
    return 1;
  }
  FileTools dataTools;
  std::vector<double> coordinates(static_cast<std::size_t>(builder.Dimensions()));
  const auto rowText = [&](long unit, std::string& text) {
    builder.UnitCoordinates(static_cast<int>(unit), coordinates.data());
    const int count = builder.UnitLabels(static_cast<int>(unit), labels);
    TDataSetWriter::AppendRow(text, coordinates.data(), builder.Dimensions(), labels.data(), count);
  };
  if (TDataSetWriter(dataTools).SaveLabelledRows(mapFile, builder.Dimensions(), builder.Units(),
                                                 rowText) != SUCCESS) {
    err << "cannot save to data file " << mapFile << '\n';
    return 1;
  }
  return 0;
}

int RunTessel(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
              std::size_t chunkBytes) {
  using tessel::strcasecmp;
  if (argc != 4) {
    err << kUsage << '\n';
    return 1;
  }
  int threads = 1;
  if (!DefaultThreads(threads)) {
    err << "TESSEL_THREADS must be a positive whole number, not \"" << std::getenv("TESSEL_THREADS")
        << "\"\n";
    return 1;
  }
  const char* const weightFile = argv[1];
  const char* const labelFile = argv[2];
  const char* const mapFile = argv[3];
  // A gzip weight or label file is read from its decompressed copy; the
  // messages name the file as given. A pipe streams through as it comes
  // (decompressed on the way where it holds gzip data), each opened only
  // when its reader needs it, in the order the readers always took.
  std::optional<TSpool> weightCopy, labelCopy;
  std::unique_ptr<TPipeStream> weightPipe, labelPipe;
  for (const auto& [name, copy] : {std::pair(weightFile, &weightCopy), std::pair(labelFile, &labelCopy)}) {
    try {
      *copy = SpoolInput(name, TPipes::Leave);
    } catch (const TInterchangeError& e) {
      err << name << ": " << e.message << '\n';
      return 1;
    } catch (const std::bad_alloc&) {
      err << "not enough memory to decompress " << name << '\n';
      return 1;
    }
  }
  const char* weightPath = weightCopy ? weightCopy->Path().c_str() : weightFile;
  const char* labelPath = labelCopy ? labelCopy->Path().c_str() : labelFile;
  // The network's reader and the map's writer each get a FileTools of their
  // own, so that neither can ever see what the other left behind.
  FileTools networkTools;

  try {
    if (!weightCopy) {
      if (!OpenPipe(weightPipe, weightFile, err)) return 1;
      if (weightPipe) weightPath = weightPipe->Path().c_str();
    }
    std::unique_ptr<TBasicNetwork> network(networkTools.LoadNetwork(weightPath));
    if (PipeFault(weightPipe, weightFile, true, err)) return 1;
    const TBasicNetwork* PtrKohCurrent = network.get();
    TS_ASSERT(PtrKohCurrent != 0);
    // Only a self-organizing map has the grid that the mapping needs.
    auto* map = dynamic_cast<TKohonenNetwork*>(network.get());
    if (map == nullptr || strcasecmp(network->GetNetworkType(), "Kohonen") != 0) {
      err << weightFile << ": not a Kohonen map: its network type is " << network->GetNetworkType()
          << '\n';
      return 1;
    }

    // The label file streams through the mapping a block at a time. Its
    // faults come first, as when it was read whole before the mapping: a
    // fault of the mapping is kept until the last row has been read.
    if (!labelCopy) {
      if (!OpenPipe(labelPipe, labelFile, err)) return 1;
      if (labelPipe) labelPath = labelPipe->Path().c_str();
    }
    const std::unique_ptr<TDataSetRows> rows = TDataSetRows::Open(labelPath, threads, chunkBytes);
    if (!rows) {
      if (PipeFault(labelPipe, labelFile, false, err)) return 1;
      err << "cannot load data file " << labelFile << '\n';
      return 1;
    }
    const TDataSetRows* PtrDatInput = rows.get();
    TS_ASSERT(PtrDatInput != 0);
    const char* const location = "TKohonenNetwork::BuildMap";
    std::unique_ptr<TMapBuilder> builder;
    std::exception_ptr fault;
    const bool mappable = rows->Table1() && !rows->Table2();
    if (mappable) {
      try {
        builder = std::make_unique<TMapBuilder>(*map, threads, location);
        if (rows->Inputs() != builder->Inputs())
          throw TException("Data Inputs Do Not Match Network", "Bad Parameter", location);
        if (!rows->Labels1()) throw TException("Data Has No Labels", "Bad Parameter", location);
        builder->ExpectRows(rows->Rows());
      } catch (const TException&) {
        fault = std::current_exception();
      }
    }
    TDataSetRows::TBlock block;
    std::vector<TFirstLabel> firstLabels;
    while (rows->Next(block)) {
      if (fault || !builder) continue;
      firstLabels.resize(static_cast<std::size_t>(block.rows));
      for (int r = 0; r < block.rows; ++r) {
        TFirstLabel& label = firstLabels[static_cast<std::size_t>(r)];
        label.present = block.labels1.Count(r) > 0;
        label.hasText = label.present;
        if (label.present) {
          label.text = block.labels1.Text(r, 0);
          label.weight = block.labels1.Weight(r, 0);
        }
      }
      try {
        builder->Add(block.numbers.data(), firstLabels.data(), block.rows, block.first);
      } catch (const TException&) {
        fault = std::current_exception();
      }
    }
    if (PipeFault(labelPipe, labelFile, true, err)) return 1;
    if (rows->Table2()) {
      err << "cannot load data file " << labelFile << '\n';
      return 1;
    }
    if (!rows->Table1()) {
      err << labelFile
          << ": no table to map: its header gives no inputs, expected outputs or labels\n";
      return 1;
    }
    if (fault) {
      try {
        std::rethrow_exception(fault);
      } catch (const TException& e) {
        const std::string line =
            DescribeMapFault(e, weightFile, labelFile, *map, rows->Inputs(), rows->Rows());
        if (line.empty()) throw;
        err << line << '\n';
        return 1;
      }
    }

    return SaveMap(*builder, labelFile, mapFile, err);
  } catch (const TException& e) {
    if (PipeFault(weightPipe, weightFile, false, err) || PipeFault(labelPipe, labelFile, false, err)) return 1;
    err << Text(e.message) << '\n' << Text(e.category) << '\n' << Text(e.location) << '\n';
    return 1;
  } catch (FileTools::Error& e) {
    if (PipeFault(weightPipe, weightFile, false, err) || PipeFault(labelPipe, labelFile, false, err)) return 1;
    out << e.message << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    if (PipeFault(weightPipe, weightFile, false, err) || PipeFault(labelPipe, labelFile, false, err)) return 1;
    // Each thread reads ahead a chunk of its own, so fewer threads may fit
    // where these did not.
    err << "not enough memory to map " << labelFile << " onto the map in " << weightFile
        << " (fewer threads, set by TESSEL_THREADS, need less)\n";
    return 1;
  }
}
