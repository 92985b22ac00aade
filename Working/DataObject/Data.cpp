/*
 * Keeps numeric rows and optional label lists in a set of slots used as a ring, with range checks
 * that throw before the table is changed. An append picks a slot, writes it and only then moves
 * the ring positions on, so a failed label copy drops no stored row. Cursor reads first step over
 * the stored slots and then copy the row out through the column selections. Growing, cloning and
 * releasing work on the same slot tables, whose length must match MbrNdxRows, because the row
 * checks and the freeing loops go by that count alone.
 */
#include "Data.h"

#include <algorithm>
#include <new>
#include <utility>

#include "Assertion.h"

namespace {

const char* const kBadParameter = "Bad Parameter";

[[noreturn]] void Reject(const char* message, const char* location) {
  throw TException(message, kBadParameter, location);
}

// With a column count of 0 every column is rejected. The single-value accessors rely on this: they
// index the row table without a null test, and that table is absent exactly when there are no
// columns.
void CheckColumn(int column, int columns, const char* message, const char* location) {
  if (column < 0 || column >= columns) Reject(message, location);
}

// A row handed back to the table it came from is already in place; copying
// it onto itself would be an overlapping copy.
void CopyValues(const double* from, int n, double* to) {
  if (from != to) std::copy_n(from, n, to);
}

// Columns {2, 0} of the row {5, 6, 7} give {7, 5}; a column may be listed more than once. The
// target must not overlap the source, since a value already overwritten could be read again.
void CopySelected(const double* from, int n, const int* columns, double* to) {
  for (int i = 0; i < n; ++i) to[i] = from[columns[i]];
}

// A null list stays null, while a list of length 0 becomes a non-null empty array. That difference
// is how the reads tell "no selection" from "no columns selected".
std::unique_ptr<int[]> CopyColumns(int n, const int* columns) {
  if (columns == nullptr) return nullptr;
  auto copy = std::make_unique<int[]>(static_cast<std::size_t>(n));
  std::copy_n(columns, n, copy.get());
  return copy;
}

}  // namespace

// The counts are set before AllocateSlots runs because it sizes the tables from them. The table
// pointers are still null then, so there is nothing old for it to free.
Data::Data(int rows, int inputs, int outputs, bool labels)
    : MbrNdxRows(std::max(rows, 0)),
      MbrNdxInputs(std::max(inputs, 0)),
      MbrNdxOutputs(std::max(outputs, 0)),
      MbrHasLabels(labels) {
  // Zero-initialised slots and default lists are exactly what appending
  // MbrNdxRows rows of zeros and then emptying the table would leave.
  AllocateSlots(0);
}

Data::~Data() { ReleaseSlots(); }

// MbrNdxRows must already hold the new size, and `kept` the old one. Growing from 3 to 5 slots
// copies pointers 0 to 2 and makes zeroed rows for slots 3 and 4.
void Data::AllocateSlots(int kept) {
  // The row tables are made anew at the full size: only the pointers of kept
  // rows move, never their values.
  if (MbrNdxInputs > 0) {
    // Takes over the old pointer table, so that it is freed at the end of this block; the rows it
    // points to live on through the new table.
    const std::unique_ptr<double*[]> RtpKeptInputs(MbrDyaRtpInputs);
    MbrDyaRtpInputs = new (std::nothrow) double*[MbrNdxRows]();
    TS_ASSERT(MbrDyaRtpInputs != 0);
    std::copy_n(RtpKeptInputs.get(), kept, MbrDyaRtpInputs);
    for (int row = kept; row < MbrNdxRows; ++row) {
      double* RtpNewInputRow = new (std::nothrow) double[MbrNdxInputs]();
      TS_ASSERT(RtpNewInputRow != 0);
      MbrDyaRtpInputs[row] = RtpNewInputRow;
    }
  }
  if (MbrNdxOutputs > 0) {
    const std::unique_ptr<double*[]> RtpKeptOutputs(MbrDyaRtpOutputs);
    MbrDyaRtpOutputs = new (std::nothrow) double*[MbrNdxRows]();
    TS_ASSERT(MbrDyaRtpOutputs != 0);
    std::copy_n(RtpKeptOutputs.get(), kept, MbrDyaRtpOutputs);
    for (int row = kept; row < MbrNdxRows; ++row) {
      double* RtpNewOutputRow = new (std::nothrow) double[MbrNdxOutputs]();
      TS_ASSERT(RtpNewOutputRow != 0);
      MbrDyaRtpOutputs[row] = RtpNewOutputRow;
    }
  }
  if (MbrHasLabels) {
    // Lists are held by value, not through row pointers, so here the lists themselves move to new
    // addresses. A list pointer obtained before the table grew is no longer valid afterwards.
    const std::unique_ptr<TLabelList[]> keptLabels(MbrDyaLabels);
    MbrDyaLabels = new (std::nothrow) TLabelList[MbrNdxRows];
    TS_ASSERT(MbrDyaLabels != 0);
    std::move(keptLabels.get(), keptLabels.get() + kept, MbrDyaLabels);
  }
}

