// The Python module `tessel`: the glue between numpy arrays and the map
// operations of Kohonen/Arrays. Every rule lives there or further down; this
// file converts arguments, releases the interpreter lock around the work and
// turns the library's faults into Python exceptions.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ArrayAnswers.h"
#include "ArrayMap.h"
#include "ArrayPicture.h"
#include "ArrayTable.h"
#include "ArrayTableFile.h"
#include "LabelText.h"
#include "ParseTools.h"
#include "PictureKinds.h"
#include "EstimatorSource.h"
#include "StopCheck.h"
#include "ThreadCount.h"

namespace py = pybind11;

namespace {

// float64 in C order: taken as it is; any other dtype or layout is converted
// once into a new array of that kind.
using TRows = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Keeps the converted array alive while the block borrows its values.
struct TRowsArg {
  // The block's pointer leads into this array's buffer, so the two travel together: a TRowBlock
  // copied out of the struct is good just as long as something still owns the array.
  TRows array;
  // A view without ownership. The array is in C order, so row r begins r * inputs values after the
  // first: with 3 inputs, row 2 begins at value 6.
  TRowBlock block;
};

// Declared ahead because RowsOf calls it while composing its message.
std::string NotANumberColumn(const py::object& X);

// Turns whatever Python object came in into a contiguous float64 block, or raises ValueError with
// `name` in the message. Must be called with the interpreter lock held. It looks at type and shape
// alone: the finiteness of the values and the match with a map's inputs are not tested here.
TRowsArg RowsOf(const py::object& X, const char* name = "X") {
  // ensure gives a null array instead of throwing when the conversion fails, which leaves room for
  // a message that names the argument.
  TRows array = TRows::ensure(X);
  if (!array) {
    // No Python error may stay pending while another exception is being composed, and
    // NotANumberColumn below calls back into Python.
    PyErr_Clear();
    throw py::value_error(std::string(name) + " must be an array of numbers" + NotANumberColumn(X));
  }
  // Comes before the shape tests, as shape(1) does not exist for a 1-D array. A single row such as
  // [1, 2, 3] is refused rather than taken as one row or one column.
  if (array.ndim() != 2)
    throw py::value_error(std::string(name) + " must be a 2-D array (rows, inputs), not one of " +
                          std::to_string(array.ndim()) +
                          " dimensions; one row is X.reshape(1, -1)");
  // The block counts rows and inputs in int while numpy counts in a wider type; without this test
  // the two casts below could cut a large count to a wrong one.
  if (array.shape(0) > INT_MAX || array.shape(1) > INT_MAX)
    throw py::value_error(std::string(name) + " has more rows or columns than a table holds");
  // The address is taken before the array is moved into the result. Moving hands over the
  // reference to the numpy object and not its buffer, so the pointer stays valid.
  TRowBlock block{array.data(), static_cast<int>(array.shape(0)), static_cast<int>(array.shape(1))};
  return {std::move(array), block};
}

// ---- Naming the column of a DataFrame or a structured array that holds
// something other than numbers, where X could not be taken: "; its column
// \"colour\" holds values that are not numbers", or nothing for other values
// or where every column would convert alone.
std::string NotANumberColumn(const py::object& X) {
  // This function merely improves a message that is being raised anyway, so whatever goes wrong
  // inside, even in naming the column, ends in the empty answer and never replaces the caller's
  // error.
  try {
    py::object names;
    // Recognised by its attributes, so pandas need not be imported or even installed.
    if (py::hasattr(X, "columns") && py::hasattr(X, "dtypes")) {
      names = X.attr("columns");
    } else if (py::isinstance<py::array>(X) && !py::cast<py::array>(X).dtype().attr("names").is_none()) {
      // A plain array's dtype has None for names; a structured one has a tuple of field names, and
      // indexing the array with one of them gives that field's column.
      names = py::cast<py::array>(X).dtype().attr("names");
    } else {
      // Lists, plain arrays and other values have no column names to report.
      return "";
    }
    // Imported inside the outer try, since the import can raise as well.
    const py::module_ numpy = py::module_::import("numpy");
    for (const py::handle column : names) {
      try {
        // The same conversion that failed for the whole of X, tried on one column at a time. Its
        // result is thrown away; what counts is whether it raises.
        numpy.attr("asarray")(X[column], "float64");
      } catch (const py::error_already_set&) {
        // The first column that fails is the one reported, even when several would. The label goes
        // through str because a DataFrame's column labels may be numbers.
        return "; its column \"" + py::str(column).cast<std::string>() + "\" holds values that are not numbers";
      }
    }
  } catch (const py::error_already_set&) {
  } catch (const py::cast_error&) {
  }
  // Reached when every column converts by itself, so that the trouble lies in combining them, or
  // when the look at the columns itself failed.
  return "";
}

// None: the tools' default, the CPUs this process may use capped by
// TESSEL_THREADS; a number: exactly that many.
int ThreadsOf(const std::optional<int>& threads) {
  // The environment is consulted just for None, so a bad TESSEL_THREADS does not disturb a call
  // that gives its own number.
  if (!threads) {
    int given = 1;
    // A false answer is reported as a bad TESSEL_THREADS, and the setting is read again to quote
    // it.
    if (!DefaultThreads(given)) {
      const char* setting = std::getenv("TESSEL_THREADS");
      // The test for null keeps std::string from being built from a null pointer, which is
      // undefined.
      throw py::value_error("TESSEL_THREADS must be a positive whole number, not \"" +
                            std::string(setting != nullptr ? setting : "") + "\"");
    }
    return given;
  }
  // Zero and negative numbers are refused and not read as a request for the default; None is the
  // one way to ask for that.
  if (*threads < 1 || *threads > kMaxThreads)
    throw py::value_error("threads must be from 1 to " + std::to_string(kMaxThreads));
  return *threads;
}

// A path as Python's own file functions take it: a str, bytes or os.PathLike.
// The system's calls end a name at its first NUL, so a name holding one would
// name another file; Python refuses it, and so does this.
std::string PathOf(const py::object& path) {
  // os.fspath raises TypeError for anything that is not a str, bytes or os.PathLike, so a number
  // is refused here. It runs Python code, so callers resolve the path before they release the
  // interpreter lock.
  std::string name = py::module_::import("os").attr("fspath")(path).cast<std::string>();
  // A std::string carries its length, so the search sees a NUL in the middle: "a.wts\0b" is
  // refused instead of opening "a.wts".
  if (name.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return name;
}

// ---- Labels of any kind: texts in Python, words in files.
//
// A label's text is a str as it is, a numpy scalar's .item() as str() gives
// it, any other hashable value as str() gives it (so 3 is "3"). Files hold
// the word of the text (LabelText.h's escaping: "Barolo wine" is
// "Barolo%20wine", "50%" "50%25", a plain word stays itself), and every
// text handed back is the word unescaped. Texts go to bytes as UTF-8 with
// surrogateescape, so bytes that are not UTF-8 (a file's "%FF") come back
// as the same str and go back to the same bytes.

std::string BytesOfText(const py::handle& text) {
  // The call returns a new reference, which steal takes over without counting it again.
  // surrogateescape turns U+DC80 to U+DCFF back into single bytes; a str with any other lone
  // surrogate, such as U+D800, still cannot be encoded and gives null.
  py::object bytes = py::reinterpret_steal<py::object>(
      PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape"));
  // Null means that a Python exception is pending; error_already_set picks it up, so the caller
  // sees the UnicodeEncodeError, which is a ValueError.
  if (!bytes) throw py::error_already_set();
  return bytes.cast<std::string>();
}

// The inverse of BytesOfText. It takes bytes as they are, so it also serves texts that are not
// label words, such as column names, keys and notes; label words go through TextOfWord.
py::str TextOfBytes(const std::string& bytes) {
  // Passes the length along, so a NUL byte inside the text does not end it. A byte that is not
  // UTF-8, such as FF, becomes U+DCFF instead of an error.
  PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<py::ssize_t>(bytes.size()), "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  // The new reference is handed over; borrowing it instead would leak one str per call.
  return py::reinterpret_steal<py::str>(text);
}

// Unescapes first and reads UTF-8 second. The order matters: in "Barber%C3%A0" the two escapes
// make one character together, so they have to become bytes before any decoding.
py::str TextOfWord(const std::string& word) { return TextOfBytes(DecodeLabel(word)); }

// Lists, tuples, arrays and other sequences that are not hashable hold
// several labels; a str, bytes and any other value is one label.
bool IsLabelSequence(const py::handle& value) {
  // Both are sequences to Python, so they have to be ruled out first; otherwise "red" would be
  // taken as the three labels "r", "e" and "d".
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value)) return false;
  // An array without dimensions cannot be iterated, so it counts as one value. LabelWord then
  // turns it down, because numpy arrays are not hashable.
  if (py::isinstance<py::array>(value)) return py::cast<py::array>(value).ndim() > 0;
  // Decided before the hash test, since a tuple of hashable items is itself hashable and would
  // pass for a single label there.
  if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) return true;
  // Numbers, None and other values without indexing end here as single labels.
  if (!py::isinstance<py::sequence>(value)) return false;
  // Python reserves -1 for a failed hash, so no hashable value gives it. A hashable sequence such
  // as range(3) is therefore one label, with the text "range(0, 3)".
  if (PyObject_Hash(value.ptr()) != -1) return false;
  // The failed hash left a TypeError pending, which was just a question asked here and must not
  // surface later.
  PyErr_Clear();
  return true;
}

// The word a file holds for `text`; ValueError for an empty text and for one
// too long for a label once escaped.
std::string WordOfText(const std::string& text, const std::string& where) {
  // `where` is put in front of the message as it is: "labels[3]: " from LabelWord, or nothing from
  // escape_label, which has no row to name.
  if (text.empty()) throw py::value_error(where + "an empty text is not a label (None is a row without one)");
  // No word means that the escaped text would be too long. The limit applies after escaping, where
  // one blank takes three bytes (%20), so a text shorter than the limit may still be refused.
  std::optional<std::string> word = EncodeLabel(text);
  if (!word) {
    // The message quotes at most 40 bytes and must not cut a UTF-8 character in two. With 39 ASCII
    // letters followed by a two-byte character, byte 40 is a continuation byte (bits 10xxxxxx), so
    // the loop steps back once and 39 bytes are shown.
    std::size_t shown = std::min<std::size_t>(text.size(), 40);
    while (shown < text.size() && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) --shown;
    // The dots appear just when something was cut off.
    throw py::value_error(where + "\"" + text.substr(0, shown) + (shown < text.size() ? "..." : "") +
                          "\" is too long for a label: at most " + std::to_string(FileTools::kBufferSize) +
                          " bytes once escaped");
  }
  // The optional is known to hold a word here, since the branch above throws.
  return *word;
}

// The word of one label value; nothing for a value that is not hashable.
std::optional<std::string> LabelWord(const py::handle& label, const char* name, long long row) {
  // Names the place as Python would index it, counting from 0: "labels[3]: ".
  const std::string where = std::string(name) + "[" + std::to_string(row) + "]: ";
  // A str needs neither the hash test nor str(). numpy's own strings are subclasses of str and
  // take this path as well.
  if (py::isinstance<py::str>(label)) return WordOfText(BytesOfText(label), where);
  // Tested before str() is applied, because a dict or a set also has a str() form and would
  // otherwise slip through as a label.
  if (PyObject_Hash(label.ptr()) == -1) {
    PyErr_Clear();
    // An empty answer rather than an exception: LabelsOf knows the argument and the row, and its
    // message lists the forms an entry may take.
    return {};
  }
  // Looked up once and kept as a bare handle whose reference is never given back. A static
  // py::object would drop its reference at process exit, when the interpreter may already be gone.
  static const py::handle numpyScalar = py::object(py::module_::import("numpy").attr("generic")).release();
  py::object value = py::reinterpret_borrow<py::object>(label);
  // item() gives the plain Python value, so np.int64(3) and 3 end up with the same text and count
  // as the same label.
  if (py::isinstance(value, numpyScalar)) value = value.attr("item")();
  return WordOfText(BytesOfText(py::str(value)), where);
}

