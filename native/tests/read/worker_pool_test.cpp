// The threads that parse a block's columns beside the reader's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "read/worker_pool.h"
#include "values/field_values.h"

namespace quarnelo {
namespace {

// A block of records of `columns` numeric fields of 6 bytes each.
std::string number_records(size_t records, size_t columns, unsigned seed) {
  std::string block;
  char field[8];
  for (size_t r = 0; r < records; r++) {
    for (size_t c = 0; c < columns; c++) {
      const unsigned v = (static_cast<unsigned>(r * 31 + c * 7) ^ seed) % 200000;
      // Some values missing, some negative.
      if (v % 13 == 0) {
        block += "      ";
      } else {
        std::snprintf(field, sizeof field, "%6d", v % 3 == 0 ? -static_cast<int>(v % 99999)
                                                            : static_cast<int>(v % 999999));
        block.append(field, 6);
      }
    }
  }
  return block;
}

// Parses every column of the block, one task a column, as the R reader does.
std::vector<std::vector<double>> parse_block(WorkerPool* pool, const std::string& block,
                                             size_t records, size_t columns) {
  std::vector<std::vector<double>> out(columns, std::vector<double>(records));
  const auto* data = reinterpret_cast<const uint8_t*>(block.data());
  pool->start(columns, [&](size_t c) {
    parse_numbers(FieldColumn{data + c * 6, records, columns * 6, 6}, out[c].data(), -1e300);
  });
  // The caller takes the columns in an order of its own, as R's thread
  // takes text columns while the workers go on.
  for (size_t c = columns; c-- > 0;) {
    if (c % 3 == 0) pool->wait(c);
  }
  pool->finish();
  return out;
}

TEST(WorkerPool, ParsesAsTheCallingThreadAloneDoesBatchAfterBatch) {
  WorkerPool alone(0);
  WorkerPool threads(3);
  ASSERT_EQ(alone.threads(), 0u);
  for (unsigned batch = 0; batch < 40; batch++) {
    const size_t records = 1 + batch * 37 % 500;
    const size_t columns = 1 + batch % 23;
    const std::string block = number_records(records, columns, batch);
    EXPECT_EQ(parse_block(&threads, block, records, columns),
              parse_block(&alone, block, records, columns))
        << "batch " << batch;
  }
}

TEST(WorkerPool, WaitReturnsOnceItsTaskIsDoneAndEveryTaskRunsOnce) {
  WorkerPool pool(2);
  const size_t tasks = 200;
  std::vector<int> runs(tasks, 0);
  std::vector<int> values(tasks, 0);
  pool.start(tasks, [&](size_t i) {
    runs[i]++;
    values[i] = static_cast<int>(i * i);
  });
  for (size_t i = 0; i < tasks; i += 7) {
    pool.wait(i);
    EXPECT_EQ(values[i], static_cast<int>(i * i));
  }
  pool.finish();
  for (size_t i = 0; i < tasks; i++) {
    EXPECT_EQ(runs[i], 1) << i;
    EXPECT_EQ(values[i], static_cast<int>(i * i)) << i;
  }
}

TEST(WorkerPool, AFailedTaskIsThrownByFinishAfterTheOthersRan) {
  for (const size_t threads : {0, 1, 4}) {
    WorkerPool pool(threads);
    std::vector<std::atomic<int>> done(50);
    pool.start(done.size(), [&](size_t i) {
      if (i == 17 || i == 31) throw std::runtime_error("bad batch " + std::to_string(i));
      done[i] = 1;
    });
    pool.wait(40);
    try {
      pool.finish();
      ADD_FAILURE() << "finish() did not throw, threads " << threads;
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_TRUE(message == "bad batch 17" || message == "bad batch 31") << message;
    }
    for (size_t i = 0; i < done.size(); i++) {
      if (i == 17 || i == 31) continue;
      EXPECT_EQ(done[i], 1) << i << ", threads " << threads;
    }
    // The pool takes the next batch as if nothing had happened.
    std::vector<int> again(10, 0);
    pool.start(again.size(), [&](size_t i) { again[i] = 1; });
    pool.finish();
    EXPECT_EQ(again, std::vector<int>(10, 1));
  }
}

TEST(WorkerPool, ACallerLeavingByAnExceptionLeavesNoTaskRunning) {
  WorkerPool pool(3);
  for (int round = 0; round < 20; round++) {
    std::vector<double> results(64, 0);
    try {
      // As the reader's frame for a block: what the tasks write lives in
      // it, and an R jump may leave it while they run.
      struct Drain {
        WorkerPool* pool;
        ~Drain() { pool->drain(); }
      } drain{&pool};
      pool.start(results.size(), [&](size_t i) {
        double sum = 0;
        for (int k = 0; k < 2000; k++) sum += static_cast<double>(k % (i + 1));
        results[i] = sum + 1;
      });
      pool.wait(0);
      throw std::runtime_error("the caller leaves");
    } catch (const std::runtime_error&) {
    }
    for (double r : results) EXPECT_GT(r, 0);
  }
}

TEST(WorkerPool, AnEmptyBatchFinishesAtOnce) {
  WorkerPool pool(2);
  pool.start(0, [](size_t) { ADD_FAILURE() << "no task to run"; });
  pool.finish();
  pool.drain();
}

}  // namespace
}  // namespace quarnelo
