#ifndef TESSEL_TRAIN_TRAINCOMMAND_H
#define TESSEL_TRAIN_TRAINCOMMAND_H

#include <iosfwd>
#include <string>
#include <vector>

// The TesselTrain program's run: 0 on success, 1 after a bad argument or a
// file that cannot be read or written. Help, version and the measures go to
// `out`; messages to `err`, each starting "TesselTrain: ". With
// `showProgress` the epochs are counted on `err` as training goes (the
// program passes whether standard error is a terminal). With --quiet nothing
// goes to `out` and the measures are not computed.
int RunTesselTrain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool showProgress);

#endif