// One row's labels: None (no label), a sequence of labels (a list, a tuple,
// an array: each a label or a (label, weight) pair), or one label, weighing
// `weight`: a str or any other hashable value, carried by its text (LabelWord).
TLabelList LabelsOf(const py::handle& entry, double weight, const char* name, long long row) {
  // Collects the row's labels in the order given and passes them through CheckedLabels at the end.
  // A bare tuple ("red", 2.0) as the entry is a sequence of two labels, "red" and "2.0"; a
  // weighted label has to stand inside a sequence, as in [("red", 2.0)].
  std::vector<TLabel> labels;
  // Always throws, so the code after a call to it may rely on the condition that was tested.
  const auto refuse = [&] {
    throw py::value_error(std::string(name) + "[" + std::to_string(row) +
                          "] must be None, a label (a str, a number or any other hashable value), or a "
                          "sequence of labels, each a label or a (label, weight) pair");
  };
  // The one path by which a label enters the list, so that bare labels and pairs meet the same
  // tests.
  const auto add = [&](const py::handle& label, double w) {
    // Throws by itself for an empty or overlong text; the missing word tested next stands for an
    // unhashable value.
    std::optional<std::string> word = LabelWord(label, name, row);
    if (!word) refuse();
    // Named by its text, not by the word the file would hold.
    if (!std::isfinite(w))
      throw py::value_error(std::string(name) + "[" + std::to_string(row) + "]: the weight of label \"" +
                            DecodeLabel(*word) + "\" is not a finite number");
    // The word is moved, so `word` must not be used after this.
    labels.emplace_back(std::move(*word), w);
  };
  // Comes before any look at `weight`. A row without a label may therefore carry NaN as its
  // weight, as the weights that ReadTable returns do, and those can be passed straight back in.
  if (entry.is_none()) return TLabelList();
  if (!IsLabelSequence(entry)) {
    // A single label takes the row's own weight, or 1 where the caller gave none.
    add(entry, weight);
  } else {
    // Works for lists, tuples and arrays alike through Python's iterator; an exception raised
    // while iterating passes through unchanged.
    for (const py::handle label : entry) {
      // An item that is itself a sequence is read as a (label, weight) pair, any other as a label.
      // In ["red", ("blue", 2.0)] "red" gets the row's weight and "blue" gets 2.0.
      if (!IsLabelSequence(label)) {
        add(label, weight);
        continue;
      }
      // A pair has exactly two items, and its first must be a single label. This refuses deeper
      // nesting such as [[["a"], 1.0]].
      if (py::len(label) != 2 || IsLabelSequence(label[py::int_(0)])) refuse();
      const py::handle w = label[py::int_(1)];
      // A weight given as text, such as "2", is refused instead of converted. The numbers.Real
      // test admits other real types, such as fractions.Fraction, that are neither float nor int.
      if (!py::isinstance<py::float_>(w) && !py::isinstance<py::int_>(w) &&
          !py::isinstance(w, py::module_::import("numbers").attr("Real")))
        refuse();
      add(label[py::int_(0)], w.cast<double>());
    }
  }
  // CheckedLabels applies the library's own rules to the finished list; name and row go along for
  // its message.
  try {
    return CheckedLabels(std::move(labels), name, row);
  } catch (const TArrayError& e) {
    // Becomes the same ValueError that the module's translator makes of a TArrayError.
    throw py::value_error(e.message);
  }
}

// Gives exactly `rows` lists, list r belonging to row r of X. `weights` is None or holds one
// number per row, which applies to labels that come without a weight of their own. All of it
// touches Python objects, so it has to finish before the lock is released.
std::vector<TLabelList> LabelListsOf(const py::object& labels, const py::object& weights,
                                     int rows) {
  // Sets, generators and other values without indexing are refused, as they have no order or
  // length to match with the rows.
  if (!py::isinstance<py::sequence>(labels) && !py::isinstance<py::array>(labels))
    throw py::value_error("labels must be a sequence with one entry per row of X");
  // Compared in a wide type, since a Python length may exceed int.
  if (static_cast<long long>(py::len(labels)) != rows)
    throw py::value_error("labels has " + std::to_string(py::len(labels)) + " entries, X has " +
                          std::to_string(rows) + " rows");
  // Empty when no weights were given, which is a different state from holding the null array that
  // a failed conversion leaves.
  std::optional<py::array_t<double, py::array::c_style | py::array::forcecast>> w;
  if (!weights.is_none()) {
    w = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(weights);
    // A null array means that the weights did not convert to numbers.
    if (!*w) {
      PyErr_Clear();
      throw py::value_error("weights must be an array of numbers");
    }
    // ndim is tested first, because shape(0) does not exist for a plain number. A column of shape
    // (rows, 1) is refused too.
    if (w->ndim() != 1 || w->shape(0) != rows)
      throw py::value_error("weights must hold one number per row of X");
  }
  // Built row by row; the first bad entry throws and the lists made so far are dropped.
  std::vector<TLabelList> lists;
  lists.reserve(static_cast<std::size_t>(rows));
  long long row = 0;
  for (const py::handle entry : labels) {
    // An entry is paired with its weight by position, so `row` has to advance once per entry, None
    // entries included.
    lists.push_back(LabelsOf(entry, w ? w->at(row) : 1.0, "labels", row));
    ++row;
  }
  return lists;
}

// The form LabelsOf reads back: a list of (text, weight) tuples. No list at all and an empty list
// both give an empty Python list.
py::list LabelsToPython(const TLabelList* list) {
  py::list labels;
  if (list == nullptr) return labels;
  for (const TLabel& label : *list)
    labels.append(py::make_tuple(TextOfWord(label.text.value_or("")), label.weight));
  return labels;
}

// A tuple, as shapes are in Python, so a caller cannot change the map's grid through it.
py::tuple GridOf(const TArrayMap& map) {
  py::tuple grid(map.Grid().size());
  for (std::size_t d = 0; d < map.Grid().size(); ++d) grid[d] = map.Grid()[d];
  return grid;
}

// A shape for arrays with one value per unit. The last coordinate varies fastest both in unit
// order and in numpy's C order, so values copied in unit order land in the right cells: on a 2 x 3
// grid unit 4 is cell (1, 1).
std::vector<py::ssize_t> GridShape(const TArrayMap& map) {
  return std::vector<py::ssize_t>(map.Grid().begin(), map.Grid().end());
}

// Interrupts and progress. The long calls run with the interpreter lock
// released, so no thread of theirs may touch Python; instead the library
// calls a stop check on the caller's thread between bounded pieces of work
// (StopCheck.h), and this one takes the lock back for a moment, at most
// every kPollEvery, to run PyErr_CheckSignals. Python's own C handler only
// notes a SIGINT; the KeyboardInterrupt (or whatever a handler installed
// with signal.signal raises) comes from running the pending handlers with
// the lock held in the main thread, which this does when the caller is the
// main thread (on any other thread it does nothing, as for Python code
// there). A C flag set by a handler of the module's own would take SIGINT
// from Python and from the user's own handlers; this keeps both. The
// exception raised there, or by a progress callback, is held while the work
// unwinds through TWorkStopped, and set again once the lock is back.
class TInterruptible {
 public:
  // The object must be made on the thread that calls into the library, as Poll acts on that thread
  // alone. Starting the clock now means that work shorter than kPollEvery never takes the lock
  // back for a poll.
  TInterruptible() : caller_(std::this_thread::get_id()), last_(TClock::now()) {}
  ~TInterruptible() {  // the lock is held again by then
    // Still set here when an exception was held but never raised, for instance because another C++
    // exception came out of the work. After Raise the pointers are null and nothing is dropped.
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(traceback_);
  }
  // The functions handed out point back to this object, and a copy would release the same three
  // references a second time.
  TInterruptible(const TInterruptible&) = delete;
  TInterruptible& operator=(const TInterruptible&) = delete;

  TStopCheck Check() {
    // Captures `this`, so the returned check must not be called once this object is gone. The
    // callers declare the object before the work and so keep it alive throughout.
    return [this] { Poll(); };
  }
  // Calls `callback(done, total)` with the lock held; what it raises stops
  // the work. `callback` (None: no progress) must outlive the work.
  TProgress Progress(const py::object& callback) {
    // An empty function tells the library that no progress is wanted, so the work never takes the
    // lock for it.
    if (callback.is_none()) return {};
    // A bare pointer and not a py::object: the returned function may be copied or destroyed while
    // the lock is released, when changing a reference count is not allowed.
    PyObject* const function = callback.ptr();
    return [this, function](int done, int total) {
      // The work runs without the lock, so it is taken for the whole body, including the DECREF,
      // and given back on leaving, also when Hold throws.
      py::gil_scoped_acquire locked;
      // "ii" makes two Python ints of done and total and passes them as two arguments.
      PyObject* const result = PyObject_CallFunction(function, "ii", done, total);
      if (result == nullptr) Hold();
      // The callback's answer is ignored but its reference has to be dropped. Hold does not
      // return, so result is not null here.
      Py_DECREF(result);
      // Signals are checked on the next line, so the next Poll may wait a full interval again.
      last_ = TClock::now();
      // Checked after every report whatever the time since the last poll, so an interrupt that
      // arrives during the callback takes effect at once.
      if (PyErr_CheckSignals() != 0) Hold();
    };
  }
  // work(), which releases the lock; the exception that stopped it raised.
  template <class Work>
  auto Run(Work&& work) -> decltype(work()) {
    // The work releases the lock in a scope of its own, inside work(). Unwinding leaves that scope
    // before the handler runs, so the lock is held again when Raise touches Python.
    try {
      return work();
    } catch (const TWorkStopped&) {
      // Does not return, which is why no value is needed after it. Exceptions of other types pass
      // through Run untouched.
      Raise();
    }
  }

 private:
  using TClock = std::chrono::steady_clock;
  // The trade between how soon Ctrl-C is noticed and how often the lock is taken back: at most
  // about 20 times a second.
  static constexpr std::chrono::milliseconds kPollEvery{50};

  void Poll() {
    // Worker threads leave at once. In this function last_ is therefore read and written by one
    // thread alone and needs no lock of its own.
    if (std::this_thread::get_id() != caller_) return;
    const TClock::time_point now = TClock::now();
    // Tested before the lock is asked for, so the frequent calls cost a clock reading and no
    // waiting for other Python threads.
    if (now - last_ < kPollEvery) return;
    // Set before waiting for the lock, so the interval counts from the decision to poll and not
    // from when the lock was obtained.
    last_ = now;
    py::gil_scoped_acquire locked;
    // A nonzero answer means that a signal handler raised, and its exception is pending.
    if (PyErr_CheckSignals() != 0) Hold();
  }
  // Takes the pending Python exception and stops the work.
  [[noreturn]] void Hold() {
    // Needs the lock. The fetch moves the pending exception into the three members, which then own
    // its references. When one is already held, the first is kept, as it is the one that stopped
    // the work.
    if (type_ == nullptr) PyErr_Fetch(&type_, &value_, &traceback_);
    // Drops a later exception that was not fetched, so that no error stays pending while the work
    // unwinds.
    PyErr_Clear();
    // Carries no Python object, because the layers it passes through run without the lock.
    throw TWorkStopped{};
  }
  [[noreturn]] void Raise() {
    // The work can stop without an exception held here, when something other than Hold threw
    // TWorkStopped; the caller then sees a KeyboardInterrupt.
    if (type_ == nullptr) {
      PyErr_SetNone(PyExc_KeyboardInterrupt);
    } else {
      // Gives the three references back to the interpreter, so they are no longer this object's to
      // release.
      PyErr_Restore(type_, value_, traceback_);
      // Without this the destructor would drop references that PyErr_Restore has already taken.
      type_ = value_ = traceback_ = nullptr;
    }
    // Takes over the exception set just above and brings it to pybind11, which raises it in the
    // caller's Python code.
    throw py::error_already_set();
  }

