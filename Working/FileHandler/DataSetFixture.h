#ifndef TESSEL_FILEHANDLER_DATASETFIXTURE_H
#define TESSEL_FILEHANDLER_DATASETFIXTURE_H

// The fixture and table dumps shared by the tests of the data set reader and
// writer.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Filer.h"
#include "KQML.h"
#include "TestFiles.h"

// One slot per line: "inputs | outputs | labels", values in "%.17g" so that
// any difference in a bit shows; "none" for an absent table.
inline std::string Dump(const Data* t) {
  if (t == nullptr) return "none";
  std::string out = std::to_string(t->GetNumRows()) + " slots, " +
                    std::to_string(t->GetNumDataRows()) + " rows\n";
  char text[40];
  for (int r = 0; r < t->GetNumRows(); ++r) {
    for (int c = 0; c < t->GetNumInputs(); ++c) {
      double v;
      t->GetInputDatum(r, c, v);
      std::snprintf(text, sizeof text, "%.17g ", v);
      out += text;
    }
    out += "|";
    for (int c = 0; c < t->GetNumOutputs(); ++c) {
      double v;
      t->GetOutputDatum(r, c, v);
      std::snprintf(text, sizeof text, " %.17g", v);
      out += text;
    }
    if (t->HasLabels()) {
      out += " |";
      const TLabelList* list = nullptr;
      t->GetLabels(r, list);
      for (const TLabel& l : *list) {
        std::snprintf(text, sizeof text, ":%.17g", l.weight);
        out += " " + *l.text + text;
      }
    }
    out += "\n";
  }
  return out;
}

inline std::string InfoText(const TKQstructure* info) {
  testing::internal::CaptureStdout();
  info->Print();
  return testing::internal::GetCapturedStdout();
}

inline std::string DataSetFile(const std::string& header, const std::string& rows) {
  return "[DataSet]\n" + header + "\n[Data]\n" + rows + "\n[~Data]\n[~DataSet]\n";
}

// A temporary data set file per test; tables read through it are freed with
// the fixture.
class DataSetFileTest : public testing::Test {
 protected:
  void TearDown() override { std::remove(path.c_str()); }

  void Write(const std::string& text) { WriteFileText(path, text); }

  int Read(const std::string& text) {
    Write(text);
    Data* a = nullptr;
    Data* b = nullptr;
    const int code = tools.ReadDataSets(path.c_str(), &a, &b);
    first.reset(a);
    second.reset(b);
    return code;
  }

  // The message of the FileTools::Error that reading `text` throws; the
  // tables read before it stay in `first` and `second`.
  std::string ReadError(const std::string& text, int* line = nullptr) {
    Write(text);
    Data* a = nullptr;
    Data* b = nullptr;
    try {
      tools.ReadDataSets(path.c_str(), &a, &b);
      first.reset(a);
      second.reset(b);
      return "no error";
    } catch (const FileTools::Error& e) {
      first.reset(a);
      second.reset(b);
      if (line != nullptr) *line = e.line;
      return e.message;
    }
  }

  FileTools tools;
  std::string path = TempPath("set.dat");
  std::unique_ptr<Data> first, second;
};

#endif
