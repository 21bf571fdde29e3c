// SPDX-License-Identifier: MIT
// plexa-stats' compiled engine: the per-line work of plexatools/trace.py and
// plexatools/node_statistics.py (and of the events CSV and the throughput batches) over
// blocks of a trace, behind a small C ABI that plexatools/compiled.py loads with ctypes.
// The header and what follows "Simulation stopped" stay in Python, which also words every
// error from the code and numbers left here, so that both engines say the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "trace_reader.h"

namespace {

// Bytes of one piece at most. A longer line is handed to piece() in stretches of this size, and
// each stretch adds one to the line count. The carry stays shorter than this, so there is room for
// at least one more byte when it is completed.
constexpr std::size_t kLineLimit = 65536;
// A piece adds at most one row and run_pieces() compares before each piece, so the buffer stops at
// exactly this many rows until the caller empties it.
constexpr std::size_t kRowsAtOnce = 4096;
constexpr int64_t kGrowth = 1024;

// The order is shared: a kind indexes kEventNames and event_counts, and ptr_totals() hands the
// counts out in the same order. Reordering or inserting a kind means changing all of these
// together.
enum Kind { START, CLAIM, ENQUEUE, PROCESS, PROCESSED, SEND, ARRIVE, STOP };
// A node goes from IDLE to CLAIMED to PROCESSING. When its message is done it returns to IDLE if
// nothing waits, or passes to HANDING_OVER until the next PROCESS event. The numeric values leave
// through ptr_states() and the error arguments, so they are part of the interface.
enum State : unsigned char { IDLE, CLAIMED, PROCESSING, HANDING_OVER };
const char* const kEventNames[] = {"start", "claim", "enqueue", "process", "processed",
                                   "send", "arrive", "stop"};

enum Parsed { NUMBER, NOT_NUMBER, TOO_BIG };

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Python's int() of bytes in base 10: blanks around, one sign, digits with single
// underscores between them. A number of that shape that no 64-bit integer holds is
// TOO_BIG.
Parsed parse_int(const char* p, const char* end, int64_t* value) {
  while (p < end && is_space(*p)) ++p;
  while (end > p && is_space(end[-1])) --end;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || !is_digit(*p)) return NOT_NUMBER;
  // Accumulated negatively, so that the most negative 64-bit integer fits.
  int64_t total = 0;
  // Scanning goes on after an overflow, because a bad character further on must still give
  // NOT_NUMBER: twenty nines followed by an x are no number, rather than one too big.
  bool big = false;
  for (; p < end; ++p) {
    if (*p == '_') {
      // An underscore needs a digit right after it. The one before it is certain, since the text
      // must begin with a digit and two underscores in a row fail here: 1_000 passes, 1__0 and 10_
      // do not.
      if (p + 1 == end || !is_digit(p[1])) return NOT_NUMBER;
      continue;
    }
    if (!is_digit(*p)) return NOT_NUMBER;
    int64_t next;
    if (big || __builtin_mul_overflow(total, 10, &next) ||
        __builtin_sub_overflow(next, *p - '0', &next)) {
      big = true;
      continue;
    }
    total = next;
  }
  if (big) return TOO_BIG;
  if (!negative) {
    // The negative total can hold 9223372036854775808, but its positive counterpart does not fit,
    // so without a minus sign this one value is too big. Negating it would overflow.
    if (total == INT64_MIN) return TOO_BIG;
    total = -total;
  }
  *value = total;
  return NUMBER;
}

// The shape trace.py takes for the time of "Starting simulation" and "Stop time
// reached": blanks, at most one minus sign, digits, blanks.
bool is_plain_number(const char* p, const char* end) {
  while (p < end && is_space(*p)) ++p;
  while (end > p && is_space(end[-1])) --end;
  if (p < end && *p == '-') ++p;
  if (p == end) return false;
  for (; p < end; ++p)
    if (!is_digit(*p)) return false;
  return true;
}