  // Fixed at construction; compared in Poll.
  std::thread::id caller_;
  // When signals were last looked at, by Poll or after a progress report.
  TClock::time_point last_;
  // The held exception as PyErr_Fetch delivers it: owned references, with a null type meaning that
  // none is held. Value and traceback may be null even when the type is not.
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* traceback_ = nullptr;
};

// The search shared by winners, coordinates, quantize and hits. `threads` is a number already
// resolved by ThreadsOf, and the block's array has to be kept alive by the caller. Returns one
// unit index per row.
std::vector<int> Winners(const TArrayMap& map, const TRowBlock& block, int threads) {
  std::vector<int> winners(static_cast<std::size_t>(block.rows));
  TInterruptible interruptible;
  interruptible.Run([&] {
    // Declared inside the lambda, so the lock is back before Run looks at how the work ended.
    py::gil_scoped_release unlocked;
    map.Winners(block, winners.data(), threads, interruptible.Check());
  });
  return winners;
}

// Used by both build_map and save_map, so the lists returned and the file written come from the
// same table. Gives one table row per unit.
std::unique_ptr<Data> BuildMap(const TArrayMap& map, const py::object& X, const py::object& labels,
                               const py::object& weights) {
  const TRowsArg rows = RowsOf(X);
  // Every label is turned into a C++ list while the lock is held; the work below then has no need
  // of Python objects.
  std::vector<TLabelList> lists = LabelListsOf(labels, weights, rows.block.rows);
  TInterruptible interruptible;
  return interruptible.Run([&] {
    py::gil_scoped_release unlocked;
    // The lists are moved, as they are not used again; `rows` stays in this frame and keeps the
    // values alive during the work.
    return map.BuildMap(rows.block, std::move(lists), interruptible.Check());
  });
}

// The result types of Map.classify, made once as named tuples of the module.
py::handle classifiedType;
// Like classifiedType, a bare handle filled once while the module is being imported and called as
// a constructor by Classify. It owns nothing, so no destructor reaches for the interpreter at
// process exit.
py::handle classifiedWithSecondType;

// Has to run during import, before classify can be called, since Classify uses the two handles
// without testing them.
void AddResultTypes(py::module_& m) {
  const py::object namedTuple = py::module_::import("collections").attr("namedtuple");
  py::object plain = namedTuple("Classified", py::make_tuple("units", "coordinates", "distances"));
  // pickle finds a class by its __module__ and name. A named tuple takes its module from the
  // calling Python code, which is not this module here, so it is set by hand.
  plain.attr("__module__") = "tessel";
  plain.attr("__doc__") =
      "Map.classify's answer for rows: units (the winning unit of every row), coordinates (its "
      "grid coordinates, an array (rows, grid dimensions)) and distances (the Euclidean distance "
      "from each row to its unit's weight vector).";
  // Its first three fields are those of Classified in the same order, so code that indexes units,
  // coordinates and distances works with either.
  py::object full = namedTuple("ClassifiedWithSecond",
                               py::make_tuple("units", "coordinates", "distances", "second_units",
                                              "second_distances", "neighbours"));
  full.attr("__module__") = "tessel";
  full.attr("__doc__") =
      "Map.classify's answer with second=True: as Classified, and second_units (the nearest unit "
      "other than the winner, -1 where there is none), second_distances (its Euclidean distance, "
      "NaN where there is none) and neighbours (whether the two units are grid neighbours).";
  // The attribute name has to equal the type's own name, or pickle would look the class up in
  // vain.
  m.attr("Classified") = plain;
  m.attr("ClassifiedWithSecond") = full;
  // Kept for the life of the process, as the module itself is.
  classifiedType = plain.release();
  // Gives up ownership without dropping the reference, so the type stays alive even if the
  // module's attribute is deleted.
  classifiedWithSecondType = full.release();
}

// Runs in three stages: numpy arrays are allocated under the lock, the library fills plain C++
// answers without it, and these are then spread over the arrays. The arguments are checked before
// any of that.
py::object Classify(const TArrayMap& map, const py::object& X, bool second,
                    const std::optional<int>& threads) {
  const TRowsArg rows = RowsOf(X);
  // Resolved while the lock is held and before the arrays are made, so a bad number fails early.
  const int count = ThreadsOf(threads);
  const py::ssize_t n = rows.block.rows;
  const int dims = static_cast<int>(map.Grid().size());
  py::array_t<py::ssize_t> units(n);
  // One line per row and one column per grid dimension, also for a grid of one dimension, where
  // the shape is (n, 1).
  py::array_t<py::ssize_t> coordinates({n, static_cast<py::ssize_t>(dims)});
  py::array_t<double> distances(n);
  // Without `second` the three extra arrays have length 0: they exist but must not be written to,
  // and they are not returned.
  py::array_t<py::ssize_t> secondUnits(second ? n : 0);
  py::array_t<double> secondDistances(second ? n : 0);
  py::array_t<bool> neighbours(second ? n : 0);
  // A buffer of plain structs that the library can fill from its threads without touching numpy.
  std::vector<TRowAnswer> answers(static_cast<std::size_t>(n));
  TInterruptible interruptible;
  interruptible.Run([&] {
    py::gil_scoped_release unlocked;
    // `second` also goes to the library, so the second-nearest unit is asked for just when it will
    // be reported.
    map.Answers(rows.block, second, answers.data(), count, interruptible.Check());
  });
  {
    // The data pointers are fetched while the lock is held, as that goes through the Python
    // objects; the loop below then writes through them without it.
    py::ssize_t* unitOut = units.mutable_data();
    py::ssize_t* cellOut = coordinates.mutable_data();
    double* distanceOut = distances.mutable_data();
    py::ssize_t* secondOut = secondUnits.mutable_data();
    double* secondDistanceOut = secondDistances.mutable_data();
    bool* neighbourOut = neighbours.mutable_data();
    py::gil_scoped_release unlocked;
    // One scratch cell reused for every row, so the loop does not allocate.
    std::vector<int> cell(static_cast<std::size_t>(dims));
    for (py::ssize_t r = 0; r < n; ++r) {
      const TRowAnswer& answer = answers[static_cast<std::size_t>(r)];
      // Widened from int to numpy's index type, so the result can index other arrays directly.
      unitOut[r] = answer.unit;
      distanceOut[r] = answer.distance;
      map.Coordinates(answer.unit, cell.data());
      // Coordinates lie row after row: with two grid dimensions, row 3 fills positions 6 and 7.
      std::copy(cell.begin(), cell.end(), cellOut + r * dims);
      // Needed for more than speed: the arrays below have length 0 without `second`, and a write
      // would go past their end.
      if (!second) continue;
      secondOut[r] = answer.second;
      // A negative unit means that there is no second one, as on a map of a single unit. NaN is
      // written so that a leftover distance is not taken for a real one.
      secondDistanceOut[r] = answer.second < 0 ? std::nan("") : answer.secondDistance;
      neighbourOut[r] = answer.neighbours;
    }
  }
  // The lock is back here, as the block above has ended; calling the named tuple type needs it.
  if (!second) return classifiedType(units, coordinates, distances);
  return classifiedWithSecondType(units, coordinates, distances, secondUnits, secondDistances,
                                  neighbours);
}

// Per unit, the labels it won: a map file Tessel wrote for this map, or the
// lists build_map returns.
std::vector<TLabelList> MapLabelsOf(const TArrayMap& map, const py::object& source) {
  // os is imported for PathLike, so that pathlib paths are seen as paths.
  const py::module_ os = py::module_::import("os");
  // Paths are tested first because a str is also a sequence: "iris.map" would otherwise be read as
  // eight labels, one per letter.
  if (py::isinstance<py::str>(source) || py::isinstance<py::bytes>(source) ||
      py::isinstance(source, os.attr("PathLike"))) {
    const std::string file = PathOf(source);
    // The path is a std::string by now, so nothing below needs Python. The lock returns when the
    // function is left, also when the reading throws.
    py::gil_scoped_release unlocked;
    return ReadArrayMapLabels(file, map);
  }
  // Indexing is asked for because position decides the unit; a set or a generator is refused.
  if (!py::isinstance<py::sequence>(source))
    throw py::value_error(
        "map must be the path of a map file or a sequence of label lists, one per unit, as "
        "build_map returns");
  // One list per entry, in order. The number of lists is not compared with the map's units here.
  std::vector<TLabelList> lists;
  lists.reserve(static_cast<std::size_t>(py::len(source)));
  long long unit = 0;
  // Bare labels weigh 1. The counter is passed as the row, so a message about the sixth entry says
  // "map[5]".
  for (const py::handle entry : source) lists.push_back(LabelsOf(entry, 1.0, "map", unit++));
  return lists;
}

// The words are compared exactly, so "None" or "NEAREST" is refused.
TEmptyUnits EmptyOf(const std::string& empty) {
  if (empty == "none") return TEmptyUnits::None;
  if (empty == "nearest") return TEmptyUnits::Nearest;
  throw py::value_error("empty must be \"none\" or \"nearest\", not \"" + empty + "\"");
}

// First settles what every unit predicts, then finds the rows' units and copies the answers out.
// The labels of `source` may come from a file or from Python lists; after MapLabelsOf the two are
// treated alike.
py::object Predict(const TArrayMap& map, const py::object& X, const py::object& source,
                   const std::string& empty, const std::optional<int>& threads, bool returnShare) {
  const TRowsArg rows = RowsOf(X);
  const TEmptyUnits emptyUnits = EmptyOf(empty);
  const int count = ThreadsOf(threads);
  // May read a file, so it comes after the cheaper argument checks.
  const std::vector<TLabelList> lists = MapLabelsOf(map, source);
  const std::size_t n = static_cast<std::size_t>(rows.block.rows);
  std::vector<TUnitPrediction> predictions(n);
  // Empty until the work fills it. It lives outside the lambda because the label texts are needed
  // again after the lock is back.
  std::optional<TUnitPredictions> units;
  TInterruptible interruptible;
  interruptible.Run([&] {
    py::gil_scoped_release unlocked;
    // Depends on the map and its lists alone, not on the rows. PredictRows reads the result, so it
    // has to come first.
    units.emplace(ArrayPredictions(map, lists, emptyUnits));
    PredictRows(map, *units, rows.block, count, predictions.data(), interruptible.Check());
  });
  // Each text becomes one str, which every row that predicts it shares.
  std::vector<py::object> texts;
  // Position in this vector equals position in Labels(), which is what a prediction's label number
  // refers to.
  for (const std::string& text : units->Labels()) texts.push_back(TextOfWord(text));
  // Made at full length with empty slots, so every slot has to be filled below before the list
  // reaches Python.
  py::list labels(n);
  for (std::size_t r = 0; r < n; ++r) {
    // An index into the texts, negative where the row's unit predicts nothing; that test has to
    // come before the index is used.
    const int label = predictions[r].label;
    labels[r] = label < 0 ? py::none() : texts[static_cast<std::size_t>(label)];
  }
  // The shares are not copied out unless asked for.
  if (!returnShare) return py::object(std::move(labels));
  py::array_t<double> shares(static_cast<py::ssize_t>(n));
  double* out = shares.mutable_data();
  // Uses the same test as the labels, so NaN stands exactly where the label is None.
  for (std::size_t r = 0; r < n; ++r)
    out[r] = predictions[r].label < 0 ? std::nan("") : predictions[r].share;
  return py::make_tuple(labels, shares);
}

// The training options as keyword arguments name them in messages.
class TKeywordNames : public TSettingNames {
 public:
  // Passed to TrainArrayMap so that its messages speak of radius_start and not of a command-line
  // option. The names have to match the py::arg names of train.
  std::string Name(TTrainSetting setting) const override {
    // No default branch, so a compiler that warns about unhandled enumerators points here when a
    // setting is added.
    switch (setting) {
      case TTrainSetting::Init: return "init";
      case TTrainSetting::Training: return "training";
      case TTrainSetting::Neighbourhood: return "neighbourhood";
      case TTrainSetting::Grid: return "grid";
      case TTrainSetting::RadiusStart: return "radius_start";
      case TTrainSetting::RadiusEnd: return "radius_end";
      case TTrainSetting::Epochs: return "epochs";
      case TTrainSetting::Rate: return "rate";
      case TTrainSetting::RateDecay: return "rate_decay";
      case TTrainSetting::Threads: return "threads";
      case TTrainSetting::Topology: return "topology";
      case TTrainSetting::Toroidal: return "toroidal";
      case TTrainSetting::Seed: return "seed";
    }
    // Reached by a value outside the enumerators above; without it control would run off the end
    // of the function.
    return "";
  }
  // Writes a setting as a caller would type it, such as init="random".
  std::string Set(TTrainSetting setting, const std::string& value) const override {
    return Name(setting) + "=\"" + value + "\"";
  }
};

