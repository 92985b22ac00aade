#include "ParseTools.h"

#include "KQML.h"
#include "NetworkWriter.h"

// The network file operations of FileTools: each one hands the work to the
// reader or the writer, after destroying the error structure it takes over.

TBasicNetwork* FileTools::LoadNetwork(const char* fileName, TKQstructure* err) {
  delete err;
  return TNetworkReader(tokens_).Load(fileName);
}

TBasicNetwork* FileTools::ParseNetwork(TBufferedReader& in, TKQstructure* err) {
  delete err;
  return TNetworkReader(tokens_).Parse(in);
}

unsigned long long FileTools::NetworkByteLimit() { return TNetworkReader::ByteLimit(); }

void FileTools::LimitNetworkBytes(unsigned long long bytes) { TNetworkReader::LimitBytes(bytes); }

void FileTools::WriteNetwork(std::ostream& out, TBasicNetwork* network, TKQstructure* err) {
  delete err;
  TNetworkWriter(*this).Write(out, *network);
}

void FileTools::SaveNetwork(const char* fileName, TBasicNetwork* network, TKQstructure* err) {
  delete err;
  TNetworkWriter(*this).Save(fileName, *network);
}