bool equals(const char* p, const char* end, const char* text) {
  std::size_t n = std::strlen(text);
  return static_cast<std::size_t>(end - p) == n && std::memcmp(p, text, n) == 0;
}

bool starts(const char* p, const char* end, const char* text) {
  std::size_t n = std::strlen(text);
  return static_cast<std::size_t>(end - p) >= n && std::memcmp(p, text, n) == 0;
}

// Jumps with memchr to each place where the first character occurs and compares there. Both length
// tests keep memcmp inside the range, which carries no terminating zero. The text sought must not
// be empty.
const char* find(const char* p, const char* end, const char* text) {
  std::size_t n = std::strlen(text);
  for (; static_cast<std::size_t>(end - p) >= n; ++p) {
    p = static_cast<const char*>(std::memchr(p, text[0], end - p));
    if (!p || static_cast<std::size_t>(end - p) < n) return nullptr;
    if (std::memcmp(p, text, n) == 0) return p;
  }
  return nullptr;
}

// C++ division rounds towards zero, so the quotient is lowered by one when there is a remainder
// and the signs differ: -1 over 500 gives -1, not 0.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Thrown once the error's code and numbers are recorded, to leave the line's work.
struct Failure {
  int code;
};

// The join times of a node's waiting messages, oldest first.
struct Waiting {
  std::vector<int64_t> times;
  std::size_t head = 0;
  bool used = false;
  std::size_t size() const { return times.size() - head; }
  void push(int64_t t) {
    // Popping just moves head, so the used-up front is cut off here once it exceeds 64 entries and
    // more than half of the vector. Each erase then moves fewer entries than it removes, which
    // keeps the cost per message constant on average.
    if (head > 64 && head * 2 > times.size()) {
      times.erase(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
    times.push_back(t);
    used = true;
  }
  // Requires a waiting message. add() ensures this by testing PTR_QUEUE_LENGTH, which goes up and
  // down together with this queue.
  int64_t pop() { return times[head++]; }
};

}  // namespace

struct ptr_reader {
  ptr_options o;
  // Input: the block being read, and a line begun in an earlier block.
  const char* block = nullptr;
  std::size_t block_size = 0, position = 0;
  bool at_end = false;
  // Owned copy of an unfinished line, so the caller's block need not outlive a PTR_MORE result.
  std::string carry;
  int64_t line = 0;
  bool started = false;
  // The error, as Python words it.
  int error = 0;
  int64_t args[4] = {0, 0, 0, 0};
  std::string raw;
  // The events CSV rows waiting to be written.
  std::string rows;
  std::size_t row_count = 0;
  // The run's statistics, laid out as node_statistics.RunStatistics keeps them.
  int64_t known = 0, length = 1;
  std::vector<unsigned char> state = std::vector<unsigned char>(1);
  std::vector<int64_t> numbers[PTR_NUMBERS];
  std::vector<Waiting> joined;
  int64_t event_counts[8] = {0};
  int64_t total_processed = 0, sent = 0, arrived = 0, waits_ended = 0;
  int64_t last_time = 0;
  bool has_last = false, measuring = false;
  int64_t interval = 1, intervals = 1, queue_interval = 1, queue_intervals = 1;
  std::vector<int64_t> processed_series;
  std::vector<double> queue_series;
  std::vector<int64_t> batches;
  std::vector<int64_t> counts;  // the processed-per-interval series of the first pass

  int64_t& at(int which, int64_t node) { return numbers[which][node]; }