std::string Real(double value) {
  // Room enough: the longest form, such as -1.7976931348623157e+308, has 24 characters and a
  // terminating null.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);  // reads back to the same double
  return text;
}

// Gathers the keywords into a TTrainSettings, in which a setting left untouched means that the
// library chooses. Values are passed on without range checks, and the library's refusal comes back
// as a ValueError.
TArrayMap Train(const py::object& X, const std::optional<std::vector<long long>>& grid,
                const std::string& init, const std::string& training,
                const std::string& neighbourhood, const std::optional<double>& radiusStart,
                const std::optional<double>& radiusEnd, const std::optional<long long>& epochs,
                const std::optional<double>& rate, const std::string& rateDecay,
                const std::optional<long long>& threads, const std::string& topology,
                bool toroidal, const std::optional<long long>& seed, const py::object& progress) {
  const TRowsArg rows = RowsOf(X);
  // Tested before training, so a wrong argument does not surface after a long first epoch.
  if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
    throw py::type_error("progress must be None or a callable taking (epoch, epochs)");
  // The checks are TesselTrain's, so every default and every limit is the
  // program's; the rate's decay counts as given only when it is not the
  // default, as a keyword always holds a value.
  TTrainSettings settings;
  // Every setting is a pair: the value, and its text as it is to appear in messages.
  settings.init = {init, init};
  settings.training = {training, training};
  settings.neighbourhood = {neighbourhood, neighbourhood};
  if (grid) {
    std::string text;
    // Sizes are joined with x, so (12, 8) becomes "12x8".
    for (long long size : *grid) text += (text.empty() ? "" : "x") + std::to_string(size);
    // An empty grid is still passed as a given one, with "none" as its text, and so is not
    // mistaken for a grid left to choose.
    settings.grid = {*grid, text.empty() ? "none" : text};
  }
  // From here on an absent optional leaves the setting unset. A given 0 is not absent: it is
  // passed on and judged by the library.
  if (radiusStart) settings.radiusStart = {*radiusStart, Real(*radiusStart)};
  if (radiusEnd) settings.radiusEnd = {*radiusEnd, Real(*radiusEnd)};
  if (epochs) settings.epochs = {*epochs, std::to_string(*epochs)};
  if (rate) settings.rate = {*rate, Real(*rate)};
  if (rateDecay != "inverse") settings.rateDecay = {rateDecay, rateDecay};
  // Does not go through ThreadsOf: the number, or its absence, is handed to the library as it is.
  if (threads) settings.threads = {*threads, std::to_string(*threads)};
  // Topology and toroidal count as given on every call, as the keywords always hold a value.
  settings.topology = {topology, topology};
  settings.toroidal = {toroidal, toroidal ? "True" : "False"};
  if (seed) settings.seed = {*seed, std::to_string(*seed)};
  TInterruptible interruptible;
  // Made while the lock is held and kept in this frame, as the training refers to it throughout.
  // It is empty when progress is None.
  const TProgress onEpoch = interruptible.Progress(progress);
  try {
    return interruptible.Run([&] {
      py::gil_scoped_release unlocked;
      // Static because it has no state, so calls from several threads can share one.
      static const TKeywordNames names;
      return TrainArrayMap(rows.block, settings, names, onEpoch, interruptible.Check());
    });
  } catch (const TArrayError& e) {
    // The lock was given back during unwinding, so raising a Python exception is possible here.
    throw py::value_error(e.message);
  }
}

// Makes a copy, so writing into the returned array does not change the map. MapState uses it too,
// as the exact record of the weights.
py::array_t<double> WeightsOf(const TArrayMap& map) {
  py::array_t<double> weights({map.Units(), map.Inputs()});
  // Unit after unit, as the rows of a C-ordered array lie, so one straight copy is enough. The
  // product is taken in size_t, as units times inputs may exceed int.
  std::copy_n(map.Codebook().UnitMajor(), static_cast<std::size_t>(map.Units()) * map.Inputs(),
              weights.mutable_data());
  return weights;
}

// ---- read_table: a table file with the tools' table options.

py::handle tableType;

// Has to run during import, since ReadTable calls tableType without testing it. The module and
// attribute names are set for pickle's sake, as with the classify types.
void AddTableType(py::module_& m) {
  const py::object namedTuple = py::module_::import("collections").attr("namedtuple");
  py::object table = namedTuple("Table", py::make_tuple("X", "labels", "weights", "names", "keys", "notes"));
  table.attr("__module__") = "tessel";
  table.attr("__doc__") =
      "read_table's answer: X (an array (rows, inputs) of float64), labels (per row its label text, "
      "None where the row has none; None where the table has no labels), weights (per row its "
      "label's weight, NaN where the row has no label; None with labels None), names (the input "
      "columns' names from a CSV header or an ESOM .lrn, else None), keys (per row its key text "
      "where rows have keys: a key column, an ESOM .lrn; else None) and notes (what the tools "
      "would print as notes).";
  m.attr("Table") = table;
  // The handle keeps the reference for the life of the process and has no destructor that would
  // run after the interpreter has ended.
  tableType = table.release();
}

// A column option as the tools take it: a name, or a 1-based number.
std::optional<std::string> ColumnOf(const py::object& value, const char* keyword, bool list) {
  // Nothing here means that the option was not given, so the reader's default applies.
  if (value.is_none()) return {};
  // Turns one name or number into the option's text. The type is kept apart from the text: whether
  // "3" means a name or a number is left to the reader.
  const auto one = [&](const py::handle& item) -> std::string {
    if (py::isinstance<py::str>(item)) return item.cast<std::string>();
    // bool is a subclass of int in Python; without the second test True would be taken as a column
    // called "True".
    if (py::isinstance<py::int_>(item) && !py::isinstance<py::bool_>(item)) return py::str(item).cast<std::string>();
    throw py::value_error(std::string(keyword) + " must be a column name (str) or a column number counted from 1 "
                          "(int)" + (list ? ", or a sequence of them" : ""));
  };
  // A str is passed whole, so "1,4-6" reaches the reader with its ranges. A bool gets in here as
  // an int and is refused inside `one`.
  if (!list || py::isinstance<py::str>(value) || py::isinstance<py::int_>(value)) return one(value);
  // Called for its exception: the value is neither a str nor an int at this point, so `one` always
  // throws.
  if (!py::isinstance<py::sequence>(value)) one(value);
  std::string text;
  // [1, "age", 4] becomes "1,age,4", the form a str for the same columns would have.
  for (const py::handle item : value) text += (text.empty() ? "" : ",") + one(item);
  return text;
}

// Converts the keywords into the option texts that the tools' own table reading takes, reads the
// file without the lock, then builds the named tuple. Spelling of options is judged here just for
// `missing`; the rest is left to the reader.
py::object ReadTable(const py::object& path, const std::optional<bool>& header, const py::object& columns,
                     const py::object& label, const py::object& weight, const std::optional<std::string>& delimiter,
                     const std::string& missing, const std::optional<std::string>& decimal,
                     const py::object& skipLines, const py::object& key) {
  const std::string file = PathOf(path);
  // Asked before the general test so that "mask" gets a message of its own.
  if (missing == "mask")
    throw py::value_error("missing=\"mask\" is not available yet: give \"error\" or \"drop-row\"");
  if (missing != "error" && missing != "drop-row")
    throw py::value_error("missing must be \"error\" or \"drop-row\", not \"" + missing + "\"");
  std::optional<std::string> skip;
  if (!skipLines.is_none()) {
    // A bool is refused although it is an int to Python, because True would otherwise become the
    // text "True". A str is let through for the reader to judge.
    if (py::isinstance<py::bool_>(skipLines) ||
        !(py::isinstance<py::int_>(skipLines) || py::isinstance<py::str>(skipLines)))
      throw py::value_error("skip_lines must be a whole number of lines");
    // The keyword's default is the number 0, so "0" is passed on unless the caller gives None.
    skip = py::str(skipLines).cast<std::string>();
  }
  // Each entry holds the keyword, the tool's option and a value, which is empty where the option
  // was not given. missing="error" is passed as not given, so it rests on the reader's default.
  const std::vector<TTableArgument> arguments = {
      {"columns", "--columns", ColumnOf(columns, "columns", true)},
      {"label", "--label", ColumnOf(label, "label", false)},
      {"weight", "--weight", ColumnOf(weight, "weight", false)},
      {"key", "--key", ColumnOf(key, "key", false)},
      {"delimiter", "--delimiter", delimiter},
      {"decimal", "--decimal", decimal},
      {"skip_lines", "--skip-lines", skip},
      {"missing", "--missing", missing == "drop-row" ? std::optional<std::string>("drop-row") : std::nullopt},
  };
  // Three states in one optional: None lets the reader decide, True and False settle it.
  const THeader headerChoice = !header ? THeader::Detect : *header ? THeader::Yes : THeader::No;
  TArrayTableFile table;
  {
    // The options are plain C++ values by now. The scope ends with the read, so the lock is back
    // before the arrays are made.
    py::gil_scoped_release unlocked;
    table = ReadArrayTableFile(file, arguments, headerChoice);
  }
  py::array_t<double> X({table.rows, table.inputs});
  // The values lie row after row, rows * inputs of them, which matches the C order of X.
  std::copy(table.values.begin(), table.values.end(), X.mutable_data());
  py::object labels = py::none();
  py::object weights = py::none();
  // Labels and weights are either both filled or both None, so a caller needs to test one of them
  // only.
  if (table.labelled) {
    py::list texts(static_cast<std::size_t>(table.rows));
    py::array_t<double> w(table.rows);
    double* out = w.mutable_data();
    for (int r = 0; r < table.rows; ++r) {
      // Just the first of a row's labels is reported; read_dataset gives them all.
      const TLabelList& list = table.labels[static_cast<std::size_t>(r)];
      // begin() must not be read when the list is empty, so null stands for a row without a label
      // in the two assignments below.
      const TLabel* first = list.begin() == list.end() ? nullptr : list.begin();
      texts[static_cast<std::size_t>(r)] =
          first != nullptr ? py::object(TextOfWord(first->text.value_or(""))) : py::none();
      // NaN goes with a label of None; LabelsOf passes over such a weight, so labels and weights
      // can go to build_map together.
      out[r] = first != nullptr ? first->weight : std::nan("");
    }
    labels = std::move(texts);
    weights = std::move(w);
  }
  py::object names = py::none();
  // No names in the file gives None rather than an empty list.
  if (!table.names.empty()) {
    py::list list;
    // Names, keys and notes are decoded as they stand, without unescaping: a column called "a%20b"
    // keeps that name, whereas the label word a%20b becomes "a b".
    for (const std::string& name : table.names) list.append(TextOfBytes(name));
    names = std::move(list);
  }
  py::object keys = py::none();
  // Decided by the flag and not by the number of keys, so a keyed table without rows gives an
  // empty list and not None.
  if (table.keyed) {
    py::list list;
    for (const std::string& k : table.keys) list.append(TextOfBytes(k));
    keys = std::move(list);
  }
  py::list notes;
  for (const std::string& note : table.notes) notes.append(TextOfBytes(note));
  return tableType(X, labels, weights, names, keys, notes);
}

const char* const kReadTableDoc = R"(The rows of a table file as TesselTrain reads them with the same options:
a tessel.Table(X, labels, weights, names, keys, notes).

Every table format the tools read, told apart by content: a data set file
(its first table's inputs and labels), CSV (RFC 4180, or a
whitespace-separated table), SOM_PAK data and an ESOM .lrn with the .cls
beside it; gzip data and pipes alike.