// Frees each row before the table that points to it. The pointers are set to null afterwards, so a
// second call finds nothing to free.
void Data::ReleaseSlots() {
  if (MbrDyaRtpInputs != nullptr) {
    for (int row = 0; row < MbrNdxRows; ++row) delete[] MbrDyaRtpInputs[row];
    delete[] MbrDyaRtpInputs;
    MbrDyaRtpInputs = nullptr;
  }
  if (MbrDyaRtpOutputs != nullptr) {
    for (int row = 0; row < MbrNdxRows; ++row) delete[] MbrDyaRtpOutputs[row];
    delete[] MbrDyaRtpOutputs;
    MbrDyaRtpOutputs = nullptr;
  }
  delete[] MbrDyaLabels;
  MbrDyaLabels = nullptr;
}

void Data::CheckRow(int row, const char* location) const {
  if (!IsValidRow(row)) Reject("Invalid Data Row", location);
}

bool Data::IsStoredSlot(int slot) const {
  // Until the table wraps, the stored rows are slots 0 .. MbrNdxDataRows-1.
  return MbrNdxDataRows == MbrNdxRows ? IsValidRow(slot)
                                      : slot >= 0 && slot < MbrNdxDataRows;
}

// The step after 2147483647 gives -2147483648, so a changed counter shows that something was
// written, but a larger value does not mean a later one.
void Data::CountChange() {
  // Rows can be appended without end, so the counter wraps instead of
  // overflowing.
  MbrNdxChanges = static_cast<int>(static_cast<unsigned>(MbrNdxChanges) + 1u);
}

void Data::GetInputDatum(int row, int column, double& value) const {
  CheckRow(row, "Data::GetInputDatum");
  CheckColumn(column, MbrNdxInputs, "Invalid Input Data Column", "Data::GetInputDatum");
  value = MbrDyaRtpInputs[row][column];
}

void Data::GetOutputDatum(int row, int column, double& value) const {
  CheckRow(row, "Data::GetOutputDatum");
  CheckColumn(column, MbrNdxOutputs, "Invalid Output Data Column", "Data::GetOutputDatum");
  value = MbrDyaRtpOutputs[row][column];
}

void Data::SetInputDatum(int row, int column, double value) {
  CheckRow(row, "Data::SetInputDatum");
  CheckColumn(column, MbrNdxInputs, "Invalid Input Data Column", "Data::SetInputDatum");
  MbrDyaRtpInputs[row][column] = value;
  CountChange();
}

void Data::SetOutputDatum(int row, int column, double value) {
  CheckRow(row, "Data::SetOutputDatum");
  CheckColumn(column, MbrNdxOutputs, "Invalid Output Data Column", "Data::SetOutputDatum");
  MbrDyaRtpOutputs[row][column] = value;
  CountChange();
}

// The row is checked even when the table has no input columns; in that case `values` is left
// untouched.
void Data::GetInputRow(int row, double* values) const {
  CheckRow(row, "Data::GetInputRow");
  if (MbrDyaRtpInputs != nullptr) CopyValues(MbrDyaRtpInputs[row], MbrNdxInputs, values);
}

void Data::GetInputRow(int row, double* values, int n, const int* columns) const {
  CheckRow(row, "Data::GetInputRow");
  if (MbrDyaRtpInputs != nullptr) CopySelected(MbrDyaRtpInputs[row], n, columns, values);
}

void Data::GetOutputRow(int row, double* values) const {
  CheckRow(row, "Data::GetOutputRow");
  if (MbrDyaRtpOutputs != nullptr) CopyValues(MbrDyaRtpOutputs[row], MbrNdxOutputs, values);
}

void Data::GetOutputRow(int row, double* values, int n, const int* columns) const {
  CheckRow(row, "Data::GetOutputRow");
  if (MbrDyaRtpOutputs != nullptr) CopySelected(MbrDyaRtpOutputs[row], n, columns, values);
}