  [[noreturn]] void fail(int code, int64_t a = 0, int64_t b = 0, int64_t c = 0, int64_t d = 0) {
    error = code;
    args[0] = a, args[1] = b, args[2] = c, args[3] = d;
    throw Failure{code};
  }
  // Keeps a copy of the whole piece, line ends included, because the piece may lie in the caller's
  // block or in a temporary string. The first argument tells whether the simulation had started.
  [[noreturn]] void bad_line(const char* piece, std::size_t size, int code = PTR_BAD_LINE) {
    raw.assign(piece, size);
    fail(code, started);
  }
  // A sum stored in a 64-bit field, as Python's array refuses one that does not fit.
  int64_t checked_add(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) fail(PTR_TOO_BIG);
    return r;
  }
  int64_t number(const char* p, const char* end, const char* piece, std::size_t size) {
    int64_t value = 0;
    Parsed parsed = parse_int(p, end, &value);
    if (parsed == NOT_NUMBER) bad_line(piece, size);
    if (parsed == TOO_BIG) fail(PTR_TOO_BIG);
    return value;
  }

  void init() {
    for (auto& n : numbers) n.assign(1, 0);
    joined.resize(1);
    measuring = o.warmup <= 0;
    int64_t span = o.stop_time > 0 ? o.stop_time : 0;
    if (o.keep_series) {
      // Rounds up, so that at most 500 intervals cover the span. A span of 1200 gives (1200 + 499)
      // / 500 = 3 time units each, and then (1200 + 2) / 3 = 400 intervals.
      interval = std::max<int64_t>(1, (span + 499) / 500);
      intervals = span ? std::max<int64_t>(1, (span + interval - 1) / interval) : 1;
      processed_series.assign(intervals, 0);
      // The queue series has a row per node, so the cells per row shrink as nodes grow, to keep
      // the table near four million cells. 100000 nodes get 40 each, and a span of 1200 then gives
      // cells of (1200 + 39) / 40 = 30 time units; few nodes get up to 250 cells.
      int64_t cells = 4000000 / std::max<int64_t>(o.nodes, 1);
      queue_intervals = std::max<int64_t>(1, std::min<int64_t>(250, cells));
      queue_interval = std::max<int64_t>(1, (span + queue_intervals - 1) / queue_intervals);
      queue_intervals =
          span ? std::max<int64_t>(1, (span + queue_interval - 1) / queue_interval) : 1;
      queue_series.assign(queue_intervals, 0.0);
    }
    if (o.batch_count > 0) batches.assign(o.batch_count, 0);
    if (o.series_whole > 0) counts.assign(o.series_whole, 0);
  }
  int64_t span() const { return o.stop_time > 0 ? o.stop_time : 0; }

  // One piece as trace.py's reader sees it (a line, or LINE_LIMIT bytes of a longer one).
  // Returns false at "Simulation stopped".
  bool piece(const char* raw_piece, std::size_t size) {
    ++line;
    const char* p = raw_piece;
    const char* end = raw_piece + size;
    while (p < end && (*p == '\r' || *p == '\n')) ++p;
    while (end > p && (end[-1] == '\r' || end[-1] == '\n')) --end;
    if (p == end) return true;
    // The time ends at the first ": " and the node number at the second, as in "12: node 3:
    // message processed". Without a second one the node text runs to the end and the description
    // is empty, which ends in bad_line().
    const char* colon = find(p, end, ": ");
    const char* rest = colon ? colon + 2 : end;
    if (colon && starts(rest, end, "node ")) {
      const char* field = rest + 5;
      const char* inner = find(field, end, ": ");
      const char* what = inner ? inner + 2 : end;
      int64_t time = number(p, colon, raw_piece, size);
      int64_t node = number(field, inner ? inner : end, raw_piece, size);
      // Comes after both numbers are parsed, so a malformed number is reported as a bad line even
      // before the start. Changing this order changes which error the user sees.
      if (!started) fail(PTR_BEFORE_START);
      int kind;
      int64_t destination = 0, until = 0;
      if (equals(what, end, "node not busy")) {
        kind = CLAIM;
      } else if (equals(what, end, "busy so appending message to end of work queue")) {
        kind = ENQUEUE;
      } else if (equals(what, end, "message processed")) {
        kind = PROCESSED;
      } else if (equals(what, end, "message reached this node")) {
        kind = ARRIVE;
      } else if (starts(what, end, "processing message until ")) {
        kind = PROCESS;
        // The offsets 25 here, and 24 and 14 below, are the lengths of the phrases just matched,
        // trailing space included. They must change with the wording.
        until = number(what + 25, end, raw_piece, size);
      } else if (starts(what, end, "sending message to node ")) {
        kind = SEND;
        const char* field2 = what + 24;
        const char* arriving = find(field2, end, " to arrive at ");
        if (!arriving) bad_line(raw_piece, size);
        destination = number(field2, arriving, raw_piece, size);
        until = number(arriving + 14, end, raw_piece, size);
      } else {
        bad_line(raw_piece, size);
      }
      event(time, node, kind, destination, until);
      return true;
    }
    // The started flag is part of the match: a second start line, or a stop line before the start,
    // falls through to PTR_OTHER_LINE.
    if (colon && equals(rest, end, "Starting simulation") && is_plain_number(p, colon) &&
        !started) {
      started = true;
      event(number(p, colon, raw_piece, size), 0, START, 0, 0);
    } else if (colon && equals(rest, end, "Stop time reached") && is_plain_number(p, colon) &&
               started) {
      event(number(p, colon, raw_piece, size), 0, STOP, 0, 0);
    } else if (equals(p, end, "Simulation stopped") && started) {
      return false;
    } else {
      bad_line(raw_piece, size, PTR_OTHER_LINE);
    }
    return true;
  }

