// Maps a labelled data set onto a map through the installed libraries alone:
//   tessel_consumer WeightFile LabelFile MapFile
#include <cstdio>
#include <memory>

#include "Filer.h"
#include "KohonenNetwork.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: tessel_consumer WeightFile LabelFile MapFile\n");
    return 1;
  }
  FileTools tools;
  try {
    std::unique_ptr<TBasicNetwork> network(tools.LoadNetwork(argv[1]));
    auto* map = dynamic_cast<TKohonenNetwork*>(network.get());
    Data* labels = nullptr;
    const int code = tools.LoadDataSet(argv[2], &labels);
    std::unique_ptr<Data> table(labels);
    if (map == nullptr || code != SUCCESS || labels == nullptr) return 1;
    std::unique_ptr<Data> mapTable(map->BuildMap(labels, nullptr));
    return tools.SaveDataSets(argv[3], mapTable.get(), nullptr) == SUCCESS ? 0 : 1;
  } catch (const FileTools::Error& e) {
    std::fprintf(stderr, "%s\n", e.message.c_str());
    return 1;
  } catch (...) {  // the mapping's TException: the example never raises one
    return 1;
  }
}