The options are TesselTrain's, with its rules and defaults (None: the
default):
  header      CSV: True or False, the first row is or is not a header;
              by default one when some column holds a number in the second
              row but not in the first
  columns     CSV: the input columns, a str of names, numbers and ranges
              "N-M" separated by commas, or a sequence of names and numbers;
              by default every other column whose first cell is a number
  label       CSV: the label column, a name or a number; by default a
              column named "label" (any case), else the one column whose
              first cell is not a number; "none" for none
  weight      CSV: the column of the labels' weights; by default one named
              "weight"
  key         CSV: a column kept as every row's key, never an input
  delimiter   CSV: one character, "tab", or "whitespace" for runs of blanks
  missing     "error" (the default: a missing value is refused) or
              "drop-row" (SOM_PAK data: rows with a missing value "x" are
              left out, as --missing drop-row does); "mask" is not
              available yet
  decimal     CSV: "." or "," (numbers with a decimal comma, such as R's
              write.csv2 writes; then the default delimiter is ";")
  skip_lines  CSV: pass over this many lines first, such as scikit-learn's
              count line
Column numbers count from 1, as the tools' do.

X is an array (rows, inputs) of float64. labels holds per row the text of
its label (the first where a data set row has several: the one a map
counts), unescaped, or None where the row has none; labels is None where
the table has no labels. weights holds that label's weight (NaN where the
row has none). names are the input columns' names from a CSV header or an
ESOM .lrn names line, else None; keys the rows' keys as text where rows have
them (a key column, an ESOM .lrn), else None; notes what the tools would
print as notes (columns left out of the inputs, rows dropped).

Raises ValueError for an option the tools refuse, with their message (the
option named by its keyword), and tessel.FileError naming the file, line and
column of a fault in it.)";
// Pickling and copying. The state is a tuple whose first item is its format,
// so that a later module still reads this one's pickles:
//   (1, network, weights, trained_with)
// network: bytes, the network file as Map.save writes it (grid, topology and
// all else the file records); weights: float64 array (units, inputs), every
// weight exactly (the file keeps 15 digits); trained_with: None, "gaussian" or
// "bubble", which a flat rectangular map's file does not record.
constexpr int kMapStateFormat = 1;

// The weights travel beside the network text because the text rounds them; MapOfState uses both. A
// map whose training neighbourhood is unknown leaves the last item as None.
py::tuple MapState(const TArrayMap& map) {
  py::object trainedWith = py::none();
  if (map.TrainedWith() == TKohonenNetwork::TTrainedWith::Gaussian) trainedWith = py::str("gaussian");
  if (map.TrainedWith() == TKohonenNetwork::TTrainedWith::Bubble) trainedWith = py::str("bubble");
  return py::make_tuple(kMapStateFormat, py::bytes(map.NetworkText()), WeightsOf(map), trainedWith);
}

// The state may come from any pickle, so its shape and types are tested before they are used, and
// a mismatch raises ValueError.
TArrayMap MapOfState(const py::tuple& state) {
  const char* const shape =
      "a tessel.Map state must be a tuple (1, network bytes, weights array, trained_with)";
  // The length is tested first so that state[0] exists. True is ruled out because it would pass as
  // format 1.
  if (py::len(state) < 1 || !py::isinstance<py::int_>(state[0]) || py::isinstance<py::bool_>(state[0]))
    throw py::value_error(shape);
  const long long format = state[0].cast<long long>();
  // Judged before the length, so a state of another format with a different number of items is
  // reported as such and not as malformed.
  if (format != kMapStateFormat)
    throw py::value_error("a tessel.Map state of format " + std::to_string(format) +
                          ", which this module does not know (it reads format " +
                          std::to_string(kMapStateFormat) + ")");
  if (py::len(state) != 4 || !py::isinstance<py::bytes>(state[1])) throw py::value_error(shape);
  TKohonenNetwork::TTrainedWith trainedWith = TKohonenNetwork::TTrainedWith::Unknown;
  if (!state[3].is_none()) {
    // Anything that is not a str becomes the empty name, which matches neither word and falls
    // through to the refusal.
    const std::string name = py::isinstance<py::str>(state[3]) ? state[3].cast<std::string>() : "";
    if (name == "gaussian")
      trainedWith = TKohonenNetwork::TTrainedWith::Gaussian;
    else if (name == "bubble")
      trainedWith = TKohonenNetwork::TTrainedWith::Bubble;
    else
      throw py::value_error(shape);
  }
  // Brings the weights to float64 in C order and makes sure that they are two-dimensional, under a
  // name that fits the message.
  const TRowsArg weights = RowsOf(state[2], "the state's weights");
  // A copy in a vector, the form FromState takes; the end pointer is computed in size_t to avoid
  // overflow in int.
  const std::vector<double> values(
      weights.block.values,
      weights.block.values + static_cast<std::size_t>(weights.block.rows) * weights.block.inputs);
  // The text gives the grid and topology, the array gives the exact weights, and the neighbourhood
  // comes from the state because the text may not record it.
  TArrayMap map = TArrayMap::FromState(state[1].cast<std::string>(), values, trainedWith);
  // FromState receives a flat vector without its shape. A 6 x 2 map and a 4 x 3 array both hold 12
  // values, so the count alone would not reveal a mismatch.
  if (map.Units() != weights.block.rows || map.Inputs() != weights.block.inputs)
    throw py::value_error("the state's weights are not its map's (units, inputs)");
  return map;
}

// Looks Map up in the module, so it has to be called after the class is registered.
void AddMapPickling(py::module_& m) {
  auto mapClass = py::reinterpret_borrow<py::class_<TArrayMap>>(m.attr("Map"));
  mapClass.def(py::pickle(&MapState, &MapOfState));
}

// Pictures: Map.plot draws what TesselPlot draws for the same inputs, from
// the library's own summary and drawing (ArrayPicture.h, PictureKinds.h).
struct TPicture {
  // Kept together with the options so that the HTML page and saved files can be drawn later,
  // without the map or the rows.
  TMapSummary summary;
  // The kinds already chosen and checked against the summary, so later drawings show the same
  // sections as svg.
  TPictureOptions options;
  // Drawn when the picture is made, so reading it costs a copy and no drawing.
  std::string svg;
};

// Tells a file from the data itself wherever an argument may be either.
bool IsPath(const py::handle& value) {
  return py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
         py::isinstance(value, py::module_::import("os").attr("PathLike"));
}

// Brings both forms to the comma-separated list that ChooseKinds reads, so ["hits", "labels"] and
// "hits,labels" mean the same.
void ChooseKindsOf(const py::object& kind, TPictureOptions& options) {
  std::string list;
  // Has to come before the sequence test, which a str would pass letter by letter.
  if (py::isinstance<py::str>(kind)) {
    list = kind.cast<std::string>();
  } else if (py::isinstance<py::sequence>(kind)) {
    for (const py::handle name : kind) {
      if (!py::isinstance<py::str>(name))
        throw py::value_error("kind must be a str or a sequence of str");
      list += (list.empty() ? "" : ",") + name.cast<std::string>();
    }
  } else {
    throw py::value_error("kind must be a str or a sequence of str");
  }
  // An answer here is the name that was not recognised; none means that the options are filled in.
  if (const std::optional<std::string> unknown = ChooseKinds(list, options))
    throw py::value_error("kind: unknown kind \"" + *unknown + "\"; the kinds are " +
                          kPictureKindNames);
}

std::vector<long long> ClusterNumbersOf(const py::object& clusters) {
  // asarray accepts lists and arrays alike and leaves the type as numpy finds it, which the next
  // test depends on.
  const py::array given = py::module_::import("numpy").attr("asarray")(clusters);
  const char kind = given.dtype().kind();
  // Kinds i and u are the signed and unsigned integers. Floats are refused rather than cut, and so
  // are bools (kind b); an empty list is refused too, as numpy makes it float64.
  if (given.ndim() != 1 || (kind != 'i' && kind != 'u'))
    throw py::value_error(
        "clusters must be the path of a cluster file or whole numbers, one per unit, as "
        "Map.cluster returns them");
  const py::array_t<long long, py::array::c_style | py::array::forcecast> numbers(given);
  // Copied out, so the result does not depend on the array staying alive.
  return std::vector<long long>(numbers.data(), numbers.data() + numbers.size());
}

// Collects the inputs into TArrayPictureSources, has the library summarise them, chooses the
// kinds, checks that the summary can serve them, and draws. Kinds come after the summary because
// the default depends on what is known.
TPicture Picture(const TArrayMap& map, const py::object& kind, const py::object& X,
                 const py::object& labels, const py::object& source, const py::object& title,
                 const py::object& clusters, const std::string& umatrix, const py::object& names,
                 const py::object& weights) {
  TPictureOptions options;
  // Holds pointers to the locals declared below it, so these must not be moved or changed between
  // being set and the summary being made.
  TArrayPictureSources sources;
  std::optional<TRowsArg> rows;
  std::vector<TLabelList> rowLabels, mapLabels;
  std::vector<long long> clusterNumbers;
  if (!X.is_none()) {
    // Built in place, and the pointer on the next line leads into it; filling the optional again
    // would leave that pointer dangling.
    rows.emplace(RowsOf(X));
    sources.rows = &rows->block;
    py::object inputNames = names;
    // Names given by the caller win over a DataFrame's columns. Without either the list stays
    // empty.
    if (inputNames.is_none() && py::hasattr(X, "columns")) inputNames = X.attr("columns");
    if (!inputNames.is_none())
      for (const py::handle name : inputNames) sources.inputNames.push_back(py::str(name));
    if (!labels.is_none()) {
      rowLabels = LabelListsOf(labels, weights, rows->block.rows);
      sources.rowLabels = &rowLabels;
    }
  } else if (!labels.is_none() || !names.is_none()) {
    throw py::value_error("labels and names go with X, the rows they belong to");
  }
  // A path is handed on and read later together with the summary, whereas lists are converted
  // here, while the lock is held.
  if (!source.is_none()) {
    if (IsPath(source)) {
      sources.mapFile = PathOf(source);
    } else {
      mapLabels = MapLabelsOf(map, source);
      sources.mapLabels = &mapLabels;
    }
  }
  if (!clusters.is_none()) {
    if (IsPath(clusters)) {
      sources.clusterFile = PathOf(clusters);
    } else {
      clusterNumbers = ClusterNumbersOf(clusters);
      sources.clusters = &clusterNumbers;
    }
  }
  // Compared exactly, so the flag below is set for "full" and nothing else.
  if (umatrix != "units" && umatrix != "full")
    throw py::value_error("umatrix must be \"units\" or \"full\", not \"" + umatrix + "\"");
  options.fullUMatrix = umatrix == "full";
  if (!title.is_none()) options.title = py::str(title).cast<std::string>();
  // An optional so that it can be made inside the unlocked scope and still be used after it.
  std::optional<TMapSummary> summary;
  {
    py::gil_scoped_release unlocked;
    // Everything it reads has been turned into C++ values by now, apart from X, whose buffer
    // `rows` keeps alive.
    summary.emplace(ArrayPictureSummary(map, sources));
  }
  // With None the kinds follow from what the summary holds; given ones are taken as they are and
  // tested next.
  if (kind.is_none())
    DefaultKinds(*summary, options);
  else
    ChooseKindsOf(kind, options);
  // Finds a kind that was asked for without the input it needs, before any drawing, so the message
  // can name the missing keyword.
  switch (LackOf(*summary, options)) {
    case TPictureLack::FullUMatrixOnHexagons:
      throw py::value_error(
          "umatrix=\"full\" draws the cells between the units of a rectangular grid; this map is "
          "hexagonal: give umatrix=\"units\"");
    case TPictureLack::Hits:
      throw py::value_error("kind \"hits\" needs X (rows) or map (a map file or build_map's lists)");
    case TPictureLack::Labels:
      throw py::value_error(
          "kind \"labels\" needs map (a map file or build_map's lists) or X with labels");
    case TPictureLack::Clusters:
      throw py::value_error(
          "kind \"clusters\" needs clusters (a cluster file or one cluster per unit)");
    case TPictureLack::None: break;
  }
  std::string svg;
  try {
    py::gil_scoped_release unlocked;
    // Options and summary are final here; both are kept in the result for later drawings.
    svg = DrawSvg(*summary, options);
  } catch (const TPictureRefusal& r) {
    // Turned into ValueError on the spot, as the module's translator knows the two array error
    // types and not this one.
    throw py::value_error(r.message);
  }
  // The summary is moved, so this has to come after the drawing that reads it.
  return TPicture{std::move(*summary), options, std::move(svg)};
}

