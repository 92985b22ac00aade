// Fuzz target for the block syntax and the data set file reader.
//
// The input is read twice: from memory by the token, tag and label list
// readers, and as a file by ReadDataSets, LoadDataSet, GetFileInfo and
// ReadDataSetChunk. Every call must end in a result or in FileTools::Error
// (or TException from a table); anything else (a crash, a sanitizer report,
// an assertion, a slow input, memory beyond the limit) is a finding.
//
// What the readers accept is checked further: chunks read one row at a time
// give the rows of the whole read, and the tables written back read again and
// settle into a fixed text after one round (the first round may still move a
// label weight onto 1.0 or a digit of a large weight). Tables holding an
// infinite value are left out of that round trip: the writer prints "inf",
// which no reader takes.

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Exception.h"
#include "Filer.h"
#include "KQML.h"
#include "Scratch.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "dataset_fuzz: %s\n", what);
  std::abort();
}

void Require(bool ok, const char* what) {
  if (!ok) Fail(what);
}

const TScratch& Scratch() {
  static const TScratch scratch("dataset-fuzz");
  return scratch;
}

void CheckError(const FileTools::Error& e) {
  Require(!e.message.empty(), "FileTools::Error without a message");
  Require(e.line >= 1, "FileTools::Error without a line");
}

void CheckError(const TException& e) {
  Require(e.message.has_value() && !e.message->empty(), "TException without a message");
}

struct TTables {
  std::unique_ptr<Data> first, second;
};

// Every slot of a table, values as exact bit patterns; "none" when absent.
std::string Dump(const Data* t, int from = 0, int to = INT_MAX) {
  if (t == nullptr) return "none";
  std::string out = std::to_string(t->GetNumInputs()) + "/" + std::to_string(t->GetNumOutputs()) +
                    (t->HasLabels() ? "L\n" : "\n");
  char text[40];
  for (int r = from; r < t->GetNumRows() && r < to; ++r) {
    for (int c = 0; c < t->GetNumInputs(); ++c) {
      double v;
      t->GetInputDatum(r, c, v);
      std::snprintf(text, sizeof text, "%a ", v);
      out += text;
    }
    out += "|";
    for (int c = 0; c < t->GetNumOutputs(); ++c) {
      double v;
      t->GetOutputDatum(r, c, v);
      std::snprintf(text, sizeof text, " %a", v);
      out += text;
    }
    if (t->HasLabels()) {
      const TLabelList* list = nullptr;
      t->GetLabels(r, list);
      Require(list != nullptr, "labelled row without a list");
      for (const TLabel& l : *list) {
        Require(l.text.has_value(), "label without a text");
        std::snprintf(text, sizeof text, "=%a", l.weight);
        out += " " + *l.text + text;
      }
    }
    out += "\n";
  }
  return out;
}

// Which tables there are, their rows, columns and labels.
std::string Shape(const Data* t) {
  if (t == nullptr) return "none";
  return std::to_string(t->GetNumRows()) + ":" + std::to_string(t->GetNumInputs()) + "/" +
         std::to_string(t->GetNumOutputs()) + (t->HasLabels() ? "L" : "");
}

bool AllFinite(const Data* t) {
  if (t == nullptr) return true;
  for (int r = 0; r < t->GetNumRows(); ++r) {
    for (int c = 0; c < t->GetNumInputs(); ++c) {
      double v;
      t->GetInputDatum(r, c, v);
      if (!std::isfinite(v)) return false;
    }
    for (int c = 0; c < t->GetNumOutputs(); ++c) {
      double v;
      t->GetOutputDatum(r, c, v);
      if (!std::isfinite(v)) return false;
    }
    if (t->HasLabels()) {
      const TLabelList* list = nullptr;
      t->GetLabels(r, list);
      for (const TLabel& l : *list) {
        if (!std::isfinite(l.weight)) return false;
      }
    }
  }
  return true;
}

// ReadDataSets of `path`: true with the tables on success, false after the
// documented failures.
bool ReadTables(const std::string& path, TTables& tables) {
  FileTools tools;
  Data* first = nullptr;
  Data* second = nullptr;
  try {
    const int code = tools.ReadDataSets(path.c_str(), &first, &second);
    tables.first.reset(first);
    tables.second.reset(second);
    Require(code == SUCCESS, "ReadDataSets returned a code for a readable file");
    return true;
  } catch (const FileTools::Error& e) {
    CheckError(e);
  } catch (const TException& e) {
    CheckError(e);
  }
  // Tables stored before the throw are the caller's.
  tables.first.reset(first);
  tables.second.reset(second);
  return false;
}

std::string WriteTables(const TTables& tables, const std::string& path) {
  FileTools tools;
  Require(tools.SaveDataSets(path.c_str(), tables.first.get(), tables.second.get()) == SUCCESS,
          "tables that were read cannot be written");
  return TScratch::Read(path);
}

