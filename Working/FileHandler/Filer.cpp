/*
 * Turns one or two tables into header counts, marking a labelled table's columns as -1, then uses
 * those marks to refuse pairs whose layout cannot be written.
 */
#include "Filer.h"

#include "Assertion.h"

// Labels in place of columns that the other table's numbers follow.
bool ListBeforeNumbers(bool labels1, bool labels2, long generated, long errors) {
  // A labelled second table arrives with generated = -1, so two label lists with errors = 0 pass,
  // while labels followed by 2 generated columns are refused.
  return (labels1 && (generated > 0 || errors > 0)) || (labels2 && errors > 0);
}

int CountTables(const Data* PtrDatFileData1, const Data* PtrDatFileData2, TTableCounts& c) {
  if (PtrDatFileData1 != nullptr) {
    c.rows = PtrDatFileData1->GetNumRows();
    c.inputs = PtrDatFileData1->GetNumInputs();
    const long LngExpectedOutputs = PtrDatFileData1->GetNumOutputs();
    c.expected = LngExpectedOutputs;
    if (PtrDatFileData1->HasLabels()) {
      TS_ASSERT(LngExpectedOutputs == 0);
      c.expected = -1;
    }
  }
  if (PtrDatFileData2 != nullptr) {
    if (PtrDatFileData1 == nullptr)
      c.rows = PtrDatFileData2->GetNumRows();
    else if (PtrDatFileData2->GetNumRows() != c.rows)
      return BAD_TABLES;
    const long LngCalculatedOutputs = PtrDatFileData2->GetNumInputs();
    c.generated = LngCalculatedOutputs;
    c.errors = PtrDatFileData2->GetNumOutputs();
    if (PtrDatFileData2->HasLabels()) {
      TS_ASSERT(LngCalculatedOutputs == 0);
      c.generated = -1;
    }
  }
  // With both tables null, a fresh c still has rows = -1 and is refused here; 0 rows pass.
  if (c.rows < 0) return BAD_TABLES;
  if (ListBeforeNumbers(c.expected == -1, c.generated == -1, c.generated, c.errors))
    return BAD_TABLES;
  return SUCCESS;
}