const char* const kPlotDoc = R"(The picture TesselPlot draws of this map for the same inputs, byte for byte:
a tessel.Picture, whose str() (and .svg) is the SVG text.

  kind      a str or a list of str as --kind takes them: "umatrix", "hits",
            "labels", "planes", "clusters", "all" (the first four), such as
            "umatrix,hits" or ["hits", "labels"]; None: the U-matrix, with
            the labels over it when they are known
  X         rows (rows, inputs) to project onto the map, as --data: hits,
            and with `labels` (one entry per row, as build_map takes them)
            labels; a DataFrame's column names name the planes, as a CSV
            header does for TesselPlot (or give `names`, one per input)
  map       a map file Tessel wrote (or Map.save_map), or build_map's lists,
            as --map: labels and, without X, hits as summed label weights
  clusters  a cluster file (TesselCluster), or a cluster per unit as
            Map.cluster returns them, as --clusters: borders over every kind
  title     a title above the picture, as --title
  umatrix   "units" (one cell per unit) or "full" (the cells between the
            units too; rectangular maps only), as --umatrix
  weights   the weight of each row's plain str labels (default 1)

TesselPlot reads the map from its file, whose weights keep 15 digits; a map
loaded from a file (or whose weights keep their value in 15 digits) draws
TesselPlot's bytes for that file.

Raises ValueError for the inputs and kinds TesselPlot refuses (with the
keywords named), tessel.FileError for files that cannot be read or are not
this map's.)";

// Registers the Picture type before adding the plot method that returns it, and needs Map to be
// registered already.
void AddPictures(py::module_& m) {
  py::class_<TPicture>(m, "Picture",
                       "A picture of a map as Map.plot draws it: str(picture) and .svg are the SVG "
                       "text, .html the page TesselPlot writes for a name ending in .html, and a "
                       "notebook shows it (_repr_svg_).")
      .def_property_readonly("svg", [](const TPicture& p) { return p.svg; }, "The SVG text.")
      .def_property_readonly(
          "html",
          [](const TPicture& p) {
            std::string html;
            try {
              py::gil_scoped_release unlocked;
              // Drawn anew on every read of the property, so a caller that needs the page twice
              // does better to keep it.
              html = DrawHtml(p.summary, p.options);
            } catch (const TPictureRefusal& r) {
              throw py::value_error(r.message);
            }
            return html;
          },
          "The self-contained HTML page, a tooltip per unit, as TesselPlot writes OUTPUT.html.")
      .def("__str__", [](const TPicture& p) { return p.svg; })
      .def("_repr_svg_", [](const TPicture& p) { return p.svg; })
      .def("__repr__",
           [](const TPicture& p) {
             return "<tessel.Picture: " + std::to_string(p.svg.size()) + " bytes of SVG>";
           })
      .def(
          "save",
          [](const TPicture& p, const py::object& path) {
            // Resolved under the lock, since it calls into Python; the drawing and writing below
            // then run without it.
            const std::string file = PathOf(path);
            py::gil_scoped_release unlocked;
            // Works from the summary and options and not from the stored svg, since the file's
            // name decides the format.
            SaveArrayPicture(file, p.summary, p.options);
          },
          py::arg("path"),
          "Writes the picture as TesselPlot writes OUTPUT of this name: the SVG for .svg, "
          "compressed with gzip for .svgz, the HTML page for .html; the file is replaced only "
          "once complete.\n\nRaises ValueError for another name, tessel.FileError when the file "
          "cannot be written.");
  // Borrows the class registered earlier so that methods can be added to it here.
  auto mapClass = py::reinterpret_borrow<py::class_<TArrayMap>>(m.attr("Map"));
  mapClass
      .def("plot", &Picture, py::arg("kind") = py::none(), py::arg("X") = py::none(),
           py::arg("labels") = py::none(), py::arg("map") = py::none(),
           py::arg("title") = py::none(), py::arg("clusters") = py::none(),
           py::arg("umatrix") = "units", py::arg("names") = py::none(),
           py::arg("weights") = py::none(), kPlotDoc)
      .def(
          "_repr_svg_",
          [](const TArrayMap& map) {
            // A summary of the codebook alone: no rows, labels or clusters enter it, so the
            // default kinds rest on the map's weights.
            const TMapSummary summary = SummarizeMap(map.Codebook());
            TPictureOptions options;
            DefaultKinds(summary, options);
            try {
              return py::object(py::str(DrawSvg(summary, options)));
            } catch (const TPictureRefusal&) {
              return py::object(py::none());  // too large to draw: the notebook shows repr()
            }
          },
          "The U-matrix picture, as m.plot() draws it, for a notebook; None for a map too "
          "large to draw.");
}

const char* const kModuleDoc = R"(Exact self-organizing maps on numpy arrays.

tessel gives Python the map operations of the Tessel tools: the winners are
the tools' own (the nearest unit by squared Euclidean distance summed over
the inputs in order, the lower unit index on ties), map files are written
byte for byte as Tessel writes them, and tessel.train gives TesselTrain's
network file bit for bit for the same rows and options.

Arrays: rows are a 2-D array (rows, inputs). float64 arrays in C order are
read without copying; other dtypes and layouts are converted once. Results
are new numpy arrays.

Labels: any hashable value (a str, an int, a numpy scalar); files hold its
text (3 is "3"), escaped where it is not one plain word ("Barolo wine" is
Barolo%20wine in the file), and every reader gives the texts back
unescaped. escape_label and unescape_label do the same for your own files.

Errors: ValueError for arrays and arguments the operation cannot take (the
message names the row, counted from 0, such as "X[3] holds a value that is
not a finite number"); tessel.FileError, a subclass of OSError, for files
that cannot be read or written (the message names the file and, for a fault
inside it, the line); MemoryError when the work does not fit in memory.

Threads: searches, mapping and training release the interpreter lock, and
every operation may be called from several threads at once. Where `threads`
is None (the default), an operation runs on as many threads as the tools do:
the CPUs this process may use (its affinity mask, lowered by a cgroup CPU
quota), at most TESSEL_THREADS; a number runs exactly that many.

    import tessel
    m = tessel.Map.load("iris.wts")
    X, labels = tessel.read_dataset("iris.dat")
    m.winners(X)                     # unit index per row
    m.build_map(X, labels)           # per unit, the labels it won
    m.classify(Y)                    # per row of Y: unit, coordinates, distance
    m.predict(Y, map="iris.map")     # per row of Y: the label its unit predicts
    m.cluster()                      # per unit: its cluster
    m.plot(X=X, labels=labels)       # TesselPlot's picture (a notebook shows it)
    pickle.dumps(m)                  # maps pickle, copy and go to other processes
    m2 = tessel.train(X, grid=(12, 8))
    t = tessel.read_table("wine_data.csv", skip_lines=1, label=14)
)";

const char* const kMapDoc =
    R"(A trained self-organizing map: units on a grid, each with a weight
vector of `inputs` values.

Unit i has grid coordinates in the order of `grid`, the last coordinate
varying fastest: on a (rows, columns) grid unit i sits at (i // columns,
i % columns). A map never changes once made.

Map(weights, grid, topology="rectangular", toroidal=False)
    weights: array (units, inputs); grid: the sizes of the grid dimensions,
    whose product is the number of units, such as (12, 8); topology:
    "rectangular" or "hexagonal" (2-D only, odd rows half a unit to the
    right); toroidal: every dimension wraps round (a hexagonal torus needs
    an even number of rows).
Map.load(path)
    a network file (as TesselTrain writes it), a SOM_PAK codebook (.cod) or
    an ESOM codebook (.wts), told apart by content.

A map pickles and copies (copy.copy, copy.deepcopy, pickle protocols 2 to
5, so multiprocessing and joblib take it): the copy has every weight exactly,
the same winners and saves to the same network file byte for byte. Its state
is (1, network file bytes, weights, trained_with), the 1 its format.
)";

// tessel.SOM is written in Python (estimator.py, built in as kEstimatorSource)
// and defined on first use, through the module's __getattr__: scikit-learn
// takes about a third of a second to import, which the map functions alone
// should not cost, and without scikit-learn the module must still import.
// The source runs in a namespace of its own named "tessel", so SOM's
// __module__ is "tessel" (pickle and clone find it) and only SOM itself lands
// in the module. ImportError, saying what is missing, where scikit-learn is.
py::object DefineEstimator() {
  // The same name is used for linecache and for compile. They have to agree, because a traceback
  // looks its source lines up under the name the code was compiled with.
  const char* const file = "<tessel estimator.py>";
  const py::module_ builtins = py::module_::import("builtins");
  const py::str source(kEstimatorSource);
  // Tracebacks that the traceback module formats (pytest, IPython, logging)
  // then show the lines of SOM's methods.
  py::module_::import("linecache").attr("cache")[py::str(file)] =
      py::make_tuple(py::len(source), py::none(), source.attr("splitlines")(true), file);
  // A fresh namespace for each run, so the helpers and imports of the source stay out of the
  // module.
  py::dict scope;
  scope["__name__"] = "tessel";
  scope["__builtins__"] = builtins;
  // An ImportError raised in here passes straight to the caller. Nothing has been stored by then,
  // so the next access to SOM tries again.
  builtins.attr("exec")(builtins.attr("compile")(source, file, "exec"), scope);
  // Two threads may get here at once: the first class stored is everyone's.
  return py::module_::import("tessel").attr("__dict__").attr("setdefault")("SOM", scope["SOM"]);
}

}  // namespace