  void event(int64_t time, int64_t node, int kind, int64_t destination, int64_t until) {
    // Without checking, a pass does nothing but count processed messages per interval; states and
    // statistics stay untouched. When series_whole is 0 the condition fails for every time, so no
    // division takes place and the empty counts are not indexed.
    if (!o.check) {
      if (kind == PROCESSED && time >= 0 && time < o.series_whole * o.series_width)
        ++counts[time / o.series_width];
      return;
    }
    add(time, node, kind, destination, until);
    // Must follow add(), which validates the node before it is used as an index and updates the
    // queue length, so the row shows the length after the event.
    if (o.events) row(time, node, kind, destination, until);
    if (kind == PROCESSED && !batches.empty() && o.batch_first <= time &&
        time <= o.stop_time) {
      int64_t index = (time - o.batch_first) / o.batch_length;
      // The last batch also takes what lies past its end. With a first time of 100, a length of
      // 50, 4 batches and a stop time of 300, an event at 300 gives index 4 and is counted in
      // batch 3.
      ++batches[std::min<int64_t>(index, o.batch_count - 1)];
    }
  }

  void append_number(int64_t value) {
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    // Negating as unsigned also works for the most negative integer, whose magnitude has no signed
    // form. The longest result is 20 characters with its sign, so the 24 bytes suffice.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      *--p = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (value < 0) *--p = '-';
    rows.append(p, static_cast<std::size_t>(end - p));
  }

  // One row as stats_tables.EventWriter writes it.
  void row(int64_t time, int64_t node, int kind, int64_t destination, int64_t until) {
    append_number(time);
    rows += ',';
    // Start and stop events carry node 0, which leaves the node and everything after the event
    // name empty; the commas are still written, so each row has six columns.
    if (node) append_number(node);
    rows += ',';
    rows += kEventNames[kind];
    rows += ',';
    if (node && kind == SEND) append_number(destination);
    rows += ',';
    if (node && (kind == SEND || kind == PROCESS)) append_number(until);
    rows += ',';
    if (node) append_number(at(PTR_QUEUE_LENGTH, node));
    rows += '\n';
    ++row_count;
  }

  // The last argument numbers the event that did not fit the node's state: 0 for claim, 1 for
  // process, 2 for enqueue, 3 for processed.
  [[noreturn]] void inconsistent(int64_t node, int what) { fail(PTR_INCONSISTENT, node, state[node], what); }

