/*
 * Carries one training run from its argument list to an exit status: parse, answer help or
 * version, read the rows, build the starting map, train, save, then measure. Stages report failure
 * by throwing, and the handlers at the end turn the exception into a message and status 1. The
 * progress line shares the error stream with those messages, so it is wiped before one is written.
 */
#include "TrainCommand.h"

#include <memory>
#include <new>
#include <ostream>

#include "MapQuality.h"
#include "NewMap.h"
#include "TrainArguments.h"
#include "TrainingRows.h"

namespace {

// The epoch count on one line of a terminal, rewritten in place.
class TProgressLine {
 public:
  TProgressLine(std::ostream& err, bool show) : err_(err), show_(show) {}
  ~TProgressLine() { Clear(); }

  TProgress Callback() {
    if (!show_) return {};
    // The callback captures this, so the object has to outlive the training that calls it.
    return [this](int done, int total) {
      const std::string line = "TesselTrain: epoch " + std::to_string(done) + " of " + std::to_string(total);
      err_ << '\r' << line << std::flush;
      width_ = line.size();
    };
  }

  // Blanks as many columns as the last count took. A width of zero means nothing is showing, so a
  // second call, or the destructor after one, writes nothing.
  void Clear() {
    if (width_ == 0) return;
    err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    width_ = 0;
  }

 private:
  std::ostream& err_;
  bool show_;
  std::size_t width_ = 0;
};
}  // namespace

int RunTesselTrain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool showProgress) {
  TCommandLine line;
  try {
    line = ParseCommandLine(args);
  } catch (const TUsageError& e) {
    err << UsageFailureText(e.message);
    return 1;
  }
  if (line.help) {
    out << HelpText();
    return 0;
  }
  if (line.version) {
    out << VersionText();
    return 0;
  }

  // Declared outside the try block so that the handlers can still clear it.
  TProgressLine progress(err, showProgress && !line.quiet);
  try {
    std::vector<std::string> notes;
    const TTrainingSet set = ReadTrainingRows(line.dataFile, line.table, line.options.threads, &notes);
    if (!line.quiet)
      for (const std::string& note : notes) err << "TesselTrain: " << note << '\n';
    TTrainedMap trained = StartCommandLineMap(line, set);
    TrainStartedMap(trained, set, progress.Callback());
    const std::unique_ptr<TKohonenNetwork> map = std::move(trained.map);
    const TTrainOptions& options = trained.options;
    progress.Clear();
    // Saving comes before measuring, so a failure while measuring leaves the weight file in place.
    SaveTrainedMap(*map, line.weightFile);
    if (line.quiet) return 0;
    out << ResultText(options, set.Rows(), MeasureMap(*map, set, options.threads), !line.initialFile.empty());
    return 0;
  } catch (const TUsageError& e) {
    progress.Clear();
    err << "TesselTrain: " << e.message << '\n';
  } catch (const TNoWinner& e) {
    progress.Clear();
    err << NoWinnerText(line.dataFile, e.row);
  } catch (const std::bad_alloc&) {
    progress.Clear();
    err << kNoMemoryText;
  }
  return 1;
}
