/*
 * Exercises a table of rows, with numeric inputs, numeric outputs and optional label lists, whose
 * slots are filled as a ring. One helper turns a table into a string, and many tests compare that
 * string with a literal or with the string taken before an operation. The ring fixtures append
 * numbered rows and read them back by cursor or by slot, so order shows up as a run of digits;
 * they rewind before a walk so that earlier reads cannot influence it. Other groups cover growing,
 * column selections, label ownership, cloning and rejected arguments. The last test provokes
 * failed allocations, which end the process, and therefore runs them in child processes.
 */
#include "Data.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Sanitizer.h"

namespace {

// Prints "none" for a null pointer but "{}" for a list without labels. The tests depend on the
// difference: a table built without labels yields null, while a labelled table yields an empty
// list for a row that was given none.
std::string ShowLabels(const TLabelList* list) {
  if (list == nullptr) return "none";
  std::ostringstream out;
  out << '{';
  for (const TLabel& label : *list) {
    // A label without text prints as "-". The space is written unless the next address is the end
    // of the list, which relies on the labels lying next to each other in memory.
    out << (label.text ? *label.text : "-") << ':' << label.weight
        << (&label + 1 != list->end() ? " " : "");
  }
  out << '}';
  return out.str();
}

// Everything a caller can observe of a table, as one string, so that a test
// can check that an operation left a table exactly as it was.
std::string Describe(const Data& table) {
  // Reads through the const getters by slot index and leaves the cursor alone, so that describing
  // a table does not alter what is being described. Column selections are not part of the string;
  // tests that care about them have to query them separately.
  std::ostringstream out;
  out << "rows " << table.GetNumRows() << " data " << table.GetNumDataRows() << " first "
      << table.GetFirst() << " last " << table.GetLast() << " cursor " << table.GetCursor()
      << " changes " << table.GetNumChanges() << '\n';
  for (int row = 0; row < table.GetNumRows(); ++row) {
    out << row << ':';
    for (int c = 0; c < table.GetNumInputs(); ++c) {
      // The preset -1 would show up in the string if the getter left its argument unwritten, since
      // untouched slots hold 0.
      double v = -1;
      table.GetInputDatum(row, c, v);
      out << ' ' << v;
    }
    out << " |";
    for (int c = 0; c < table.GetNumOutputs(); ++c) {
      double v = -1;
      table.GetOutputDatum(row, c, v);
      out << ' ' << v;
    }
    const TLabelList* labels = nullptr;
    table.GetLabels(row, labels);
    out << ' ' << ShowLabels(labels) << '\n';
  }
  return out.str();
}

// A ring of 3 slots with one input; rows are appended as 1, 2, 3, ... so a
// walk of the cursor reads as a string of digits.
class RingTest : public testing::Test {
 protected:
  // The arguments are slots, inputs, outputs and whether rows carry labels.
  Data table{3, 1, 0, false};

