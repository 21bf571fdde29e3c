/* SPDX-License-Identifier: MIT */
/* The C ABI of plexa-stats' compiled engine (trace_reader.cpp), which
   plexatools/compiled.py mirrors in ctypes: keep the two alike. */
#ifndef PLEXA_TRACE_READER_H
#define PLEXA_TRACE_READER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ptr_options {
  int64_t nodes, stop_time, warmup;
  int64_t first_line;   /* the lines read before the first one handed over */
  int32_t check;        /* 1: statistics; 0: only the processed-per-interval series */
  int32_t keep_series;  /* the charts' series */
  int32_t events;       /* the events CSV's rows */
  int32_t pad;
  int64_t batch_count, batch_first, batch_length; /* throughput batches, if batch_count */
  int64_t series_width, series_whole;             /* the first pass of --warmup auto */
} ptr_options;

/* ptr_read and ptr_resume return one of these. */
enum { PTR_MORE, PTR_ROWS, PTR_STOPPED, PTR_ERROR };

/* Errors, worded by Python from ptr_error's numbers. */
enum {
  PTR_NONE, PTR_BAD_LINE, PTR_OTHER_LINE, PTR_BEFORE_START, PTR_TOO_BIG, PTR_NO_COUNT,
  PTR_NODE_OUTSIDE, PTR_NODE_ORDER, PTR_NEGATIVE_TIME, PTR_TIME_BACK, PTR_INCONSISTENT,
  PTR_ENDS_BEFORE, PTR_NOT_ITS_END, PTR_SENT_OUTSIDE, PTR_ARRIVAL, PTR_COUNT, PTR_LEFT_IN,
  PTR_NO_MEMORY
};

/* The per-node numbers, in node_statistics.NODE_NUMBERS' order. */
enum {
  PTR_PROCESSED, PTR_BUSY, PTR_STARTED, PTR_QUEUED, PTR_WAIT_TOTAL, PTR_WAIT_LONGEST,
  PTR_QUEUE_LENGTH, PTR_QUEUE_LONGEST, PTR_QUEUE_AREA, PTR_QUEUE_CHANGED, PTR_BEGAN,
  PTR_UNTIL, PTR_NUMBERS
};

typedef struct ptr_reader ptr_reader;

ptr_reader *ptr_new(const ptr_options *options);
void ptr_free(ptr_reader *reader);
/* Hands over the next block (size 0: the end of the input); the block must stay alive
   until the next ptr_read. */
int ptr_read(ptr_reader *reader, const char *data, size_t size);
int ptr_resume(ptr_reader *reader);
size_t ptr_position(const ptr_reader *reader);
int64_t ptr_line(const ptr_reader *reader);
const char *ptr_rows(ptr_reader *reader, size_t *size);
void ptr_rows_written(ptr_reader *reader);
int ptr_error(const ptr_reader *reader, int64_t *args, const char **raw, size_t *raw_size);
int ptr_finish(ptr_reader *reader, int64_t count);
/* event counts (8), processed, sent, arrived, waits ended, known, length, has last time,
   last time, measuring */
void ptr_totals(const ptr_reader *reader, int64_t *totals);
const int64_t *ptr_numbers(const ptr_reader *reader, int which);
const unsigned char *ptr_states(const ptr_reader *reader);
const int64_t *ptr_processed_series(const ptr_reader *reader, size_t *size);
const double *ptr_queue_series(const ptr_reader *reader, size_t *size);
const int64_t *ptr_batches(const ptr_reader *reader);
const int64_t *ptr_counts(const ptr_reader *reader);
/* The join times of a node's waiting messages; -1 for a node none ever joined. */
int64_t ptr_waiting(const ptr_reader *reader, int64_t node, const int64_t **times);

#ifdef __cplusplus
}
#endif
#endif