void Data::SetRow(int row, const double* inputs, const double* outputs,
                  const TLabelList* labels) {
  CheckRow(row, "Data::SetRow");
  // The list copy is the only step that can fail, so it comes first and a
  // failure leaves the slot as it was.
  TLabelList newLabels;
  if (MbrHasLabels && labels != nullptr) newLabels = *labels;
  StoreRow(row, inputs, outputs, std::move(newLabels));
}

// The caller must have checked the row. A null `inputs` or `outputs` leaves the slot's values as
// they are, which in a reused slot are those of the dropped row; the label list, by contrast, is
// replaced on every call.
void Data::StoreRow(int row, const double* inputs, const double* outputs, TLabelList&& labels) {
  if (inputs != nullptr && MbrDyaRtpInputs != nullptr)
    CopyValues(inputs, MbrNdxInputs, MbrDyaRtpInputs[row]);
  if (outputs != nullptr && MbrDyaRtpOutputs != nullptr)
    CopyValues(outputs, MbrNdxOutputs, MbrDyaRtpOutputs[row]);
  if (MbrHasLabels) MbrDyaLabels[row] = std::move(labels);
  CountChange();
}

// The ring moves on only after SetRow has succeeded. Should the list copy throw, the counts and
// positions still describe the rows as they were.
void Data::AppendRow(const double* inputs, const double* outputs, const TLabelList* labels) {
  const int slot = AppendSlot();
  SetRow(slot, inputs, outputs, labels);
  Appended(slot);
}

void Data::AppendRow(const double* inputs, const double* outputs, TLabelList&& labels) {
  const int slot = AppendSlot();
  // Moving cannot fail, so the slot is written like SetRow writes it.
  StoreRow(slot, inputs, outputs, MbrHasLabels ? std::move(labels) : TLabelList());
  Appended(slot);
}

// Only works out the slot and changes nothing. In a table of 3 slots the first three rows go to 0,
// 1 and 2; with MbrNdxLast at 2 the fourth goes to (2 + 1) % 3 = 0.
int Data::AppendSlot() const {
  TS_ASSERT(MbrNdxDataRows <= MbrNdxRows);
  // A table of no slots has no slot 0 to write the first row into.
  if (MbrNdxRows == 0) Reject("Invalid Data Row", "Data::SetRow");
  if (MbrNdxDataRows == 0) return 0;
  if (MbrNdxDataRows < MbrNdxRows) return MbrNdxDataRows;
  return (MbrNdxLast + 1) % MbrNdxRows;  // the oldest row's slot
}

// Must be given the slot that AppendSlot returned, after it is written. This counts the second
// change of an append, the write itself having counted the first.
void Data::Appended(int slot) {
  CountChange();
  // The first row lies in slot 0, where both ring positions already point, so only the count
  // changes.
  if (MbrNdxDataRows == 0) {
    MbrNdxDataRows = 1;
  } else if (MbrNdxDataRows < MbrNdxRows) {
    ++MbrNdxDataRows;
    MbrNdxLast = slot;
  } else {
    // The slot just written held the oldest row, so the next one becomes the oldest. After the
    // fourth append to 3 slots, MbrNdxFirst is 1 and MbrNdxLast is 0.
    MbrNdxFirst = (MbrNdxFirst + 1) % MbrNdxRows;
    MbrNdxLast = slot;
  }
}

// Rows go in one at a time, so a throw part way keeps those already appended. Five rows given to
// an empty table of 3 slots leave rows 2, 3 and 4 in slots 2, 0 and 1.
void Data::AppendRows(const double* const* inputs, const double* const* outputs, int n,
                      const TLabelList* labels) {
  for (int i = 0; i < n; ++i) {
    AppendRow(inputs != nullptr ? inputs[i] : nullptr, outputs != nullptr ? outputs[i] : nullptr,
              labels != nullptr ? &labels[i] : nullptr);
  }
}

void Data::GetBlock(double* const* inputs, double* const* outputs, int from, int to,
                    int& n) const {
  // Set before the check, so the caller reads 0 even when the call throws.
  n = 0;
  if (!IsValidRow(from)) Reject("Data Block Fault", "Data::GetBlock");
  // With `from` 2, `to` 9 and the newest row in slot 4, slots 2, 3 and 4 are copied and n ends at
  // 3.
  const int last = std::min(to, MbrNdxLast);
  for (int slot = from; slot <= last; ++slot, ++n) {
    if (inputs != nullptr && MbrDyaRtpInputs != nullptr)
      CopyValues(MbrDyaRtpInputs[slot], MbrNdxInputs, inputs[n]);
    if (outputs != nullptr && MbrDyaRtpOutputs != nullptr)
      CopyValues(MbrDyaRtpOutputs[slot], MbrNdxOutputs, outputs[n]);
  }
}