// The order matters: the result types are made before any call can need them, and Map is
// registered before AddMapPickling and AddPictures look it up by name.
PYBIND11_MODULE(tessel, m) {
  m.doc() = kModuleDoc;
  // Comes from the build as a macro, so the module does not compile without it being defined.
  m.attr("__version__") = TESSEL_VERSION;

  AddResultTypes(m);
  AddTableType(m);

  // Static because the translator below has to be a plain function without captures, and because
  // it may be called as long as the process runs.
  static py::exception<TArrayFileError> fileError(m, "FileError", PyExc_OSError);
  fileError.doc() =
      "A file that cannot be read or written. A subclass of OSError; the message names the file "
      "and, for a "
      "fault inside it, the line (and column where known).";
  // Lets the bindings leave the library's two error types uncaught. An exception of any other type
  // escapes from the rethrow, and pybind11 goes on to its other translators.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // Rethrowing is the one way to find out the type behind an exception_ptr; a null one must
      // not be rethrown.
      if (p) std::rethrow_exception(p);
    } catch (const TArrayFileError& e) {
      PyErr_SetString(fileError.ptr(), e.message.c_str());
    } catch (const TArrayError& e) {
      PyErr_SetString(PyExc_ValueError, e.message.c_str());
    }
  });

  py::class_<TArrayMap>(m, "Map", kMapDoc)
      .def(py::init([](const py::object& weights, const std::vector<long long>& grid,
                       const std::string& topology, bool toroidal) {
             // Starts as rectangular unless told otherwise; just the two exact words are accepted.
             TTopology laid;
             if (topology == "hexagonal")
               laid.shape = TGridShape::Hexagonal;
             else if (topology != "rectangular")
               throw TArrayError{"topology must be \"rectangular\" or \"hexagonal\", not \"" + topology + "\""};
             laid.toroidal = toroidal;
             // Named "weights" so that a wrong shape or type is not reported as a problem with X.
             const TRowsArg w = RowsOf(weights, "weights");
             // The number of rows is the number of units. Whether the grid's sizes multiply to it
             // is left to the constructor: a (12, 8) grid needs 96 rows.
             return TArrayMap(w.block.rows, w.block.inputs, w.block.values, grid, laid);
           }),
           py::arg("weights"), py::arg("grid"), py::arg("topology") = "rectangular",
           py::arg("toroidal") = false,
           "A map of the given weights, array (units, inputs), on a grid of the given sizes, laid "
           "out \"rectangular\" or \"hexagonal\" (2-D only: odd rows sit half a unit to the "
           "right), wrapping round every dimension when `toroidal`.\n\n"
           "Raises ValueError when the grid does not hold exactly `units` units, has more than 64 "
           "dimensions, or a weight is not a finite number, for another topology, and for a "
           "topology the grid cannot hold (a hexagonal grid of other than two dimensions, a "
           "hexagonal torus of an odd number of rows).")
      .def_static(
          "load", [](const py::object& path) { return TArrayMap::Load(PathOf(path)); },
          py::arg("path"),
          "The map in a network file, a SOM_PAK codebook (.cod) or an ESOM codebook (.wts), told "
          "apart by "
          "content.\n\nRaises tessel.FileError with the file, line and message of the fault.")
      .def(
          "save", [](const TArrayMap& map, const py::object& path) { map.Save(PathOf(path)); },
          py::arg("path"),
          "Writes the map as a network file, as TesselTrain writes it; Tessel and Map.load read "
          "it. The file "
          "is replaced only once complete.\n\nRaises tessel.FileError.")
      .def_property_readonly("weights", &WeightsOf,
                             "A new array (units, inputs): row i is the weight vector of unit i.")
      .def_property_readonly("grid", &GridOf,
                             "The sizes of the grid dimensions, the last varying fastest.")
      .def_property_readonly(
          "topology",
          [](const TArrayMap& map) {
            return map.Topology().shape == TGridShape::Hexagonal ? "hexagonal" : "rectangular";
          },
          "\"rectangular\" or \"hexagonal\": how the units lie on the grid.")
      .def_property_readonly(
          "toroidal", [](const TArrayMap& map) { return map.Topology().toroidal; },
          "Whether the grid wraps round in every dimension.")
      .def_property_readonly("inputs", &TArrayMap::Inputs, "The number of inputs of every unit.")
      .def_property_readonly("units", &TArrayMap::Units, "The number of units.")
      .def(
          "winners",
          [](const TArrayMap& map, const py::object& X, const std::optional<int>& threads) {
            const TRowsArg rows = RowsOf(X);
            // ThreadsOf runs before the search starts, so a bad number is reported without any
            // work.
            const std::vector<int> winners = Winners(map, rows.block, ThreadsOf(threads));
            // Converted from int to numpy's index type, so the result can index another array, as
            // in m.cluster()[m.winners(X)].
            py::array_t<py::ssize_t> result(static_cast<py::ssize_t>(winners.size()));
            std::copy(winners.begin(), winners.end(), result.mutable_data());
            return result;
          },
          py::arg("X"), py::arg("threads") = py::none(),
          "The winning unit of every row of X (rows, inputs): an array of unit indices.\n\n"
          "The winner is the unit nearest by squared Euclidean distance summed over the inputs in "
          "order, "
          "the lower index on ties, exactly as Tessel finds it. `threads` (default: the "
          "CPUs this process may use, at most TESSEL_THREADS) "
          "changes the speed, never the result.\n\n"
          "Raises ValueError when X's columns differ from the map's inputs, a value is not finite, "
          "or a "
          "row lies so far from every unit that no squared distance is below 1e30.")
      .def(
          "coordinates",
          [](const TArrayMap& map, const py::object& X) {
            const TRowsArg rows = RowsOf(X);
            // This method has no threads argument, so the default applies, including its error for
            // a bad TESSEL_THREADS.
            const std::vector<int> winners = Winners(map, rows.block, ThreadsOf(std::nullopt));
            const int dims = static_cast<int>(map.Grid().size());
            py::array_t<py::ssize_t> result({rows.block.rows, dims});
            // Writes without a bounds check per element; the two loops stay within the shape given
            // one line above.
            auto out = result.mutable_unchecked<2>();
            std::vector<int> cell(static_cast<std::size_t>(dims));
            for (int r = 0; r < rows.block.rows; ++r) {
              map.Coordinates(winners[r], cell.data());
              for (int d = 0; d < dims; ++d) out(r, d) = cell[d];
            }
            return result;
          },
          py::arg("X"),
          "The grid coordinates of every row's winning unit: an array (rows, grid dimensions). "
          "Raises "
          "ValueError as winners does.")
      .def(
          "quantize",
          [](const TArrayMap& map, const py::object& X) {
            const TRowsArg rows = RowsOf(X);
            const std::vector<int> winners = Winners(map, rows.block, ThreadsOf(std::nullopt));
            // Rows of the answer have the map's number of inputs, so it has the shape of X.
            py::array_t<double> result({rows.block.rows, map.Inputs()});
            double* out = result.mutable_data();
            // Copies the winner's weights, so two rows won by one unit get equal but separate
            // rows. With 3 inputs, row 2 starts at value 6.
            for (int r = 0; r < rows.block.rows; ++r)
              std::copy_n(map.Codebook().Unit(winners[r]), map.Inputs(),
                          out + static_cast<std::size_t>(r) * map.Inputs());
            return result;
          },
          py::arg("X"),
          "Every row's winning weight vector: an array (rows, inputs). Raises ValueError as "
          "winners does.")
      .def(
          "quantization_error",
          [](const TArrayMap& map, const py::object& X, const std::optional<int>& threads) {
            const TRowsArg rows = RowsOf(X);
            // Resolved outside the lambda, while the lock is still held.
            const int count = ThreadsOf(threads);
            TInterruptible interruptible;
            return interruptible.Run([&] {
              py::gil_scoped_release unlocked;
              // Quality gives both error measures and one of them is dropped, so asking for both
              // through the two methods does the work twice.
              return map.Quality(rows.block, count, interruptible.Check()).quantization;
            });
          },
          py::arg("X"), py::arg("threads") = py::none(),
          "The mean over the rows of the Euclidean distance from a row to its winner's weight "
          "vector, as "
          "TesselTrain prints it (0 for no rows). Raises ValueError as winners does.")
      .def(
          "topographic_error",
          [](const TArrayMap& map, const py::object& X, const std::optional<int>& threads) {
            const TRowsArg rows = RowsOf(X);
            const int count = ThreadsOf(threads);
            TInterruptible interruptible;
            return interruptible.Run([&] {
              py::gil_scoped_release unlocked;
              // The other half of the same Quality answer that quantization_error takes its number
              // from.
              return map.Quality(rows.block, count, interruptible.Check()).topographic;
            });
          },
          py::arg("X"), py::arg("threads") = py::none(),
          "The share of rows whose best and second-best units are not neighbours on the grid in "
          "its topology (one step apart in one coordinate on a rectangular grid, across the wrap "
          "on a torus), as TesselTrain prints it; of equally near units the lower "
          "index comes "
          "first. Raises ValueError as winners does.")
      .def(
          "umatrix",
          [](const TArrayMap& map) {
            std::vector<double> values;
            {
              py::gil_scoped_release unlocked;
              // Takes no stop check, so a Ctrl-C that arrives meanwhile is acted on after it
              // returns.
              values = map.UMatrix();
            }
            // The values come in unit order, and the shape lets the same sequence be read as the
            // grid.
            py::array_t<double> result(GridShape(map));
            std::copy(values.begin(), values.end(), result.mutable_data());
            return result;
          },
          "The U-matrix shaped like the grid: each unit's mean Euclidean distance to the weight "
          "vectors of "
          "its grid neighbours in its topology (one step away in one coordinate on a rectangular "
          "grid, up to six on a hexagonal one, across the wrap on a torus), as TesselPlot computes "
          "it.")
      .def(
          "hits",
          [](const TArrayMap& map, const py::object& X) {
            const TRowsArg rows = RowsOf(X);
            const std::vector<int> winners = Winners(map, rows.block, ThreadsOf(std::nullopt));
            py::array_t<py::ssize_t> result(GridShape(map));
            py::ssize_t* out = result.mutable_data();
            // A new numpy array is not cleared, so the counting below needs these zeros.
            std::fill_n(out, map.Units(), 0);
            // Counts in flat unit order: winners 0, 2, 2 on three units give 1, 0, 2. The sum of
            // the counts is the number of rows.
            for (int w : winners) ++out[w];
            return result;
          },
          py::arg("X"),
          "How many rows each unit wins: an integer array shaped like the grid. Raises ValueError "
          "as "
          "winners does.")
      .def(
          "build_map",
          [](const TArrayMap& map, const py::object& X, const py::object& labels,
             const py::object& weights) {
            const std::unique_ptr<Data> table = BuildMap(map, X, labels, weights);
            py::list units;
            for (int unit = 0; unit < table->GetNumRows(); ++unit) {
              // Reset for every unit, so a unit for which GetLabels leaves it null gives an empty
              // list and not its predecessor's labels.
              const TLabelList* list = nullptr;
              table->GetLabels(unit, list);
              // Copies the texts and weights into Python objects, as the list itself does not
              // outlive this function's use of the table.
              units.append(LabelsToPython(list));
            }
            return units;
          },
          py::arg("X"), py::arg("labels"), py::arg("weights") = py::none(),
          "Per unit, in unit order, the labels its rows won: a list of (label, summed weight) "
          "pairs in the "
          "order the labels first appear, the weights summed in row order. These are the lists of "
          "the map "
          "file that Tessel writes for the same rows.\n\n"
          "labels has one entry per row of X, as scikit-learn's y gives them: a label, None (the "
          "row has no label), or a list, tuple or array of labels, each a label or a (label, weight) "
          "pair; as in Tessel only a row's first label counts. weights, one number per row, is the "
          "weight of the labels given without one (default 1).\n\n"
          "A label is any hashable value: a str is its text, a numpy scalar the str() of its .item() "
          "(np.int64(3) is \"3\"), any other value its str() (3 is \"3\", 2.5 \"2.5\", True "
          "\"True\"). The lists returned, map files and every reader hold texts: a label that was "
          "not a str comes back as its text. A text of more than one plain word is written with "
          "escape_label's escaping (\"Barolo wine\" as Barolo%20wine) and comes back unescaped; "
          "a word of the characters ! to ~ other than , [ ] / * = < > and % stays the same word in "
          "the files.\n\n"
          "Raises ValueError as winners does, for an empty text, a value that is not hashable, a "
          "text longer than a label (1024 bytes once escaped), and when a label's "
          "summed weight is not a finite number.")
      .def(
          "save_map",
          [](const TArrayMap& map, const py::object& path, const py::object& X,
             const py::object& labels, const py::object& weights) {
            // Comes first, so an unusable path is refused before the rows are mapped.
            const std::string file = PathOf(path);
            const std::unique_ptr<Data> table = BuildMap(map, X, labels, weights);
            py::gil_scoped_release unlocked;
            SaveMapTable(file, *table);
          },
          py::arg("path"), py::arg("X"), py::arg("labels"), py::arg("weights") = py::none(),
          "Writes the map file of build_map(X, labels, weights), byte for byte as Tessel writes "
          "it: one row "
          "per unit, its grid coordinates and the labels it won. The file is replaced only once "
          "complete.\n\n"
          "Raises ValueError as build_map does, tessel.FileError when the file cannot be written.")
      .def("classify", &Classify, py::arg("X"), py::arg("second") = false,
           py::arg("threads") = py::none(),
           "The answer for every row of X (rows, inputs): a tessel.Classified named tuple "
           "(units, coordinates, distances) of arrays: the winning unit (as winners finds it), "
           "its grid coordinates (rows, grid dimensions) and the Euclidean distance from the row "
           "to its weight vector (the square root of the very sum the winner search compares), "
           "as TesselClassify writes them.\n\n"
           "With second=True a tessel.ClassifiedWithSecond, adding second_units (the nearest of "
           "the other units by the same rule, so of two equally near units the lower wins and "
           "the other is second; -1 on a map of one unit), second_distances (NaN where there is "
           "no second) and neighbours (bool: the two units are grid neighbours in the map's "
           "topology), as TesselClassify --second writes them.\n\n"
           "`threads` changes the speed, never the result. Raises ValueError as winners does.")
      .def("predict", &Predict, py::arg("X"), py::arg("map"), py::arg("empty") = "none",
           py::arg("threads") = py::none(), py::arg("return_share") = false,
           "The label the map predicts for every row of X (rows, inputs): a list with, per row, "
           "the label of its winning unit's list with the largest weight (the first in the list "
           "on ties), or None where the unit predicts nothing, as TesselClassify --map writes "
           "them.\n\n"
           "map: the path of a map file Tessel wrote for this map (Map.save_map writes one too), "
           "or per unit in unit order its labels as build_map returns them (a list of "
           "(label, weight) pairs, a label, or None). The labels returned are texts, unescaped "
           "(build_map tells the rule). A unit whose labels weigh nothing is empty: "
           "it predicts nothing with empty=\"none\", and with empty=\"nearest\" what the nearest "
           "unit on the grid that is not empty predicts (the lowest unit index on ties).\n\n"
           "return_share=True returns (labels, shares): shares is an array of the predicted "
           "label's share of the summed weight of the labels of the unit that gave it, NaN where "
           "nothing is predicted.\n\n"
           "Raises ValueError as winners does, for map lists that are not one per unit or hold "
           "labels a map file cannot hold, and for another `empty`; tessel.FileError naming the "
           "file and line for a map file that cannot be read or is not this map's.")
      .def(
          "cluster",
          [](const TArrayMap& map, const std::optional<int>& k) {
            std::vector<int> clusters;
            {
              py::gil_scoped_release unlocked;
              // k goes on as given, empty for a choice by the library. Like umatrix this takes no
              // stop check.
              clusters = ClusterArrayMap(map, k);
            }
            py::array_t<py::ssize_t> result(static_cast<py::ssize_t>(clusters.size()));
            std::copy(clusters.begin(), clusters.end(), result.mutable_data());
            return result;
          },
          py::arg("k") = py::none(),
          "Each unit's cluster, in unit order: an integer array of units values from 0 to K-1, "
          "numbered in the order of the clusters' lowest units, as TesselCluster writes them "
          "(m.cluster()[m.winners(X)] gives every row's cluster).\n\n"
          "The units are merged under Ward's criterion, only clusters that touch on the grid "
          "(in the map's topology) merging, equal costs going to the lowest units; the merges "
          "are cut at k clusters. Without k, the k from 2 to the square root of the units with "
          "the lowest Davies-Bouldin index (the smaller k on equal indexes; 1 for a map of fewer "
          "than four units).\n\n"
          "Raises ValueError for a k no cut gives (below 1 or above the units).")
      .def("__repr__", [](const TArrayMap& map) {
        std::string grid;
        // Sizes are joined as Python writes a tuple, so a 12 by 8 map shows grid=(12, 8).
        for (int size : map.Grid()) grid += (grid.empty() ? "" : ", ") + std::to_string(size);
        // A tuple of one item needs the comma: (12,) is a tuple and (12) is a number.
        if (map.Grid().size() == 1) grid += ",";
        return "tessel.Map(grid=(" + grid + "), inputs=" + std::to_string(map.Inputs()) + ")";
      });

  // Both calls look Map up in the module, so they have to stay below the class definition.
  AddMapPickling(m);
  AddPictures(m);

  m.def("train", &Train, py::arg("X"), py::arg("grid") = py::none(), py::arg("init") = "linear",
        py::arg("training") = "batch", py::arg("neighbourhood") = "gaussian",
        py::arg("radius_start") = py::none(), py::arg("radius_end") = py::none(),
        py::arg("epochs") = py::none(), py::arg("rate") = py::none(),
        py::arg("rate_decay") = "inverse", py::arg("threads") = py::none(),
        py::arg("topology") = "rectangular", py::arg("toroidal") = false,
        py::arg("seed") = py::none(), py::arg("progress") = py::none(),
        R"(A new map trained on the rows of X (rows, inputs), exactly as TesselTrain trains
it: the same rows and options give its network file bit for bit (m.save).

Left as None, an option is chosen from the data as TesselTrain chooses it:
  grid          about 5 * sqrt(rows) units on two dimensions whose extents stand
                in the proportions of the data's spread along its two leading
                principal axes (hexagonal rows are sqrt(3)/2 apart, so such a
                grid has more rows; a hexagonal torus an even number)
  init          "linear" (along the principal axes) or "random" (uniform
                within each input's range)
  training      "batch" (all rows per epoch) or "online" (row by row, in a
                shuffled order)
  neighbourhood "gaussian" or "bubble"
  radius_start  a quarter of the grid's extent (half after random init), at
                least 1: its longest side, hexagonal rows counting sqrt(3)/2
                each, a torus half of that
  radius_end    1, or radius_start when that is smaller
  epochs        max(10, 50 * units / rows), at most 1000; doubled after random init
  rate          online only: the learning rate at the start, 0 < rate <= 1 (0.5)
  rate_decay    online only: "inverse" or "linear"
  threads       the CPUs this process may use, at most TESSEL_THREADS; the
                map does not depend on it
  topology      "rectangular" (the default) or "hexagonal" (two dimensions:
                odd rows half a unit to the right, rows sqrt(3)/2 apart, six
                neighbours at distance 1); the neighbourhood is measured on it
  toroidal      False (the default) or True: every side wraps round, the
                distance going the shorter way (a hexagonal torus needs an even
                number of rows)
  seed          a whole number from 0 to 4294967295: random initialisation and
                online training's row order draw from that seed's own
                generator, as TesselTrain --seed N does

Without a seed, random initialisation and online training draw from a
generator that starts as a fresh TesselTrain run's does, so every call gives
the same map.

progress, a callable, is called after every epoch as progress(epoch, epochs),
epoch counting from 1 to epochs, on the calling thread (a tqdm bar can follow
it); what it raises stops the training and comes out of train. The map does
not depend on it. Ctrl-C (SIGINT) stops training, mapping and the winner
searches within a fraction of a second with KeyboardInterrupt.

Raises ValueError for rows TesselTrain refuses (none, a value not finite,
values too far apart) and for options it refuses, with its message.)");

  m.def(
      "read_dataset",
      [](const py::object& path) {
        const std::string file = PathOf(path);
        TArrayTable table;
        {
          // The file is read inside this scope; the arrays and lists after it need the lock again.
          py::gil_scoped_release unlocked;
          table = ReadArrayTable(file);
        }
        py::array_t<double> X({table.rows, table.inputs});
        std::copy(table.values.begin(), table.values.end(), X.mutable_data());
        // Tells a table without labels (None) from a labelled one whose rows happen to have none
        // (empty lists).
        if (!table.labelled) return py::make_tuple(X, py::none());
        py::list labels;
        // A row's pairs stay inside a list, also when there is just one, which is the form
        // LabelsOf reads as weighted labels.
        for (const TLabelList& list : table.labels) labels.append(LabelsToPython(&list));
        return py::make_tuple(X, labels);
      },
      py::arg("path"),
      R"(The rows of a data set file as (X, labels).

X is an array (rows, inputs) of the first table's inputs, in file order
(outputs and a second table are not read). labels holds, per row, the list
of its (label, weight) pairs, or is None when the file keeps no labels; it
goes to Map.build_map and write_dataset as it is. Every label is its text,
unescaped (unescape_label): the word Barolo%20wine is "Barolo wine". CSV,
SOM_PAK data and ESOM .lrn files are read too, told apart by content, as
TesselTrain reads them with its default options (read_table takes them).

Raises tessel.FileError with the file, line and message of the fault.)");

  m.def(
      "write_dataset",
      [](const py::object& path, const py::object& X, const py::object& labels) {
        const std::string file = PathOf(path);
        const TRowsArg rows = RowsOf(X);
        std::optional<std::vector<TLabelList>> lists;
        // No weights are passed, so bare labels get 1 and pairs keep their own.
        if (!labels.is_none()) lists = LabelListsOf(labels, py::none(), rows.block.rows);
        // Declared last and therefore destroyed first: the lock is back before `rows` drops its
        // reference to the array.
        py::gil_scoped_release unlocked;
        // Null means that the file is written without labels, which differs from a list of empty
        // label lists.
        WriteArrayTable(file, rows.block, lists ? &*lists : nullptr);
      },
      py::arg("path"), py::arg("X"), py::arg("labels") = py::none(),
      R"(Writes X (rows, inputs) as a data set file, as the tools write one: every
number with 15 significant digits (so a double may come back rounded), and
with labels (one entry per row, as Map.build_map takes them, every label of
a row kept, escaped as build_map tells) a label list per row. The file is
replaced only once complete.

Raises ValueError for a value that is not finite or labels a data set file
cannot hold, tessel.FileError when the file cannot be written.)");

  m.def("read_table", &ReadTable, py::arg("path"), py::arg("header") = py::none(),
        py::arg("columns") = py::none(), py::arg("label") = py::none(), py::arg("weight") = py::none(),
        py::arg("delimiter") = py::none(), py::arg("missing") = "error", py::arg("decimal") = py::none(),
        py::arg("skip_lines") = 0, py::arg("key") = py::none(), kReadTableDoc);
  // The function that LabelsOf uses for its labels, here without a row to name, so files written
  // by hand and by the module escape alike.
  m.def(
      "escape_label",
      [](const py::str& text) { return TextOfBytes(WordOfText(BytesOfText(text), "")); },
      py::arg("text"),
      R"(The word that Tessel's files hold for a label text: every byte that
cannot stand in a label word (a blank, , [ ] / * = < >, control bytes, the
bytes of any character past ASCII) and "%" itself become "%" and two
upper-case hex digits, as the tools carry a CSV's label texts: "setosa"
stays, "Barolo wine" is "Barolo%20wine", "50%" "50%25", "Barberà"
"Barber%C3%A0". unescape_label gives the text back.

Raises ValueError for an empty text and for one longer than a label word
can be (1024 bytes) once escaped.)");
  // Accepts any str, and unlike escape_label it does not refuse an empty one itself.
  m.def(
      "unescape_label", [](const py::str& word) { return TextOfWord(BytesOfText(word)); }, py::arg("word"),
      R"(The text of a label word as Tessel's files hold it: every "%" followed by
two hex digits becomes that byte, any other "%" stays; the bytes are read as
UTF-8 (bytes that are not become the str that surrogateescape gives). It
undoes escape_label, and is what read_dataset, read_table, build_map and
predict do to every label they hand back.)");
  // The scikit-learn estimator: see DefineEstimator. Set as attributes rather
  // than with m.def, which would take the module type's own __dir__ for an
  // overload to chain to.
  m.attr("__getattr__") = py::cpp_function(
      [](const std::string& name) -> py::object {
        // Python calls a module's __getattr__ just for names that ordinary lookup does not find.
        // Once DefineEstimator has stored SOM in the module, later uses no longer come through
        // here.
        if (name == "SOM") return DefineEstimator();
        // Has to be an AttributeError, because hasattr and getattr with a default depend on it for
        // unknown names.
        throw py::attribute_error("module 'tessel' has no attribute '" + name + "'");
      },
      py::name("__getattr__"), py::arg("name"));
  m.attr("__dir__") = py::cpp_function(
      []() {
        // Imported when called instead of captured, so the function holds no reference to the
        // module that it is itself an attribute of.
        py::module_ tessel = py::module_::import("tessel");
        // Makes a list of the names, so appending below leaves the module's dictionary alone.
        py::list names = py::module_::import("builtins").attr("list")(tessel.attr("__dict__"));
        // help(tessel) looks up every name listed: SOM only where it can be made.
        const bool sklearn =
            !py::module_::import("importlib.util").attr("find_spec")("sklearn").is_none();
        // After its first use SOM is in the dictionary already and must not be listed twice.
        // find_spec looks for the package without importing it, so dir() stays cheap.
        if (sklearn && !names.contains("SOM")) names.append("SOM");
        return names;
      },
      py::name("__dir__"));
}