  // Checks one event against the node's state and the run's clock, then updates the statistics.
  // The order matters: the node must be known before it is indexed, and the measuring window must
  // open before the event is counted, so that an event exactly at the warm-up time is measured.
  void add(int64_t time, int64_t node, int kind, int64_t destination, int64_t until) {
    if (kind == START || kind == STOP) {
      ++event_counts[kind];
      return;
    }
    if (!(1 <= node && node <= known)) first_event_at(node);
    if (time < 0) fail(PTR_NEGATIVE_TIME, time);
    // Equal times are allowed; just a step backwards is an error. The queue areas rely on this,
    // since they multiply by the time elapsed since the last change.
    if (has_last && time < last_time) fail(PTR_TIME_BACK, last_time, time);
    last_time = time;
    has_last = true;
    if (!measuring && time >= o.warmup) open_window();
    ++event_counts[kind];
    unsigned char s = state[node];
    switch (kind) {
      case CLAIM:
        if (s != IDLE) inconsistent(node, 0);
        state[node] = CLAIMED;
        break;
      case PROCESS:
        if (s == CLAIMED) {
          // Counted here just for a claimed node. A message taken from the queue was already
          // counted when its predecessor finished, so counting it under HANDING_OVER too would
          // double it.
          if (measuring) ++at(PTR_STARTED, node);
        } else if (s != HANDING_OVER) {
          inconsistent(node, 1);
        }
        if (until < time) fail(PTR_ENDS_BEFORE, until, time);
        state[node] = PROCESSING;
        at(PTR_BEGAN, node) = time;
        at(PTR_UNTIL, node) = until;
        break;
      case ENQUEUE:
        if (s != PROCESSING) inconsistent(node, 2);
        queue_changes(node, time, 1);
        if (measuring) ++at(PTR_QUEUED, node);
        joined[node].push(time);
        break;
      case PROCESSED: {
        if (s != PROCESSING) inconsistent(node, 3);
        if (time != at(PTR_UNTIL, node)) fail(PTR_NOT_ITS_END, node, at(PTR_UNTIL, node), time);
        ++total_processed;
        if (measuring) {
          ++at(PTR_PROCESSED, node);
          // Processing that began in the warm-up counts from its end: begun at 80, with a warm-up
          // of 100 and finished at 130, it adds 30 rather than 50.
          at(PTR_BUSY, node) = checked_add(
              at(PTR_BUSY, node), time - std::max<int64_t>(at(PTR_BEGAN, node), o.warmup));
        }
        // An event exactly at the stop time can fall one past the last interval: with a span of
        // 1200 and intervals of 3, 1200 / 3 is 400, clamped to 399.
        if (o.keep_series && time <= span())
          ++processed_series[std::min<int64_t>(time / interval, intervals - 1)];
        if (at(PTR_QUEUE_LENGTH, node)) {
          // The oldest waiting message is the next to be processed, and its wait ends now. The
          // wait is taken whole, even if the message joined during the warm-up.
          int64_t wait = time - joined[node].pop();
          queue_changes(node, time, -1);
          if (measuring) {
            ++at(PTR_STARTED, node);
            ++waits_ended;
            at(PTR_WAIT_TOTAL, node) = checked_add(at(PTR_WAIT_TOTAL, node), wait);
            if (wait > at(PTR_WAIT_LONGEST, node)) at(PTR_WAIT_LONGEST, node) = wait;
          }
          state[node] = HANDING_OVER;
        } else {
          state[node] = IDLE;
        }
        break;
      }
      case SEND: {
        if (!(1 <= destination && destination <= o.nodes)) fail(PTR_SENT_OUTSIDE, destination);
        // A message needs one time unit per step between node numbers: sent from node 3 to node 7
        // at time 10, it must arrive at 14. A sum that overflows counts as a mismatch.
        int64_t distance = node > destination ? node - destination : destination - node;
        int64_t arrival;
        if (__builtin_add_overflow(time, distance, &arrival) || arrival != until)
          fail(PTR_ARRIVAL, node, destination, time, until);
        ++sent;
        break;
      }
      default:
        ++arrived;
    }
  }

