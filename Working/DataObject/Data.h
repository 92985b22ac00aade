#ifndef TESSEL_DATAOBJECT_DATA_H
#define TESSEL_DATAOBJECT_DATA_H

#include <memory>

#include "Exception.h"
#include "Label.h"

// The in-memory data set: a ring of a fixed number of row slots, each with
// MbrNdxInputs input values, MbrNdxOutputs output values and, when the table
// is made with labels, a label list.
//
// Rows are appended in order; once every slot holds a row, each further
// append drops the oldest row and reuses its slot. Rows are addressed by slot
// number (0 .. GetNumRows()-1, stored or not: a slot no append has reached
// holds zeros and an empty label list). The cursor walks the stored rows in
// ring order, oldest to newest and round again.
//
// Errors: an operation given a slot or column the table does not have throws
// TException with category "Bad Parameter", the message "Invalid Data Row",
// "Invalid Input Data Column", "Invalid Output Data Column" or "Data Block
// Fault" and the location "Data::<operation>". The row is checked before the
// column, and a rejected operation leaves the table unchanged. Caller
// buffers and column lists are not checked: a buffer must hold as many
// doubles as the operation delivers, and listed columns must exist.
//
// Memory: every slot is allocated when the table is made or grown (a failed
// allocation ends the program through TS_ASSERT); appending, reading and
// overwriting rows allocate nothing except copies of label lists. The table
// owns its rows and lists and copies every list handed to it.
//
// Writing operations (SetInputDatum, SetOutputDatum, SetRow, SetLabels,
// ClearLabels, AppendLabel, AppendRow) increase the change counter by one
// each, writes made through another operation included: an append counts
// two, because it writes its row with SetRow.
class Data {
 public:
  // Negative counts act as 0. The new table is empty: zero data rows, the
  // cursor on slot 0, no column selection, change counter 0.
  Data(int rows, int inputs, int outputs, bool labels);
  virtual ~Data();
  // Tables are copied with Clone only.
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  int GetNumRows() const { return MbrNdxRows; }
  int GetNumDataRows() const { return MbrNdxDataRows; }
  int GetNumInputs() const { return MbrNdxInputs; }
  int GetNumOutputs() const { return MbrNdxOutputs; }
  bool HasLabels() const { return MbrHasLabels; }
  // Slots of the oldest and newest stored rows (both 0 while empty), the
  // slot under the cursor, and the change counter (it wraps, never overflows).
  int GetFirst() const { return MbrNdxFirst; }
  int GetLast() const { return MbrNdxLast; }
  int GetCursor() const { return MbrNdxCursor; }
  int GetNumChanges() const { return MbrNdxChanges; }

  // True for 0 <= row < GetNumRows().
  bool IsValidRow(int row) const { return row >= 0 && row < MbrNdxRows; }

  // Single values. Throw for a bad row, then for a bad column.
  void GetInputDatum(int row, int column, double& value) const;
  void GetOutputDatum(int row, int column, double& value) const;
  void SetInputDatum(int row, int column, double value);
  void SetOutputDatum(int row, int column, double value);

  // Copies all GetNumInputs() inputs of the slot into `values`, or with
  // `columns` the n listed inputs in list order. Throws for a bad row.
  void GetInputRow(int row, double* values) const;
  void GetInputRow(int row, double* values, int n, const int* columns) const;
  void GetOutputRow(int row, double* values) const;
  void GetOutputRow(int row, double* values, int n, const int* columns) const;

  // Overwrites a slot in place: the inputs when `inputs` is given, the
  // outputs when `outputs` is given, and on a table with labels the slot's
  // list becomes a copy of `labels` (emptied when it is null). A table
  // without labels ignores `labels`. Throws for a bad row.
  void SetRow(int row, const double* inputs, const double* outputs, const TLabelList* labels);

  // Writes the row after the newest one; once every slot holds a row, the
  // oldest row is dropped and its slot reused. Arguments as for SetRow. On a
  // table of no slots it throws "Invalid Data Row" from "Data::SetRow".
  // Asserts "MbrNdxDataRows <= MbrNdxRows".
  void AppendRow(const double* inputs, const double* outputs, const TLabelList* labels);
  // The same, with the label list moved into the slot instead of copied;
  // `labels` is left empty on a table with labels and untouched on one
  // without. A throw leaves it untouched.
  void AppendRow(const double* inputs, const double* outputs, TLabelList&& labels);
  // Appends n rows in order: row i from inputs[i] and outputs[i] (either
  // array may be null, and so may a row pointer in it) and, when `labels` is
  // given, the list labels[i].
  void AppendRows(const double* const* inputs, const double* const* outputs, int n,
                  const TLabelList* labels);

  // Copies slots from .. min(to, GetLast()) in slot order, slot `from + i`
  // into inputs[i] and outputs[i] (a null array is skipped), and stores the
  // number of slots copied in n (0 for an empty range). A bad `from` sets n
  // to 0 and throws "Data Block Fault".
  void GetBlock(double* const* inputs, double* const* outputs, int from, int to, int& n) const;