// The tokens and tags of the block syntax, read from memory.
void CheckBlockSyntax(std::string_view text) {
  FileTools tools;
  {
    TBufferedReader in(text);
    try {
      for (std::size_t n = 0; n <= text.size(); ++n) {
        const std::string token = tools.GetToken(in);
        if (token.empty()) break;
        Require(token.size() <= FileTools::kBufferSize, "token longer than the buffer");
      }
    } catch (const FileTools::Error& e) {
      CheckError(e);
    }
  }
  {
    // Plain and valued tags open blocks, end tags close them; the items of an
    // open bracket are read in inside mode.
    TBufferedReader in(text);
    std::vector<std::string> open;
    bool inside = false;
    try {
      for (std::size_t n = 0; n <= text.size() + 1; ++n) {
        const Tag tag = tools.ReadTag(open.empty() ? nullptr : open.back().c_str(), in, inside);
        if (tag.kind == TAG_END) {
          if (open.empty()) break;
          open.pop_back();
        } else if (tag.kind == TAG_PLAIN || tag.kind == TAG_VALUE) {
          Require(!tag.name.empty(), "tag without a name");
          if (!inside && !tag.more) open.push_back(tag.name);
          inside = tag.more;
        } else {
          Require(tag.kind == TAG_TOKEN && !tag.name.empty(), "unknown tag kind");
        }
      }
    } catch (const FileTools::Error& e) {
      CheckError(e);
    }
  }
  {
    TBufferedReader in(text);
    try {
      for (std::size_t n = 0; n <= text.size(); ++n) {
        const TLabelList list = tools.ReadLabelList(in);
        Require(list.count >= 0 && (list.count == 0 || list.labels != nullptr),
                "broken label list");
      }
    } catch (const FileTools::Error& e) {
      CheckError(e);
    }
  }
}

// Rows read chunk by chunk, one row at a time, equal the whole read.
void CheckChunks(const std::string& path, const TTables& whole) {
  const Data* reference = whole.first ? whole.first.get() : whole.second.get();
  if (reference == nullptr) return;
  const int rows = reference->GetNumRows();
  FileTools tools;
  int offset = 0;
  for (int r = 0; r < rows && r < 8; ++r) {
    Data* first = nullptr;
    Data* second = nullptr;
    const int code = tools.ReadDataSetChunk(path.c_str(), offset, 1, &first, &second);
    const TTables chunk{std::unique_ptr<Data>(first), std::unique_ptr<Data>(second)};
    Require(code == SUCCESS, "a chunk of a readable file failed");
    Require(Dump(chunk.first.get()) == Dump(whole.first.get(), r, r + 1) &&
                Dump(chunk.second.get()) == Dump(whole.second.get(), r, r + 1),
            "a chunk differs from the whole read");
  }
}

void CheckFile(std::string_view bytes) {
  const std::string path = Scratch().File("in.dataset");
  Scratch().Write(path, bytes);

  FileTools tools;
  try {
    std::unique_ptr<TKQstructure> info(tools.GetFileInfo(path.c_str()));
    Require(info != nullptr, "GetFileInfo returned nothing");
    Require(info->head == "data" || info->head == "network" || info->head == "error",
            "GetFileInfo answered something unknown");
  } catch (const FileTools::Error& e) {
    CheckError(e);
  }

  Data* loaded = nullptr;
  try {
    const int code = tools.LoadDataSet(path.c_str(), &loaded);
    Require(code == SUCCESS || code == BAD_HEADER, "LoadDataSet returned an unknown code");
  } catch (const FileTools::Error& e) {
    CheckError(e);
  } catch (const TException& e) {
    CheckError(e);
  }
  delete loaded;  // the caller's, also after a throw

  TTables tables;
  if (!ReadTables(path, tables)) return;
  CheckChunks(path, tables);
  // A header without columns gives no table, and no table cannot be written.
  if (!tables.first && !tables.second) return;
  if (!AllFinite(tables.first.get()) || !AllFinite(tables.second.get())) return;

  const std::string out = Scratch().File("out.dataset");
  std::string text = WriteTables(tables, out);
  for (int round = 0; round < 2; ++round) {
    TTables again;
    Require(ReadTables(out, again), "a written data set does not read back");
    Require(Shape(again.first.get()) == Shape(tables.first.get()) &&
                Shape(again.second.get()) == Shape(tables.second.get()),
            "a written data set reads back in another shape");
    const std::string rewritten = WriteTables(again, out);
    if (round == 1) Require(rewritten == text, "the written text does not settle");
    text = rewritten;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckBlockSyntax(bytes);
  CheckFile(bytes);
  return 0;
}