void Data::GetLabels(int row, TLabelList*& list) {
  CheckRow(row, "Data::GetLabels");
  list = MbrHasLabels ? &MbrDyaLabels[row] : nullptr;
}

void Data::GetLabels(int row, const TLabelList*& list) const {
  CheckRow(row, "Data::GetLabels");
  list = MbrHasLabels ? &MbrDyaLabels[row] : nullptr;
}

void Data::SetLabels(int row, const TLabelList* list) {
  CheckRow(row, "Data::SetLabels");
  if (!MbrHasLabels) return;
  if (list != nullptr)
    MbrDyaLabels[row] = *list;
  else
    MbrDyaLabels[row] = TLabelList();
  CountChange();
}

void Data::SetLabels(int row, TLabelList&& list) {
  CheckRow(row, "Data::SetLabels");
  if (!MbrHasLabels) return;
  MbrDyaLabels[row] = std::move(list);
  CountChange();
}

void Data::ClearLabels(int row) {
  CheckRow(row, "Data::ClearLabels");
  if (!MbrHasLabels) return;
  MbrDyaLabels[row] = TLabelList();
  CountChange();
}

void Data::AppendLabel(int row, double weight, const char* text) {
  CheckRow(row, "Data::AppendLabel");
  if (!MbrHasLabels) return;
  MbrDyaLabels[row].AddLabel(text, weight);
  CountChange();
}

// `step` must be +1 or -1. Adding MbrNdxRows before the remainder keeps a backward step from going
// negative: from slot 0 of 3, (0 - 1 + 3) % 3 = 2.
void Data::MoveCursor(int step) {
  if (MbrNdxRows == 0) return;
  if (MbrNdxDataRows == 0) {
    MbrNdxCursor = (MbrNdxCursor + step + MbrNdxRows) % MbrNdxRows;
  } else if (MbrNdxDataRows == 1) {
    MbrNdxCursor = MbrNdxFirst;
  } else if (!IsStoredSlot(MbrNdxCursor)) {
    MbrNdxCursor = step > 0 ? MbrNdxFirst : MbrNdxLast;
  } else if (step > 0) {
    // The newest row is tested for before the plain step, because in a partly filled table the
    // next slot holds no row. With 3 rows in 5 slots the cursor goes from 2 to 0, not to 3.
    MbrNdxCursor = MbrNdxCursor == MbrNdxLast ? MbrNdxFirst : (MbrNdxCursor + 1) % MbrNdxRows;
  } else {
    MbrNdxCursor = MbrNdxCursor == MbrNdxFirst ? MbrNdxLast
                                               : (MbrNdxCursor - 1 + MbrNdxRows) % MbrNdxRows;
  }
}

void Data::NextRow(double* inputs, double* outputs, const TLabelList** labels) {
  MoveCursor(+1);
  ReadCurrentRow(inputs, outputs, labels);
}

void Data::PreviousRow(double* inputs, double* outputs) {
  MoveCursor(-1);
  ReadCurrentRow(inputs, outputs, nullptr);
}

void Data::ReadCurrentRow(double* inputs, double* outputs, const TLabelList** labels) const {
  // Cleared before the cursor is checked, so the caller never keeps an old pointer when there is
  // no row to read.
  if (labels != nullptr) *labels = nullptr;
  if (!IsValidRow(MbrNdxCursor)) return;
  const int row = MbrNdxCursor;
  const bool selectInputs = MbrDyaSelInputs != nullptr;
  // An output selection counts only beside an input selection. GetNumReadOutputs applies the same
  // rule, and the two must stay in step or callers will size their buffers wrongly.
  const bool selectOutputs = selectInputs && MbrDyaSelOutputs != nullptr;
  if (inputs != nullptr && MbrDyaRtpInputs != nullptr) {
    if (selectInputs)
      CopySelected(MbrDyaRtpInputs[row], MbrNdxSelInputs, MbrDyaSelInputs.get(), inputs);
    else
      CopyValues(MbrDyaRtpInputs[row], MbrNdxInputs, inputs);
  }
  if (outputs != nullptr && MbrDyaRtpOutputs != nullptr) {
    if (selectOutputs)
      CopySelected(MbrDyaRtpOutputs[row], MbrNdxSelOutputs, MbrDyaSelOutputs.get(), outputs);
    else
      CopyValues(MbrDyaRtpOutputs[row], MbrNdxOutputs, outputs);
  }
  if (labels != nullptr && MbrHasLabels) *labels = &MbrDyaLabels[row];
}