  void first_event_at(int64_t node) {
    if (!(1 <= node && node <= o.nodes)) fail(PTR_NODE_OUTSIDE, node);
    // Nodes must make their first appearance in the order 1, 2, 3 and so on. Hence known alone
    // tells which nodes exist, and the arrays need to grow for at most one new node at a time.
    if (node != known + 1) fail(PTR_NODE_ORDER, node, known + 1);
    known = node;
    if (node < length) return;
    // The same steps as RunStatistics, so that both engines' arrays have one length.
    int64_t more = std::min<int64_t>(std::max<int64_t>(length, kGrowth), o.nodes + 1 - length);
    length += more;
    state.resize(length);
    for (auto& n : numbers) n.resize(length);
    joined.resize(length);
    // Each node's row has a fixed width, so enlarging the flat table at its end leaves the
    // existing rows in place.
    if (o.keep_series) queue_series.resize(length * queue_intervals);
  }

  // Settles the time spent at the old length before changing it by step, which is 1 or -1. The
  // area leaves out the warm-up while the series keeps it: 3 messages waiting from 90 to 120 with
  // a warm-up of 100 add 60 to the area but 90 to the series.
  void queue_changes(int64_t node, int64_t time, int step) {
    int64_t length_now = at(PTR_QUEUE_LENGTH, node);
    int64_t since = at(PTR_QUEUE_CHANGED, node);
    if (length_now && time > since) {
      int64_t from = std::max<int64_t>(since, o.warmup);
      if (time > from) {
        int64_t area;
        if (__builtin_mul_overflow(length_now, time - from, &area)) fail(PTR_TOO_BIG);
        at(PTR_QUEUE_AREA, node) = checked_add(at(PTR_QUEUE_AREA, node), area);
      }
      if (o.keep_series) spread(node, since, std::min<int64_t>(time, span()), length_now);
    }
    at(PTR_QUEUE_CHANGED, node) = time;
    length_now += step;
    at(PTR_QUEUE_LENGTH, node) = length_now;
    if (length_now > at(PTR_QUEUE_LONGEST, node) && measuring)
      at(PTR_QUEUE_LONGEST, node) = length_now;
  }

  void open_window() {
    measuring = true;
    // Messages still waiting when measuring begins count towards the longest queue, so each node
    // starts from its current length instead of 0.
    numbers[PTR_QUEUE_LONGEST] = numbers[PTR_QUEUE_LENGTH];
  }

  // Splits length times duration over the cells it crosses. With cells of 30, a length of 2 from
  // 20 to 70 adds 20, 60 and 20 to cells 0, 1 and 2. The last cell takes all that remains, which
  // also makes sure the loop ends. Nothing happens when start is not before end.
  void spread(int64_t node, int64_t start, int64_t end, int64_t length_now) {
    int64_t base = node * queue_intervals, last = queue_intervals - 1;
    while (start < end) {
      int64_t index = std::min<int64_t>(floor_div(start, queue_interval), last);
      int64_t edge = index == last ? end : std::min<int64_t>(end, (index + 1) * queue_interval);
      int64_t product;
      // Falls back to floating point if the product exceeds 64 bits: a series cell may be
      // approximate, whereas the exact area reports PTR_TOO_BIG.
      double amount = __builtin_mul_overflow(length_now, edge - start, &product)
                          ? static_cast<double>(static_cast<long double>(length_now) *
                                                static_cast<long double>(edge - start))
                          : static_cast<double>(product);
      queue_series[base + index] += amount;
      start = edge;
    }
  }