  // Points `list` at the slot's own label list, or sets it null on a table
  // without labels. The list stays the table's; writes through it are not
  // counted as changes. Throws for a bad row.
  void GetLabels(int row, TLabelList*& list);
  void GetLabels(int row, const TLabelList*& list) const;
  // The slot's list becomes a copy of `list` (emptied when it is null); the
  // caller keeps its list. Throws for a bad row.
  void SetLabels(int row, const TLabelList* list);
  // The slot's list becomes `list`, moved instead of copied; `list` is left
  // empty on a table with labels and untouched on one without (or on a throw).
  void SetLabels(int row, TLabelList&& list);
  void ClearLabels(int row);
  // Adds the label with TLabelList::AddLabel: an equal text adds the weight.
  void AppendLabel(int row, double weight, const char* text);
  // On a table without labels, SetLabels, ClearLabels and AppendLabel still
  // throw for a bad row, and otherwise do nothing and count no change.

  // Puts the cursor on the newest row, so that NextRow delivers the oldest.
  void RewindCursor() { MbrNdxCursor = MbrNdxLast; }
  // Moves the cursor to the next stored row in ring order (the newest wraps
  // to the oldest) and reads it as ReadCurrentRow does. On an empty table it
  // steps to the next slot instead, wrapping from the last slot to 0.
  virtual void NextRow(double* inputs, double* outputs, const TLabelList** labels);
  // Moves the cursor the other way (the oldest wraps to the newest) and reads
  // the row's inputs and outputs as ReadCurrentRow does.
  void PreviousRow(double* inputs, double* outputs);
  // Reads the slot under the cursor; each argument may be null and is then
  // skipped. Without an input selection: every input and every output (an
  // output selection alone is ignored). With an input selection only: the
  // selected inputs in selection order and every output. With both: the
  // selected inputs and the selected outputs. `labels` receives what
  // GetLabels gives.
  //
  // A table of no slots has nothing under its cursor: the moves leave the
  // cursor on 0, the reads leave the buffers untouched and set `labels` null.
  // A cursor left on an unstored slot (moved while the table was empty) goes
  // to the oldest row on NextRow and to the newest on PreviousRow.
  void ReadCurrentRow(double* inputs, double* outputs, const TLabelList** labels) const;

  // Both selections become copies of the given lists. A null list means no
  // selection; a list of length 0 selects no columns. Columns are not checked.
  void SetColumnSelection(int nInputs, const int* inputColumns, int nOutputs,
                          const int* outputColumns);
  void SetInputSelection(int n, const int* columns);
  // Stores the input selection's length in n and a copy of it in `columns`
  // (null, with n 0, when no selection is set).
  void GetInputSelection(int& n, std::unique_ptr<int[]>& columns) const;
  // How many values a cursor read delivers into its input and output buffers
  // under the current selections, so that callers can size them.
  int GetNumReadInputs() const;
  int GetNumReadOutputs() const;

  // Gives the table `rows` slots when it has fewer (otherwise nothing
  // happens), so that a reader can let a table grow with the rows it has read
  // rather than trust a count it was told. The stored rows keep their values,
  // lists and order, and the cursor stays on its row: a table that has
  // wrapped first moves its rows so that the oldest is in slot 0, any other
  // table keeps every slot number. The new slots are unstored. Counts no
  // change. Asserts on a failed allocation as the constructor does.
  void GrowRows(int rows);

  // Deep copy: every slot with its values and labels, the ring positions,
  // cursor, change counter and selections. The caller owns it. Asserts
  // "PtrDatClone != 0".
  Data* Clone() const;

 private:
  // Slots `kept` .. MbrNdxRows-1 are new; the first `kept` slots keep their
  // rows (0 when the table is made).
  void AllocateSlots(int kept);
  void ReleaseSlots();
  void CheckRow(int row, const char* location) const;
  bool IsStoredSlot(int slot) const;
  void CountChange();
  // The two halves of an append around the write of its slot: the slot the
  // row goes to (asserting and throwing as AppendRow does), then the ring
  // moved on to it.
  int AppendSlot() const;
  void Appended(int slot);
  // SetRow after the row check, with the list already made.
  void StoreRow(int row, const double* inputs, const double* outputs, TLabelList&& labels);
  // Moves the cursor one stored row forward (+1) or back (-1).
  void MoveCursor(int step);

  // Each input and output slot is an array of its own, reached through a
  // table of row pointers; a slot array is absent when there are no values.
  double** MbrDyaRtpInputs = nullptr;
  double** MbrDyaRtpOutputs = nullptr;
  TLabelList* MbrDyaLabels = nullptr;  // present only when MbrHasLabels
  int MbrNdxRows = 0;
  int MbrNdxDataRows = 0;
  int MbrNdxInputs = 0;
  int MbrNdxOutputs = 0;
  bool MbrHasLabels = false;
  int MbrNdxFirst = 0;
  int MbrNdxLast = 0;
  int MbrNdxChanges = 0;
  int MbrNdxCursor = 0;
  int MbrNdxSelInputs = 0;
  std::unique_ptr<int[]> MbrDyaSelInputs;  // null: no selection
  int MbrNdxSelOutputs = 0;
  std::unique_ptr<int[]> MbrDyaSelOutputs;
};

#endif