void Data::SetColumnSelection(int nInputs, const int* inputColumns, int nOutputs,
                              const int* outputColumns) {
  SetInputSelection(nInputs, inputColumns);
  nOutputs = outputColumns != nullptr ? std::max(nOutputs, 0) : 0;
  MbrDyaSelOutputs = CopyColumns(nOutputs, outputColumns);
  MbrNdxSelOutputs = nOutputs;
}

// The length is forced to 0 for a null list, so length and list agree. The new copy is made before
// the old one is freed, so the table's own list may be passed in.
void Data::SetInputSelection(int n, const int* columns) {
  n = columns != nullptr ? std::max(n, 0) : 0;
  MbrDyaSelInputs = CopyColumns(n, columns);
  MbrNdxSelInputs = n;
}

int Data::GetNumReadInputs() const {
  return MbrDyaSelInputs != nullptr ? MbrNdxSelInputs : MbrNdxInputs;
}

int Data::GetNumReadOutputs() const {
  const bool selectOutputs = MbrDyaSelInputs != nullptr && MbrDyaSelOutputs != nullptr;
  return selectOutputs ? MbrNdxSelOutputs : MbrNdxOutputs;
}

void Data::GetInputSelection(int& n, std::unique_ptr<int[]>& columns) const {
  columns = CopyColumns(MbrNdxSelInputs, MbrDyaSelInputs.get());
  n = MbrNdxSelInputs;
}

// Worked example: 3 slots with the oldest row in slot 1 and the cursor on 2. The rows turn by 1,
// the cursor becomes (2 - 1 + 3) % 3 = 1, and the ring runs from 0 to 2, so the next append takes
// slot 3.
void Data::GrowRows(int rows) {
  if (rows <= MbrNdxRows) return;
  // Only a full table has wrapped; new slots must follow its newest row, and
  // appending takes the slot after the stored rows, so the rows turn round
  // until the oldest is in slot 0.
  if (MbrNdxFirst != 0) {
    const int shift = MbrNdxFirst;
    if (MbrDyaRtpInputs != nullptr)
      std::rotate(MbrDyaRtpInputs, MbrDyaRtpInputs + shift, MbrDyaRtpInputs + MbrNdxRows);
    if (MbrDyaRtpOutputs != nullptr)
      std::rotate(MbrDyaRtpOutputs, MbrDyaRtpOutputs + shift, MbrDyaRtpOutputs + MbrNdxRows);
    if (MbrHasLabels) std::rotate(MbrDyaLabels, MbrDyaLabels + shift, MbrDyaLabels + MbrNdxRows);
    MbrNdxCursor = (MbrNdxCursor - shift + MbrNdxRows) % MbrNdxRows;
    MbrNdxFirst = 0;
    MbrNdxLast = MbrNdxRows - 1;
  }
  // The old count is saved before it is overwritten, since AllocateSlots needs both sizes.
  const int kept = MbrNdxRows;
  MbrNdxRows = rows;
  AllocateSlots(kept);
}

// Copies unstored slots too, because SetRow and the single-value setters can write to them. Values
// go straight into the clone's slots, so no changes are counted there before the counter is
// copied. The result is a plain Data, even when called on a derived object.
Data* Data::Clone() const {
  Data* PtrDatClone = new (std::nothrow) Data(MbrNdxRows, MbrNdxInputs, MbrNdxOutputs, MbrHasLabels);
  TS_ASSERT(PtrDatClone != 0);
  std::unique_ptr<Data> clone(PtrDatClone);  // freed again should a list copy fail
  for (int row = 0; row < MbrNdxRows; ++row) {
    if (MbrDyaRtpInputs != nullptr)
      CopyValues(MbrDyaRtpInputs[row], MbrNdxInputs, clone->MbrDyaRtpInputs[row]);
    if (MbrDyaRtpOutputs != nullptr)
      CopyValues(MbrDyaRtpOutputs[row], MbrNdxOutputs, clone->MbrDyaRtpOutputs[row]);
    if (MbrHasLabels) clone->MbrDyaLabels[row] = MbrDyaLabels[row];
  }
  clone->MbrNdxDataRows = MbrNdxDataRows;
  clone->MbrNdxFirst = MbrNdxFirst;
  clone->MbrNdxLast = MbrNdxLast;
  clone->MbrNdxChanges = MbrNdxChanges;
  clone->MbrNdxCursor = MbrNdxCursor;
  clone->SetColumnSelection(MbrNdxSelInputs, MbrDyaSelInputs.get(), MbrNdxSelOutputs,
                            MbrDyaSelOutputs.get());
  return clone.release();
}