  // Closes the accounts at the stop time, for work still running and queues still waiting. To be
  // called once, after the last event: neither the start of the work nor the time of the last
  // queue change is moved, so a second call would add the same stretches again.
  void finish(int64_t count) {
    if (count != total_processed) fail(PTR_COUNT, count, total_processed);
    // A run whose events all came before the end of the warm-up has not opened its window yet.
    if (!measuring) open_window();
    int64_t start = std::max<int64_t>(o.warmup, 0), stop = span();
    for (int64_t node = 1; node <= known; ++node) {
      unsigned char s = state[node];
      if (s == CLAIMED || s == HANDING_OVER) fail(PTR_LEFT_IN, node, s);
      if (s == PROCESSING) {
        // Counts just the part between warm-up and stop: begun at 90 and due at 140, with a
        // warm-up of 100 and a stop at 120, it adds 20. The maximum with 0 below covers work that
        // lies wholly outside.
        int64_t busy = std::min<int64_t>(at(PTR_UNTIL, node), stop) -
                       std::max<int64_t>(at(PTR_BEGAN, node), start);
        at(PTR_BUSY, node) = checked_add(at(PTR_BUSY, node), std::max<int64_t>(0, busy));
      }
      int64_t length_now = at(PTR_QUEUE_LENGTH, node);
      int64_t since = at(PTR_QUEUE_CHANGED, node);
      if (length_now && stop > since) {
        int64_t from = std::max<int64_t>(since, start);
        if (stop > from) {
          int64_t area;
          if (__builtin_mul_overflow(length_now, stop - from, &area)) fail(PTR_TOO_BIG);
          at(PTR_QUEUE_AREA, node) = checked_add(at(PTR_QUEUE_AREA, node), area);
        }
        if (o.keep_series) spread(node, since, stop, length_now);
      }
    }
  }

  // Reads pieces until the block is used up, the rows are due, the run stops or an error.
  int run() {
    try {
      return run_pieces();
    } catch (const Failure&) {
      return PTR_ERROR;
    } catch (const std::bad_alloc&) {
      error = PTR_NO_MEMORY;
      return PTR_ERROR;
    }
  }

  int run_pieces() {
    while (true) {
      // Tested before any input is taken, so position and carry are intact and ptr_resume() goes
      // on with the next piece.
      if (row_count >= kRowsAtOnce) return PTR_ROWS;
      if (!carry.empty()) {
        // The start of a line lies in the carry: complete it from the block.
        std::size_t room = kLineLimit - carry.size();
        std::size_t left = block_size - position;
        const char* from = block + position;
        const char* newline = static_cast<const char*>(std::memchr(from, '\n', std::min(room, left)));
        if (newline) {
          std::size_t taken = static_cast<std::size_t>(newline - from) + 1;
          carry.append(from, taken);
          position += taken;
        } else if (left >= room) {
          // The carry and this stretch reach the limit without a newline, so they form a full
          // piece; the rest of the line becomes the next one.
          carry.append(from, room);
          position += room;
        } else if (!at_end) {
          carry.append(from, left);
          position = block_size;
          return PTR_MORE;
        } else {
          // The input has ended, so a last line without a newline is handled as it stands.
          carry.append(from, left);
          position = block_size;
        }
        std::string whole;
        // Empties the carry before the piece is handled, so the next round reads from the block
        // again.
        whole.swap(carry);
        if (!piece(whole.data(), whole.size())) return PTR_STOPPED;
        continue;
      }
      if (position >= block_size) {
        // The trace ended without "Simulation stopped", after which the final count would come.
        if (at_end) fail(PTR_NO_COUNT, line);
        return PTR_MORE;
      }
      const char* from = block + position;
      std::size_t left = block_size - position;
      std::size_t look = std::min(left, kLineLimit);
      const char* newline = static_cast<const char*>(std::memchr(from, '\n', look));
      std::size_t size;
      if (newline) {
        size = static_cast<std::size_t>(newline - from) + 1;
      } else if (left >= kLineLimit) {
        size = kLineLimit;
      } else {
        // A line that goes on in the next block.
        carry.assign(from, left);
        position = block_size;
        if (at_end) continue;
        return PTR_MORE;
      }
      position += size;
      if (!piece(from, size)) return PTR_STOPPED;
    }
  }
};