  void Append(int from, int to) {
    for (int v = from; v <= to; ++v) {
      const double value = v;
      table.AppendRow(&value, nullptr, nullptr);
    }
  }
  // Delivers n rows going forward from a fresh rewind. Passing an n above the number of stored
  // rows shows the wrap: with rows 2, 3 and 4 stored, four steps give "2342".
  std::string CursorOrder(int n) {
    table.RewindCursor();
    std::string order;
    for (int i = 0; i < n; ++i) {
      double value = -1;
      table.NextRow(&value, nullptr, nullptr);
      order += std::to_string(static_cast<int>(value));
    }
    return order;
  }
  // A rewind leaves the cursor on the newest row, so a step back delivers the row before it, not
  // the newest itself. With 1, 2 and 3 stored, four steps give "2132".
  std::string BackwardOrder(int n) {
    table.RewindCursor();
    std::string order;
    for (int i = 0; i < n; ++i) {
      double value = -1;
      table.PreviousRow(&value, nullptr);
      order += std::to_string(static_cast<int>(value));
    }
    return order;
  }
  // Reads in slot order rather than ring order, and includes slots that hold no row yet. Those
  // read as 0, which is why the appended values start at 1.
  std::string Slots() {
    std::string slots;
    for (int row = 0; row < table.GetNumRows(); ++row) {
      double value = -1;
      table.GetInputDatum(row, 0, value);
      slots += std::to_string(static_cast<int>(value));
    }
    return slots;
  }
};

TEST_F(RingTest, AppendingPastTheLastSlotDropsTheOldestRow) {
  // Rows 1 to 3 fill the slots and row 4 wraps round to slot 0, giving 4 2 3. The newest row is
  // then in slot 0 and the oldest in slot 1, so the walk starts with 2.
  Append(1, 4);
  EXPECT_EQ(3, table.GetNumDataRows());
  EXPECT_EQ(1, table.GetFirst());
  EXPECT_EQ(0, table.GetLast());
  EXPECT_EQ("423", Slots());
  EXPECT_EQ("2342", CursorOrder(4));
}

struct RingCase {
  int appended;
  // One digit per slot, with 0 for a slot not yet written: "120" means two rows and a free third
  // slot.
  const char* slots;
  int first, last;
  const char* forward;   // NextRow after RewindCursor
  const char* backward;  // PreviousRow after RewindCursor
};

// GoogleTest finds this overload through the parameter's type, so it has to stay in the same
// namespace. Without it a failure would print the struct as raw bytes.
void PrintTo(const RingCase& c, std::ostream* os) { *os << c.appended << " rows appended"; }

// The parameter interface is mixed into the existing fixture. Deriving from TestWithParam as well
// would bring in testing::Test a second time.
class RingOrderTest : public RingTest, public testing::WithParamInterface<RingCase> {};

TEST_P(RingOrderTest, CursorWalksStoredRowsInRingOrderBothWays) {
  const RingCase& c = GetParam();
  Append(1, c.appended);
  EXPECT_EQ(c.slots, Slots());
  EXPECT_EQ(c.first, table.GetFirst());
  EXPECT_EQ(c.last, table.GetLast());
  EXPECT_EQ(c.forward, CursorOrder(4));
  EXPECT_EQ(c.backward, BackwardOrder(4));
}

// The counts cover a partly filled ring, an exactly full one and more than a whole further lap.
// After 6 rows the first and last slots are again 0 and 2, as after 3, but the contents have
// become 4 5 6.
INSTANTIATE_TEST_SUITE_P(Ring, RingOrderTest, testing::Values(
    RingCase{1, "100", 0, 0, "1111", "1111"},
    RingCase{2, "120", 0, 1, "1212", "1212"},
    RingCase{3, "123", 0, 2, "1231", "2132"},
    RingCase{4, "423", 1, 0, "2342", "3243"},
    RingCase{5, "453", 2, 1, "3453", "4354"},
    RingCase{6, "456", 0, 2, "4564", "5465"},
    RingCase{7, "756", 1, 0, "5675", "6576"}),
    [](const testing::TestParamInfo<RingCase>& param) {
      // Test names must be unique within the suite and made of letters, digits and underscores, so
      // a new case needs an appended count not used above.
      return "Appended" + std::to_string(param.param.appended);
    });

TEST_F(RingTest, PreviousRowFromTheOldestRowDeliversTheNewest) {
  // The slots hold 4 2 3. The first step after the rewind lands on row 2 in slot 1, and stepping
  // back from there crosses the seam of the ring to row 4 in slot 0.
  Append(1, 4);
  double value = -1;
  table.RewindCursor();
  table.NextRow(&value, nullptr, nullptr);
  ASSERT_EQ(2.0, value);
  table.PreviousRow(&value, nullptr);
  EXPECT_EQ(4.0, value);
  EXPECT_EQ(table.GetLast(), table.GetCursor());
}

TEST_F(RingTest, OnAnEmptyTableTheCursorStepsThroughTheSlots) {
  // Writing single values does not store a row, so the table still counts as empty while its slots
  // hold 10, 11 and 12. The values tell which slot the cursor visits.
  for (int row = 0; row < 3; ++row) table.SetInputDatum(row, 0, 10 + row);
  ASSERT_EQ(0, table.GetNumDataRows());
  std::string order;
  for (int i = 0; i < 4; ++i) {
    double value = -1;
    table.NextRow(&value, nullptr, nullptr);
    order += std::to_string(static_cast<int>(value)) + " ";
  }
  // The cursor moves before it reads: starting at slot 0, the first value delivered is 11 from
  // slot 1, and slot 0 comes third.
  EXPECT_EQ("11 12 10 11 ", order);
  double value = -1;
  table.PreviousRow(&value, nullptr);
  table.PreviousRow(&value, nullptr);
  EXPECT_EQ(12.0, value);  // from slot 1 back to 0, then round to the last slot
}

// Growing to 5 slots after some appends, then appending more: the rows keep
// their order, and appending goes on after the newest row, also once the
// grown table wraps.
struct GrowCase {
  int appended;        // before growing
  const char* grown;   // slots right after growing
  int more;            // appended after growing
  const char* slots;   // and then
  int first, last;
  const char* forward;
};

void PrintTo(const GrowCase& c, std::ostream* os) { *os << c.appended << " rows appended"; }

class RingGrowTest : public RingTest, public testing::WithParamInterface<GrowCase> {};

TEST_P(RingGrowTest, RowsKeepTheirOrderAndAppendingGoesOn) {
  const GrowCase& c = GetParam();
  Append(1, c.appended);
  // Growing a wrapped ring also unrolls it. After four appends the slots 4 2 3 become 2 3 4 0 0,
  // so the oldest row is in slot 0 and the free slots follow the newest.
  table.GrowRows(5);
  EXPECT_EQ(c.grown, Slots());
  Append(c.appended + 1, c.appended + c.more);
  EXPECT_EQ(c.slots, Slots());
  EXPECT_EQ(c.first, table.GetFirst());
  EXPECT_EQ(c.last, table.GetLast());
  // Six steps exceed the five slots, so even a full table shows its wrap.
  EXPECT_EQ(c.forward, CursorOrder(6));
}

// In the case of 4 rows, growing gives 2 3 4 0 0; rows 5 and 6 take the free slots and 7 wraps
// onto row 2, giving 7 3 4 5 6 with the oldest in slot 1. In the case of 5 rows, one free slot
// remains and the walk turns back after 6.
INSTANTIATE_TEST_SUITE_P(Ring, RingGrowTest, testing::Values(
    GrowCase{0, "00000", 2, "12000", 0, 1, "121212"},
    GrowCase{2, "12000", 2, "12340", 0, 3, "123412"},
    GrowCase{3, "12300", 2, "12345", 0, 4, "123451"},
    GrowCase{4, "23400", 3, "73456", 1, 0, "345673"},
    GrowCase{5, "34500", 1, "34560", 0, 3, "345634"}),
    [](const testing::TestParamInfo<GrowCase>& param) {
      return "Appended" + std::to_string(param.param.appended);
    });

// Outputs and lists move with their rows, the cursor stays on its row and the
// change counter stays; a count not above the slots changes nothing.
TEST(DataGrowTest, EverythingMovesWithItsRow) {
  Data table(3, 1, 1, true);
  // Four rows in three slots leave the ring wrapped, so growing has to move rows. Their input,
  // output, label text and weight all derive from v, which makes a part that stayed behind
  // visible.
  for (int v = 1; v <= 4; ++v) {
    const double in = v, out = 10.0 * v;
    table.AppendRow(&in, &out, TLabelList(std::to_string(v).c_str(), v));
  }
  table.RewindCursor();
  // The first step reaches row 2 in slot 1 and the second row 3 in slot 2. Growing moves row 3 to
  // slot 1, and the cursor must follow it from 2 to 1.
  table.NextRow(nullptr, nullptr, nullptr);
  table.NextRow(nullptr, nullptr, nullptr);
  const std::string before = Describe(table);
  ASSERT_EQ("rows 3 data 3 first 1 last 0 cursor 2 changes 8\n"
            "0: 4 | 40 {4:4}\n"
            "1: 2 | 20 {2:2}\n"
            "2: 3 | 30 {3:3}\n",
            before);
  for (const int rows : {-1, 0, 3}) {
    table.GrowRows(rows);
    EXPECT_EQ(before, Describe(table));
  }
  table.GrowRows(4);
  EXPECT_EQ("rows 4 data 3 first 0 last 2 cursor 1 changes 8\n"
            "0: 2 | 20 {2:2}\n"
            "1: 3 | 30 {3:3}\n"
            "2: 4 | 40 {4:4}\n"
            "3: 0 | 0 {}\n",
            Describe(table));

  // Starts from no slots and has neither inputs nor labels, so growing must create the output rows
  // from nothing, zero-filled, and must not invent label lists.
  Data unlabelled(0, 0, 2, false);
  unlabelled.GrowRows(2);
  EXPECT_EQ("rows 2 data 0 first 0 last 0 cursor 0 changes 0\n0: | 0 0 none\n1: | 0 0 none\n",
            Describe(unlabelled));
}

TEST(DataCursorTest, CursorLeftOnAnUnstoredSlotRestartsAtTheStoredRows) {
  Data table(5, 1, 0, false);
  // Two steps on the empty table put the cursor on slot 2. The rows stored next go into slots 0
  // and 1, which leaves the cursor on a slot without a row.
  table.NextRow(nullptr, nullptr, nullptr);
  table.NextRow(nullptr, nullptr, nullptr);
  ASSERT_EQ(2, table.GetCursor());
  const double a = 7, b = 8;
  table.AppendRow(&a, nullptr, nullptr);
  table.AppendRow(&b, nullptr, nullptr);

  double value = -1;
  // Stepping on by one would read the empty slot 3. The step goes to the oldest row instead, and
  // two more go to row 8 and back round to slot 0.
  table.NextRow(&value, nullptr, nullptr);
  EXPECT_EQ(7.0, value);
  table.NextRow(nullptr, nullptr, nullptr);
  table.NextRow(nullptr, nullptr, nullptr);
  ASSERT_EQ(0, table.GetCursor());

  Data other(5, 1, 0, false);
  // Three steps put the cursor on slot 3, so that plainly going back by one would read the empty
  // slot 2. The newest row, 8, is expected instead.
  for (int i = 0; i < 3; ++i) other.NextRow(nullptr, nullptr, nullptr);
  other.AppendRow(&a, nullptr, nullptr);
  other.AppendRow(&b, nullptr, nullptr);
  other.PreviousRow(&value, nullptr);
  EXPECT_EQ(8.0, value);
}

TEST(DataCursorTest, TableOfNoSlotsReadsNothingAndKeepsItsCursor) {
  Data table(0, 2, 1, true);
  // Distinct presets show that the buffers are left alone. The label pointer behaves differently:
  // it is set to null, which is why it points at a dummy before the calls that take it.
  double inputs[2] = {-1, -2};
  double outputs[1] = {-3};
  TLabelList dummy;
  const TLabelList* labels = &dummy;

  table.RewindCursor();
  table.NextRow(inputs, outputs, &labels);
  EXPECT_EQ(nullptr, labels);
  labels = &dummy;
  table.ReadCurrentRow(inputs, outputs, &labels);
  EXPECT_EQ(nullptr, labels);
  table.PreviousRow(inputs, outputs);
  EXPECT_EQ(0, table.GetCursor());
  EXPECT_EQ(-1.0, inputs[0]);
  EXPECT_EQ(-2.0, inputs[1]);
  EXPECT_EQ(-3.0, outputs[0]);
}

TEST(DataCursorTest, ReadsLabelsWithTheRowAndSkipsAbsentArguments) {
  Data table(2, 1, 1, true);
  const double in1 = 1, out1 = 10, in2 = 2, out2 = 20;
  const TLabelList cat("cat", 1.0), dog("dog", 2.0);
  table.AppendRow(&in1, &out1, &cat);
  table.AppendRow(&in2, &out2, &dog);

  table.RewindCursor();
  double in = 0, out = 0;
  const TLabelList* labels = nullptr;
  table.NextRow(&in, &out, &labels);
  EXPECT_EQ(1.0, in);
  EXPECT_EQ(10.0, out);
  EXPECT_EQ("{cat:1}", ShowLabels(labels));
  // A null argument skips that part of the row, but the cursor still moves. The read of the
  // current row that follows does not move it, and so finds the labels of the same second row.
  table.NextRow(nullptr, &out, nullptr);
  EXPECT_EQ(20.0, out);
  table.ReadCurrentRow(nullptr, nullptr, &labels);
  EXPECT_EQ("{dog:2}", ShowLabels(labels));

  Data unlabelled(1, 1, 0, false);
  // The pointer starts out non-null so that the test can tell a null written by the table from one
  // that was there before.
  labels = &cat;
  unlabelled.NextRow(nullptr, nullptr, &labels);
  EXPECT_EQ(nullptr, labels);
}

TEST(DataTest, NewTableIsEmptyAndZeroFilled) {
  const Data table(3, 2, 1, true);
  EXPECT_EQ(3, table.GetNumRows());
  EXPECT_EQ(2, table.GetNumInputs());
  EXPECT_EQ(1, table.GetNumOutputs());
  EXPECT_TRUE(table.HasLabels());
  EXPECT_EQ("rows 3 data 0 first 0 last 0 cursor 0 changes 0\n"
            "0: 0 0 | 0 {}\n"
            "1: 0 0 | 0 {}\n"
            "2: 0 0 | 0 {}\n",
            Describe(table));
  // Both results start with values that differ from the expected ones, so the test proves that
  // asking for an absent selection overwrites the count and releases the array.
  int n = -1;
  std::unique_ptr<int[]> columns(new int[1]);
  table.GetInputSelection(n, columns);
  EXPECT_EQ(0, n);
  EXPECT_EQ(nullptr, columns);
}

TEST(DataTest, NegativeCountsActAsZero) {
  Data table(-2, -1, -5, false);
  EXPECT_EQ(0, table.GetNumRows());
  EXPECT_EQ(0, table.GetNumInputs());
  EXPECT_EQ(0, table.GetNumOutputs());
  EXPECT_FALSE(table.IsValidRow(0));
}

TEST(DataTest, SingleValuesRoundTripPerSlot) {
  Data table(3, 2, 2, false);
  table.SetInputDatum(2, 1, 1.5);
  table.SetOutputDatum(0, 0, -4.25);
  double v = 0;
  table.GetInputDatum(2, 1, v);
  EXPECT_EQ(1.5, v);
  // At this point v still holds 1.5, so reading 0 proves that the neighbouring column was really
  // read and not touched by the write.
  table.GetInputDatum(2, 0, v);
  EXPECT_EQ(0.0, v);
  table.GetOutputDatum(0, 0, v);
  EXPECT_EQ(-4.25, v);
  // Writing in place neither appends nor moves the ring.
  EXPECT_EQ(0, table.GetNumDataRows());
  EXPECT_EQ(0, table.GetLast());
}

TEST(DataTest, WholeRowsInBothFormsAndSetRowInPlace) {
  Data table(2, 3, 2, false);
  const double in[] = {1, 2, 3}, out[] = {4, 5};
  table.AppendRow(in, out, nullptr);
  table.AppendRow(in, out, nullptr);

  double got[3] = {};
  table.GetInputRow(0, got);
  EXPECT_EQ(std::vector<double>({1, 2, 3}), std::vector<double>(got, got + 3));
  // A column list may reorder and repeat columns: picking 2, 0, 2 from the row 1 2 3 gives 3 1 3.
  // The buffer must be as long as the list, not as wide as the table.
  const int pick[] = {2, 0, 2};
  table.GetInputRow(0, got, 3, pick);
  EXPECT_EQ(std::vector<double>({3, 1, 3}), std::vector<double>(got, got + 3));
  double gotOut[2] = {};
  table.GetOutputRow(0, gotOut);
  EXPECT_EQ(std::vector<double>({4, 5}), std::vector<double>(gotOut, gotOut + 2));
  const int last[] = {1};
  table.GetOutputRow(0, gotOut, 1, last);
  EXPECT_EQ(5.0, gotOut[0]);

  // SetRow leaves a part untouched when it is not given.
  const double newIn[] = {7, 8, 9};
  table.SetRow(1, newIn, nullptr, nullptr);
  const double newOut[] = {-1, -2};
  table.SetRow(0, nullptr, newOut, nullptr);
  // The six changes are two for each of the two appends and one for each SetRow.
  EXPECT_EQ("rows 2 data 2 first 0 last 1 cursor 0 changes 6\n"
            "0: 1 2 3 | -1 -2 none\n"
            "1: 7 8 9 | 4 5 none\n",
            Describe(table));
}

TEST(DataTest, TableWithoutInputsTakesAbsentInputsAndRejectsEveryInputColumn) {
  Data table(2, 0, 1, false);
  const double out = 3;
  table.AppendRow(nullptr, &out, nullptr);
  double v = 0;
  table.GetOutputDatum(0, 0, v);
  EXPECT_EQ(3.0, v);
  double untouched = -1;
  table.GetInputRow(0, &untouched);
  table.NextRow(&untouched, nullptr, nullptr);
  EXPECT_EQ(-1.0, untouched);
  for (int column : {0, 1, -1}) {
    try {
      table.GetInputDatum(0, column, v);
      // Records the failure without leaving the test, so the remaining columns are still tried.
      ADD_FAILURE() << "column " << column << " accepted";
    } catch (const TException& e) {
      EXPECT_EQ("Invalid Input Data Column", e.message.value());
    }
  }
}

TEST(DataTest, AppendRowsTakesRowPointersAndOneListPerRow) {
  Data table(4, 1, 1, true);
  const double i0 = 1, i1 = 2, o0 = 10, o1 = 20;
  const double* ins[] = {&i0, &i1};
  const double* outs[] = {&o0, &o1};
  TLabelList lists[2];
  lists[0].AddLabel("a", 1.0);
  lists[1].AddLabel("b", 2.0);
  table.AppendRows(ins, outs, 2, lists);
  // Without outputs and lists the new row gets its input only. Its output stays at the 0 the slot
  // started with, and its label list is empty.
  table.AppendRows(ins, nullptr, 1, nullptr);
  EXPECT_EQ("rows 4 data 3 first 0 last 2 cursor 0 changes 6\n"
            "0: 1 | 10 {a:1}\n"
            "1: 2 | 20 {b:2}\n"
            "2: 1 | 0 {}\n"
            "3: 0 | 0 {}\n",
            Describe(table));
}

TEST(DataTest, GetBlockCopiesSlotsUpToTheNewestRow) {
  Data table(5, 1, 1, false);
  for (int v = 1; v <= 3; ++v) {
    const double in = v, out = 10 * v;
    table.AppendRow(&in, &out, nullptr);
  }
  double inBuf[5] = {}, outBuf[5] = {};
  // A block is delivered through arrays of row pointers, and the caller provides the memory behind
  // them. One double per row is enough here because the table has one input and one output.
  double* ins[5], *outs[5];
  for (int i = 0; i < 5; ++i) {
    ins[i] = &inBuf[i];
    outs[i] = &outBuf[i];
  }
  struct Case { int from, to, n; double firstIn; };
  // Both bounds are slot numbers and inclusive, and the upper one is cut off at the newest row:
  // 1..10 gives slots 1 and 2. A reversed range, or one that starts past the stored rows but
  // within the slots, gives no rows and no exception.
  const Case cases[] = {{1, 10, 2, 2}, {0, 0, 1, 1}, {0, 4, 3, 1}, {2, 1, 0, -1}, {4, 4, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    // Reset for each case, so that a case without rows can show that nothing was written to the
    // buffers.
    inBuf[0] = outBuf[0] = -1;
    int n = -7;
    table.GetBlock(ins, outs, c.from, c.to, n);
    EXPECT_EQ(c.n, n);
    EXPECT_EQ(c.firstIn, inBuf[0]);
    if (n > 0) {
      EXPECT_EQ(10 * c.firstIn, outBuf[0]);
    }
  }
  int n = -7;
  table.GetBlock(ins, nullptr, 0, 1, n);
  EXPECT_EQ(2, n);
  EXPECT_EQ(2.0, inBuf[1]);
}

struct RejectCase {
  const char* name;
  // Takes the table as an argument rather than capturing it, so that each case runs on a fresh
  // one.
  std::function<void(Data&)> op;
  const char* message;
  const char* location;
};

TEST(DataTest, RejectedRowsAndColumnsThrowAndLeaveTheTableUnchanged) {
  double v = 0;
  double buf[4] = {};
  double* bufs[] = {buf};
  const int cols[] = {0};
  const TLabelList list("x", 1.0);
  const TLabelList* got = nullptr;
  TLabelList* gotMutable = nullptr;
  int n = 0;
  // The lambdas capture the locals above by reference. Cases with both row and column out of range
  // expect the row message, which fixes the order of the two checks. Row 3 is the first slot that
  // does not exist in the table used below.
  const RejectCase cases[] = {
      {"GetInputDatum row 3", [&](Data& t) { t.GetInputDatum(3, 0, v); },
       "Invalid Data Row", "Data::GetInputDatum"},
      {"GetInputDatum row -1", [&](Data& t) { t.GetInputDatum(-1, 0, v); },
       "Invalid Data Row", "Data::GetInputDatum"},
      {"GetInputDatum row and column bad", [&](Data& t) { t.GetInputDatum(5, 7, v); },
       "Invalid Data Row", "Data::GetInputDatum"},
      {"GetInputDatum column 2", [&](Data& t) { t.GetInputDatum(0, 2, v); },
       "Invalid Input Data Column", "Data::GetInputDatum"},
      {"GetInputDatum column -1", [&](Data& t) { t.GetInputDatum(2, -1, v); },
       "Invalid Input Data Column", "Data::GetInputDatum"},
      {"GetOutputDatum row", [&](Data& t) { t.GetOutputDatum(3, 0, v); },
       "Invalid Data Row", "Data::GetOutputDatum"},
      {"GetOutputDatum column", [&](Data& t) { t.GetOutputDatum(1, 1, v); },
       "Invalid Output Data Column", "Data::GetOutputDatum"},
      {"SetInputDatum row", [&](Data& t) { t.SetInputDatum(-1, 9, 5.0); },
       "Invalid Data Row", "Data::SetInputDatum"},
      {"SetInputDatum column", [&](Data& t) { t.SetInputDatum(0, 2, 5.0); },
       "Invalid Input Data Column", "Data::SetInputDatum"},
      {"SetOutputDatum row", [&](Data& t) { t.SetOutputDatum(3, 0, 5.0); },
       "Invalid Data Row", "Data::SetOutputDatum"},
      {"SetOutputDatum column", [&](Data& t) { t.SetOutputDatum(0, -1, 5.0); },
       "Invalid Output Data Column", "Data::SetOutputDatum"},
      {"GetLabels", [&](Data& t) { t.GetLabels(3, gotMutable); },
       "Invalid Data Row", "Data::GetLabels"},
      {"GetLabels const", [&](Data& t) { static_cast<const Data&>(t).GetLabels(-1, got); },
       "Invalid Data Row", "Data::GetLabels"},
      {"SetLabels", [&](Data& t) { t.SetLabels(3, &list); },
       "Invalid Data Row", "Data::SetLabels"},
      {"ClearLabels", [&](Data& t) { t.ClearLabels(-1); },
       "Invalid Data Row", "Data::ClearLabels"},
      {"AppendLabel", [&](Data& t) { t.AppendLabel(3, 1.0, "x"); },
       "Invalid Data Row", "Data::AppendLabel"},
      {"SetRow", [&](Data& t) { t.SetRow(3, buf, buf, &list); },
       "Invalid Data Row", "Data::SetRow"},
      {"GetInputRow", [&](Data& t) { t.GetInputRow(3, buf); },
       "Invalid Data Row", "Data::GetInputRow"},
      {"GetInputRow columns", [&](Data& t) { t.GetInputRow(-1, buf, 1, cols); },
       "Invalid Data Row", "Data::GetInputRow"},
      {"GetOutputRow", [&](Data& t) { t.GetOutputRow(-1, buf); },
       "Invalid Data Row", "Data::GetOutputRow"},
      {"GetOutputRow columns", [&](Data& t) { t.GetOutputRow(3, buf, 1, cols); },
       "Invalid Data Row", "Data::GetOutputRow"},
      {"GetBlock", [&](Data& t) { t.GetBlock(bufs, bufs, 3, 5, n); },
       "Data Block Fault", "Data::GetBlock"},
      {"GetBlock negative", [&](Data& t) { t.GetBlock(bufs, bufs, -1, 0, n); },
       "Data Block Fault", "Data::GetBlock"},
  };
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    Data table(3, 2, 1, true);
    const double in[] = {1, 2}, out[] = {3};
    table.AppendRow(in, out, &list);
    table.AppendRow(in, out, nullptr);
    const std::string before = Describe(table);
    // The block cases must stay at the end of the list: the check after the loop expects the 0
    // written by the last one, and the other operations would leave 99 here.
    n = 99;
    try {
      c.op(table);
      ADD_FAILURE() << "no exception";
    } catch (const TException& e) {
      // Falling back to a placeholder turns a missing text into an ordinary mismatch; value()
      // would throw out of the handler instead.
      EXPECT_EQ(c.message, e.message.value_or("(none)"));
      EXPECT_EQ("Bad Parameter", e.category.value_or("(none)"));
      EXPECT_EQ(c.location, e.location.value_or("(none)"));
      EXPECT_EQ(nullptr, e.details);
    }
    EXPECT_EQ(before, Describe(table));
  }
  EXPECT_EQ(0, n);  // the last case: GetBlock reports no rows before it throws
}

TEST(DataTest, TableOfNoSlotsRejectsAppendsAndStaysEmpty) {
  Data table(0, 1, 0, true);
  const double in = 1;
  const TLabelList list("x", 1.0);
  try {
    table.AppendRow(&in, nullptr, &list);
    ADD_FAILURE() << "append accepted";
  } catch (const TException& e) {
    EXPECT_EQ("Invalid Data Row", e.message.value());
    // The location shows that an append passes its row on to SetRow, which does the check. The
    // description below shows that the failed append neither counts a change nor moves the ring.
    EXPECT_EQ("Data::SetRow", e.location.value());
  }
  EXPECT_EQ("rows 0 data 0 first 0 last 0 cursor 0 changes 0\n", Describe(table));
}

TEST(DataTest, ChangeCounterCountsEveryWriteIncludingNestedOnes) {
  Data table(2, 1, 1, true);
  const double in = 1;
  const TLabelList list("x", 1.0);
  const double* rows[] = {&in, &in, &in};
  // The expected number is a difference, so the steps can share one table and the result does not
  // depend on what ran before.
  struct Step { const char* name; std::function<void()> op; int counted; };
  double v = 0;
  // An append counts twice, once for the row written by SetRow and once for itself, so three rows
  // through AppendRows count 6. Clearing through a null list counts as a write, while moving the
  // cursor or setting selections does not.
  const Step steps[] = {
      {"SetInputDatum", [&] { table.SetInputDatum(0, 0, 2.0); }, 1},
      {"SetOutputDatum", [&] { table.SetOutputDatum(1, 0, 2.0); }, 1},
      {"SetRow", [&] { table.SetRow(1, &in, nullptr, nullptr); }, 1},
      {"AppendRow", [&] { table.AppendRow(&in, &in, &list); }, 2},
      {"AppendRows", [&] { table.AppendRows(rows, nullptr, 3, nullptr); }, 6},
      {"SetLabels", [&] { table.SetLabels(0, &list); }, 1},
      {"SetLabels none", [&] { table.SetLabels(0, nullptr); }, 1},
      {"ClearLabels", [&] { table.ClearLabels(1); }, 1},
      {"AppendLabel", [&] { table.AppendLabel(1, 1.0, "y"); }, 1},
      {"reads", [&] {
         table.GetInputDatum(0, 0, v);
         table.NextRow(nullptr, nullptr, nullptr);
         table.PreviousRow(nullptr, nullptr);
       }, 0},
      {"selections", [&] { table.SetColumnSelection(0, nullptr, 0, nullptr); }, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const int before = table.GetNumChanges();
    s.op();
    EXPECT_EQ(before + s.counted, table.GetNumChanges());
  }
}

TEST(DataLabelTest, TableCopiesListsAndKeepsThemOwned) {
  Data table(2, 0, 0, true);
  TLabelList mine("cat", 1.0);
  table.SetRow(0, nullptr, nullptr, &mine);
  // Changes the caller's list after it was stored; the row must still show the single label it was
  // given.
  mine.AddLabel("dog", 1.0);
  TLabelList* own = nullptr;
  table.GetLabels(0, own);
  ASSERT_NE(nullptr, own);
  EXPECT_NE(&mine, own);
  EXPECT_EQ("{cat:1}", ShowLabels(own));

  table.SetLabels(1, &mine);
  mine.AddLabel("emu", 1.0);
  EXPECT_EQ("{cat:1 dog:1 emu:1}", ShowLabels(&mine));
  const TLabelList* second = nullptr;
  static_cast<const Data&>(table).GetLabels(1, second);
  EXPECT_EQ("{cat:1 dog:1}", ShowLabels(second));

  // A text already in the list has its weight added, so cat goes from 1 to 1.5. The comparison is
  // case-sensitive, so Cat becomes a label of its own. The pointer fetched earlier sees both
  // changes because the row keeps the same list object.
  table.AppendLabel(1, 0.5, "cat");
  table.AppendLabel(1, 2.0, "Cat");
  EXPECT_EQ("{cat:1.5 dog:1 Cat:2}", ShowLabels(second));

  table.SetLabels(1, nullptr);
  EXPECT_EQ("{}", ShowLabels(second));
  table.SetLabels(0, &mine);
  table.ClearLabels(0);
  EXPECT_EQ("{}", ShowLabels(own));
  table.SetRow(0, nullptr, nullptr, &mine);
  table.SetRow(0, nullptr, nullptr, nullptr);  // an absent list clears
  EXPECT_EQ("{}", ShowLabels(own));
}

TEST(DataLabelTest, ARowsOwnListCanBeHandedBackToTheTable) {
  Data table(2, 1, 0, true);
  const double a = 1, b = 2, c = 3;
  const TLabelList cat("cat", 1.0), dog("dog", 2.0);
  table.AppendRow(&a, nullptr, &cat);
  table.AppendRow(&b, nullptr, &dog);
  const TLabelList* oldest = nullptr;
  static_cast<const Data&>(table).GetLabels(table.GetFirst(), oldest);
  // Slot 0 holds the oldest row, so this assigns a list to itself. Clearing the destination before
  // copying would lose the label.
  table.SetLabels(0, oldest);
  EXPECT_EQ("{cat:1}", ShowLabels(oldest));
  // The new row goes into the oldest row's slot, whose list it copies.
  table.AppendRow(&c, nullptr, oldest);
  EXPECT_EQ("rows 2 data 2 first 1 last 0 cursor 0 changes 7\n"
            "0: 3 | {cat:1}\n"
            "1: 2 | {dog:2}\n",
            Describe(table));
}

TEST(DataLabelTest, TableWithoutLabelsIgnoresLabelOperations) {
  Data table(2, 1, 0, false);
  const double in = 1;
  const TLabelList list("cat", 1.0);
  table.AppendRow(&in, nullptr, &list);
  table.SetRow(1, &in, nullptr, &list);
  const std::string before = Describe(table);
  EXPECT_NE(std::string::npos, before.find("0: 1 | none\n1: 1 | none\n"));

  table.SetLabels(0, &list);
  table.SetLabels(1, nullptr);
  table.ClearLabels(0);
  table.AppendLabel(1, 1.0, "cat");
  EXPECT_EQ(before, Describe(table));  // no change counted either
  TLabelList* got = nullptr;
  table.GetLabels(0, got);
  EXPECT_EQ(nullptr, got);
  // The row is checked even though a table without labels has nothing to do, so a bad row number
  // throws here too.
  EXPECT_THROW(table.AppendLabel(2, 1.0, "cat"), TException);
  EXPECT_THROW(table.SetLabels(-1, &list), TException);
  EXPECT_THROW(table.ClearLabels(2), TException);
}

// The move forms store what the copying forms store and count the same
// changes; the caller's list is left empty, or untouched by a table without
// labels. The third append reuses the oldest row's slot.
TEST(DataLabelTest, MovedListsLandLikeCopiedOnes) {
  const struct {
    bool labelled;
    // A value of -1 marks the table that must not touch the list. The list then keeps 2 labels
    // after an append and 1 after SetLabels.
    int left;  // labels left in each moved list
    const char* table;
  } cases[] = {
      {true, 0,
       "rows 2 data 2 first 1 last 0 cursor 0 changes 7\n"
       "0: 3 | {owl:2}\n"
       "1: 2 | {dog:1 x:0.25}\n"},
      {false, -1,
       "rows 2 data 2 first 1 last 0 cursor 0 changes 6\n"
       "0: 3 | none\n"
       "1: 2 | none\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.labelled ? "labelled" : "unlabelled");
    Data copied(2, 1, 0, c.labelled), moved(2, 1, 0, c.labelled);
    const char* texts[] = {"cat", "dog", "emu"};
    for (int i = 0; i < 3; ++i) {
      const double in = i + 1;
      TLabelList list(texts[i], 0.5 * (i + 1));
      list.AddLabel("x", 0.25);
      // The copying call has to come first, because the moving call after it may leave the list
      // empty.
      copied.AppendRow(&in, nullptr, &list);
      moved.AppendRow(&in, nullptr, std::move(list));
      EXPECT_EQ(c.left < 0 ? 2 : c.left, list.count);
    }
    TLabelList list("owl", 2.0);
    copied.SetLabels(0, &list);
    // Replaces the list of row 3, which the third append put into slot 0. This counts the seventh
    // change on a labelled table; without labels it counts nothing, and the total stays at 6.
    moved.SetLabels(0, std::move(list));
    EXPECT_EQ(c.left < 0 ? 1 : c.left, list.count);
    EXPECT_EQ(c.table, Describe(moved));
    EXPECT_EQ(Describe(copied), Describe(moved));
  }
}

TEST(DataLabelTest, RejectedMovesLeaveTheListWithTheCaller) {
  Data table(2, 1, 0, true), noSlots(0, 1, 0, true);
  TLabelList list("cat", 1.0);
  const double in = 1;
  // std::move is just a cast, so the list changes hands only when the table takes it. Both calls
  // fail on the row check before that, and the label must survive the two of them.
  EXPECT_THROW(table.SetLabels(2, std::move(list)), TException);
  EXPECT_THROW(noSlots.AppendRow(&in, nullptr, std::move(list)), TException);
  EXPECT_EQ("{cat:1}", ShowLabels(&list));
  EXPECT_EQ("rows 0 data 0 first 0 last 0 cursor 0 changes 0\n", Describe(noSlots));
}

// Two inputs and three outputs; the row reads 1 2 | 10 20 30.
class SelectionTest : public testing::Test {
 protected:
  Data table{2, 2, 3, false};
  void SetUp() override {
    const double in[] = {1, 2}, out[] = {10, 20, 30};
    table.AppendRow(in, out, nullptr);
  }
  std::string Read() {
    // Each buffer is one element longer than the table is wide, and -1 marks what was not written.
    // The string thus shows how many values a read delivered as well as which ones.
    double in[3] = {-1, -1, -1}, out[4] = {-1, -1, -1, -1};
    table.RewindCursor();
    table.NextRow(in, out, nullptr);
    std::ostringstream s;
    for (double x : in) s << x << ' ';
    s << '|';
    for (double x : out) s << ' ' << x;
    return s.str();
  }
};

TEST_F(SelectionTest, ReadCurrentRowFollowsTheSelections) {
  EXPECT_EQ("1 2 -1 | 10 20 30 -1", Read());
  const int inCols[] = {1, 1, 0}, outCols[] = {2, 0};
  // An output selection alone has no effect.
  table.SetColumnSelection(0, nullptr, 2, outCols);
  EXPECT_EQ("1 2 -1 | 10 20 30 -1", Read());
  table.SetInputSelection(3, inCols);
  // The output selection set earlier takes effect now that there is an input selection: columns 2
  // and 0 give 30 10, and inputs 1, 1, 0 give 2 2 1.
  EXPECT_EQ("2 2 1 | 30 10 -1 -1", Read());
  // Passing no output list drops the stored output selection, so the outputs return to full width
  // while the inputs stay selected.
  table.SetColumnSelection(1, inCols, 0, nullptr);
  EXPECT_EQ("2 -1 -1 | 10 20 30 -1", Read());
  // A list of length 0 selects no column, unlike no list at all.
  table.SetColumnSelection(0, inCols, 0, outCols);
  EXPECT_EQ("-1 -1 -1 | -1 -1 -1 -1", Read());
  table.SetInputSelection(0, nullptr);
  EXPECT_EQ("1 2 -1 | 10 20 30 -1", Read());

  table.SetColumnSelection(1, inCols, 1, outCols);
  double in = -1, out = -1;
  // Stepping back honours the selections as well. With a single stored row the step lands on that
  // same row.
  table.PreviousRow(&in, &out);
  EXPECT_EQ(2.0, in);
  EXPECT_EQ(30.0, out);
}

TEST_F(SelectionTest, ReadWidthsFollowTheSelections) {
  const int inCols[] = {1, 1, 0, 1}, outCols[] = {2, 0};
  struct Case {
    int nIn;
    const int* in;
    int nOut;
    const int* out;
    // The number of values a read writes, and so the smallest buffer a caller may pass. It can
    // exceed the table's width, as with four selected columns on two inputs.
    int readInputs;
    int readOutputs;
  };
  const Case cases[] = {
      {0, nullptr, 0, nullptr, 2, 3},  // no selection: the table's widths
      {0, nullptr, 2, outCols, 2, 3},  // an output selection alone changes nothing
      {4, inCols, 0, nullptr, 4, 3},   {4, inCols, 2, outCols, 4, 2},
      {0, inCols, 0, outCols, 0, 0},
  };
  for (const Case& c : cases) {
    table.SetColumnSelection(c.nIn, c.in, c.nOut, c.out);
    EXPECT_EQ(c.readInputs, table.GetNumReadInputs());
    EXPECT_EQ(c.readOutputs, table.GetNumReadOutputs());
  }
}

TEST_F(SelectionTest, SelectionsAreCopiesBothWays) {
  int cols[] = {1, 0};
  table.SetInputSelection(2, cols);
  // Changing the caller's array must not reach the stored selection; changing the array handed out
  // further down must not either.
  cols[0] = 0;
  int n = 0;
  std::unique_ptr<int[]> got;
  table.GetInputSelection(n, got);
  ASSERT_EQ(2, n);
  EXPECT_EQ(1, got[0]);
  EXPECT_EQ(0, got[1]);
  got[0] = 0;
  std::unique_ptr<int[]> again;
  table.GetInputSelection(n, again);
  EXPECT_EQ(1, again[0]);
  EXPECT_NE(got.get(), again.get());

  table.SetInputSelection(0, cols);
  table.GetInputSelection(n, got);
  EXPECT_EQ(0, n);
  EXPECT_NE(nullptr, got);  // a selection of no columns is still a selection
}

TEST(DataCloneTest, CloneCopiesEverythingAndIsIndependent) {
  Data table(3, 2, 1, true);
  for (int v = 1; v <= 4; ++v) {
    const double in[] = {double(v), -double(v)}, out[] = {10.0 * v};
    const TLabelList list(std::to_string(v).c_str(), v);
    table.AppendRow(in, out, &list);
  }
  table.RewindCursor();
  // With the slots at 4 2 3, this puts the cursor on row 2 in slot 1, so the clone has a cursor
  // position other than the default to take over.
  table.NextRow(nullptr, nullptr, nullptr);
  const int inCols[] = {1}, outCols[] = {0};
  table.SetColumnSelection(1, inCols, 1, outCols);

  std::unique_ptr<Data> clone(table.Clone());
  ASSERT_NE(nullptr, clone);
  EXPECT_EQ(Describe(table), Describe(*clone));
  int n = 0;
  std::unique_ptr<int[]> cols;
  clone->GetInputSelection(n, cols);
  ASSERT_EQ(1, n);
  EXPECT_EQ(1, cols[0]);
  double in[2] = {}, out = 0;
  clone->ReadCurrentRow(in, &out, nullptr);
  EXPECT_EQ(-2.0, in[0]);  // the oldest row through the input selection

  // Both go on the same way, yet share nothing.
  const double next[] = {5, -5}, nextOut[] = {50};
  const TLabelList five("5", 5.0);
  table.AppendRow(next, nextOut, &five);
  clone->AppendRow(next, nextOut, &five);
  EXPECT_EQ(Describe(table), Describe(*clone));
  // These writes touch inputs, labels and outputs of the clone in turn. The original's description
  // must stay as it was after the fifth append, which replaced row 2 in slot 1, so none of that
  // storage may be shared.
  clone->SetInputDatum(0, 0, 99);
  clone->AppendLabel(1, 1.0, "extra");
  clone->SetOutputDatum(2, 0, 99);
  EXPECT_NE(Describe(table), Describe(*clone));
  EXPECT_EQ("rows 3 data 3 first 2 last 1 cursor 1 changes 10\n"
            "0: 4 -4 | 40 {4:4}\n"
            "1: 5 -5 | 50 {5:5}\n"
            "2: 3 -3 | 30 {3:3}\n",
            Describe(table));
}

TEST(DataCloneTest, CloneOfATableWithoutSelectionHasNone) {
  const Data table(2, 1, 0, false);
  std::unique_ptr<Data> clone(table.Clone());
  // Starts at -1 so that the expected 0 has to come from the clone.
  int n = -1;
  std::unique_ptr<int[]> cols;
  clone->GetInputSelection(n, cols);
  EXPECT_EQ(0, n);
  EXPECT_EQ(nullptr, cols);
  EXPECT_FALSE(clone->HasLabels());
  EXPECT_EQ(Describe(table), Describe(*clone));
}

#ifndef TESSEL_UNDER_ASAN
// Runs `make` with the address space capped, so the table's allocation fails.
void WithTightMemory(const std::function<void()>& make) {
  // Caps the address space at 1 GiB. The hard limit is lowered too, and an unprivileged process
  // cannot raise it again, so this must run in a process that is about to end.
  const rlimit limit{1ul << 30, 1ul << 30};
  setrlimit(RLIMIT_AS, &limit);
  make();
}
#endif

// GoogleTest runs suites whose names end in DeathTest before the others, so the suffix matters.
TEST(DataDeathTest, FailedAllocationsEndTheProgramWithTheirCondition) {
#ifdef TESSEL_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's allocator reports failed allocations itself";
#else
  constexpr int kHuge = 400000000;  // 3.2 GB in one array
  struct Case { int rows, inputs, outputs; const char* pattern; };
  // Each case makes one of four allocations too large and keeps the earlier ones small, so that
  // the intended condition is the one that fails. The patterns stop before the line number, which
  // may change.
  const Case cases[] = {
      {kHuge, 1, 0, "Assertion failed: MbrDyaRtpInputs != 0, file Data\\.cpp, line "},
      {1, kHuge, 0, "Assertion failed: RtpNewInputRow != 0, file Data\\.cpp, line "},
      {kHuge, 0, 1, "Assertion failed: MbrDyaRtpOutputs != 0, file Data\\.cpp, line "},
      {1, 0, kHuge, "Assertion failed: RtpNewOutputRow != 0, file Data\\.cpp, line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The statement runs in a child process, so neither the memory limit nor the exit reaches the
    // other tests. Both the exit code and the text on standard error must match.
    EXPECT_EXIT(WithTightMemory([&] { Data table(c.rows, c.inputs, c.outputs, false); }),
                testing::ExitedWithCode(3), c.pattern);
  }
#endif
}

}  // namespace