extern "C" {

ptr_reader* ptr_new(const ptr_options* options) {
  try {
    auto* r = new ptr_reader;
    r->o = *options;
    r->line = options->first_line;
    r->init();
    return r;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ptr_free(ptr_reader* r) { delete r; }

// Takes a new block, which is borrowed: it must stay valid while PTR_ROWS is answered with
// ptr_resume(). Calling this again at that point would drop the unread rest. A size of 0 marks the
// end of the input.
int ptr_read(ptr_reader* r, const char* data, size_t size) {
  r->block = data;
  r->block_size = size;
  r->position = 0;
  r->at_end = size == 0;
  return r->run();
}

// Continues in the same block. After PTR_ROWS, ptr_rows_written() has to come first, or the full
// buffer returns PTR_ROWS again at once.
int ptr_resume(ptr_reader* r) { return r->run(); }

// After PTR_STOPPED this is the offset just past the stopping line, where the rest of the trace
// begins.
size_t ptr_position(const ptr_reader* r) { return r->position; }

int64_t ptr_line(const ptr_reader* r) { return r->line; }

// The pointer holds until the rows next change. Fewer rows than a full batch may be left when
// reading stops, so they need fetching then as well.
const char* ptr_rows(ptr_reader* r, size_t* size) {
  *size = r->rows.size();
  return r->rows.data();
}

void ptr_rows_written(ptr_reader* r) {
  r->rows.clear();
  r->row_count = 0;
}

int ptr_error(const ptr_reader* r, int64_t* args, const char** raw, size_t* raw_size) {
  for (int i = 0; i < 4; ++i) args[i] = r->args[i];
  *raw = r->raw.data();
  *raw_size = r->raw.size();
  return r->error;
}

int ptr_finish(ptr_reader* r, int64_t count) {
  try {
    r->finish(count);
    return 0;
  } catch (const Failure&) {
    return PTR_ERROR;
  }
}

// Fills 17 entries, which the caller must provide; their order is part of the interface. Entry 13
// is the allocated length of the per-node arrays, entry 12 the number of nodes that really
// occurred.
void ptr_totals(const ptr_reader* r, int64_t* totals) {
  for (int i = 0; i < 8; ++i) totals[i] = r->event_counts[i];
  totals[8] = r->total_processed;
  totals[9] = r->sent;
  totals[10] = r->arrived;
  totals[11] = r->waits_ended;
  totals[12] = r->known;
  totals[13] = r->length;
  totals[14] = r->has_last;
  totals[15] = r->last_time;
  totals[16] = r->measuring;
}

const int64_t* ptr_numbers(const ptr_reader* r, int which) { return r->numbers[which].data(); }

const unsigned char* ptr_states(const ptr_reader* r) { return r->state.data(); }

const int64_t* ptr_processed_series(const ptr_reader* r, size_t* size) {
  *size = r->processed_series.size();
  return r->processed_series.data();
}

// One row of queue_intervals cells per allocated node slot, starting with the unused node 0; empty
// unless series are kept.
const double* ptr_queue_series(const ptr_reader* r, size_t* size) {
  *size = r->queue_series.size();
  return r->queue_series.data();
}

const int64_t* ptr_batches(const ptr_reader* r) { return r->batches.data(); }

const int64_t* ptr_counts(const ptr_reader* r) { return r->counts.data(); }

// Tells a node whose queue was never used, -1, from one whose queue has emptied, 0. The node must
// be below the allocated length, and the times, oldest first, belong to the reader.
int64_t ptr_waiting(const ptr_reader* r, int64_t node, const int64_t** times) {
  const Waiting& w = r->joined[node];
  *times = w.times.data() + w.head;
  return w.used ? static_cast<int64_t>(w.size()) : -1;
}

}  // extern "C"
