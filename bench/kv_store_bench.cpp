/*
 * Times the key-value box and then SQLite back to back on equal work, with three clock readings
 * per iteration. A fixture built on first use holds a box file and a database with the same write
 * history, plus the keys in each side's string type. Each benchmark passes its readings to a
 * Tally, which gives the library the box's interval as manual time and sums both sides for the
 * report made after the loop. The read benchmarks open the fixture's files in place, the put
 * benchmark starts from empty stores, and compaction works on copies so the shared history stays
 * as built.
 */
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "core/storage/kv_box.h"
#include "core/storage/kv_frame.h"

// The key-value box against SQLite (one key/value table, WAL, synchronous=OFF: the box does not
// fsync its appends either) on one workload: 10,000 live keys written as 50,000 frames. Each
// benchmark times both sides in the same iteration; the reported time is the box's, and
// `sqlite_over_box` says how many times longer SQLite took.

using namespace tarnek;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kKeys = 10'000;
constexpr int kRounds = 5;  // 50,000 frames
constexpr int kRandomReads = 100'000;

// Values the size of what the client keeps: a local date-time text.
QString valueFor(int key, int round) {
  // Key 31 in round 2 gives 2025-03-04T09:07:03.000031: month 1 + 2, day 1 + 31 % 28, fraction the
  // padded key. The modulus keeps the day within 1 to 28, valid in every month, and each pair of
  // key and round yields a different text of the same length.
  return QStringLiteral("2025-%1-%2T09:07:03.%3").arg(1 + round, 2, 10, QLatin1Char('0')).arg(1 + key % 28, 2, 10, QLatin1Char('0')).arg(key, 6, 10, QLatin1Char('0'));
}

// Call this straight after the SQLite call it judges, since the message is the connection's latest
// error. A step that finishes without a row returns SQLITE_DONE, so such callers pass that as
// `expected`.
void check(int rc, sqlite3* db, int expected = SQLITE_OK) {
  if (rc != expected) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

sqlite3* openDb(const QString& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db);
  // WAL mode is stored in the database file, but `synchronous` belongs to the connection and has
  // to be set again at every open.
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
  return db;
}

void removeDb(const QString& path) {
  // The side files go too, because a WAL left behind could be taken for that of a new database
  // under the same name. A file that does not exist is simply passed over.
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
}

struct Fixture {
  QTemporaryDir dir;
  QString boxRoot;
  QString boxFile;
  QString dbFile;
  std::vector<QString> keys;
  std::vector<std::string> keysUtf8;
  std::vector<int> randomOrder;

  Fixture() {
    boxRoot = dir.path() + "/box";
    QDir().mkpath(boxRoot);
    // The benchmarks open this file as the box named "bench" in `boxRoot`, so the file name and
    // the box name must change together.
    boxFile = boxRoot + "/bench.kvs";
    dbFile = dir.path() + "/bench.db";
    for (int i = 0; i < kKeys; ++i) {
      keys.push_back(QStringLiteral("key_%1").arg(i, 5, 10, QLatin1Char('0')));
      keysUtf8.push_back(keys.back().toStdString());
    }
    // The fixed seed repeats the same draws on every run. Keys are drawn with replacement, about
    // ten reads per key on average.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, kKeys - 1);
    for (int i = 0; i < kRandomReads; ++i) randomOrder.push_back(pick(rng));

    // The box file, frame by frame as five rounds of puts would leave it before any compaction.
    QByteArray bytes;
    // Rounds are the outer loop, so a key's frames lie 10,000 apart and its live value is the one
    // from round 4. The other 40,000 frames are superseded, which is what compaction has to drop.
    for (int round = 0; round < kRounds; ++round) {
      for (int i = 0; i < kKeys; ++i) {
        const auto value = kvs::StoredValue::ofText(valueFor(i, round));
        kvs::appendFrame(bytes, keys[i].toUtf8(), &value);
      }
    }
    QFile f(boxFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) throw std::runtime_error("fixture");

    // The same history in SQLite.
    sqlite3* db = openDb(dbFile);
    exec(db, "CREATE TABLE kv (k TEXT PRIMARY KEY NOT NULL, v TEXT NOT NULL) WITHOUT ROWID;");
    sqlite3_stmt* put = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)", -1, &put, nullptr), db);
    for (int round = 0; round < kRounds; ++round) {
      exec(db, "BEGIN");
      for (int i = 0; i < kKeys; ++i) {
        const std::string v = valueFor(i, round).toStdString();
        // The key strings live as long as the fixture, so SQLite may point at them. `v` dies with
        // each pass while its binding stays on the statement, so the value is bound as a copy.
        sqlite3_bind_text(put, 1, keysUtf8[i].data(), static_cast<int>(keysUtf8[i].size()), SQLITE_STATIC);
        sqlite3_bind_text(put, 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(put), db, SQLITE_DONE);
        // A stepped statement must be reset before its parameters can be bound again.
        sqlite3_reset(put);
      }
      exec(db, "COMMIT");
    }
    // Finalize before closing: sqlite3_close refuses a connection that still has open statements.
    sqlite3_finalize(put);
    // Moves everything from the WAL into the main file, so that copying bench.db alone, as the
    // compaction benchmark does, carries the full history.
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE);");
    sqlite3_close(db);
  }
};

Fixture& fixture() {
  // Built by the first benchmark that asks, ahead of its timing loop, then shared by the rest. The
  // temporary folder is removed when the program exits.
  static Fixture f;
  return f;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Both sides' times of every iteration; the box's is the iteration time.
struct Tally {
  double box = 0;
  double sqlite = 0;
  // Call once per iteration, as manual timing requires. With readings at 0, 2 and 9 ms the box
  // gets 2 ms and SQLite 7 ms, a ratio of 3.5.
  void add(benchmark::State& state, Clock::time_point t0, Clock::time_point t1, Clock::time_point t2) {
    box += seconds(t1 - t0);
    sqlite += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  // `goal` names the target this workload is held to; it is printed beside the ratio.
  void report(benchmark::State& state, const char* goal) const {
    state.SetLabel(goal);
    state.counters["box_ms"] = benchmark::Counter(box * 1000, benchmark::Counter::kAvgIterations);
    state.counters["sqlite_ms"] = benchmark::Counter(sqlite * 1000, benchmark::Counter::kAvgIterations);
    state.counters["sqlite_over_box"] = ratio();
  }
  // A ratio of sums, so the iteration count cancels out. With no box time recorded it is 0, which
  // misses any positive goal.
  double ratio() const { return box > 0 ? sqlite / box : 0; }
  // The goals: SQLite's time over the box's at least `least`.
  void reportRatioAtLeast(benchmark::State& state, const char* workload, double least) const {
    const std::string goal = bench::formatted(">= %g", least);
    report(state, ("goal: sqlite_over_box " + goal).c_str());
    bench::reportTarget(std::string("key-value box, ") + workload + ": SQLite / box", bench::formatted("%.2fx", ratio()),
                        goal + "x", ratio() >= least);
  }
  // The box's own time per iteration under `ms`.
  void reportBoxUnder(benchmark::State& state, const char* workload, double ms, std::int64_t iterations) const {
    report(state, bench::formatted("goal: box_ms < %g", ms).c_str());
    // Three iterations totalling 45 ms give 15 ms each. Without iterations the figure is 0, and
    // the count is tested again below so that this does not pass as a fast result.
    const double perIteration = iterations > 0 ? box * 1000 / double(iterations) : 0;
    bench::reportTarget(std::string("key-value box, ") + workload, bench::formatted("%.1f ms", perIteration),
                        bench::formatted("< %g ms", ms), iterations > 0 && perIteration < ms);
  }
};

// Keeps one prepared SELECT for many reads. It borrows the connection, so it must be destroyed
// before the connection is closed; the benchmarks give it an inner scope for that.
struct Reader {
  sqlite3* db;
  sqlite3_stmt* get = nullptr;
  explicit Reader(sqlite3* d) : db(d) {
    check(sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k = ?", -1, &get, nullptr), db);
  }
  ~Reader() { sqlite3_finalize(get); }
  QString read(const std::string& key) {
    sqlite3_bind_text(get, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    QString out;
    if (sqlite3_step(get) == SQLITE_ROW) {
      // The column's memory is valid only until the reset below, so the text is copied into `out`
      // first. A key without a row leaves `out` null.
      out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(get, 0)), sqlite3_column_bytes(get, 0));
    }
    sqlite3_reset(get);
    return out;
  }
};

}  // namespace

// (a) Open the 50,000-frame box and read every key once, against opening the database and
// reading every key once.
static void BM_OpenAndReadEveryKey(benchmark::State& state) {
  auto& f = fixture();
  Tally tally;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      // The inner scope destroys the box before `t1`, so its teardown counts, just as closing the
      // database counts for SQLite.
      FileKeyValueBox b("bench", BoxValueType::Text);
      if (b.open(f.boxRoot).isFailure()) state.SkipWithError("open failed");
      for (const auto& k : f.keys) benchmark::DoNotOptimize(b.getText(k));
    }
    const auto t1 = Clock::now();
    {
      sqlite3* db = openDb(f.dbFile);
      {
        Reader r(db);
        for (const auto& k : f.keysUtf8) benchmark::DoNotOptimize(r.read(k));
      }
      sqlite3_close(db);
    }
    const auto t2 = Clock::now();
    tally.add(state, t0, t1, t2);
  }
  tally.reportRatioAtLeast(state, "open and read every key", 2);
}
BENCHMARK(BM_OpenAndReadEveryKey)->UseManualTime()->Unit(benchmark::kMillisecond);

// (b) 100,000 random single reads of an open box / an open database.
static void BM_RandomReads(benchmark::State& state) {
  auto& f = fixture();
  FileKeyValueBox b("bench", BoxValueType::Text);
  if (b.open(f.boxRoot).isFailure()) state.SkipWithError("open failed");
  sqlite3* db = openDb(f.dbFile);
  Tally tally;
  {
    Reader r(db);
    for (auto _ : state) {
      const auto t0 = Clock::now();
      for (int i : f.randomOrder) benchmark::DoNotOptimize(b.getText(f.keys[i]));
      const auto t1 = Clock::now();
      for (int i : f.randomOrder) benchmark::DoNotOptimize(r.read(f.keysUtf8[i]));
      const auto t2 = Clock::now();
      tally.add(state, t0, t1, t2);
    }
  }
  sqlite3_close(db);
  tally.reportRatioAtLeast(state, "random reads", 10);
}
BENCHMARK(BM_RandomReads)->UseManualTime()->Unit(benchmark::kMillisecond);

// (c) 10,000 single puts into an empty box / an empty table, one write (transaction) each.
static void BM_SinglePuts(benchmark::State& state) {
  auto& f = fixture();
  const QString root = f.dir.path() + "/puts";
  const QString dbFile = f.dir.path() + "/puts.db";
  // Both string forms are prepared up front, so neither side's time includes converting values.
  std::vector<std::string> values;
  std::vector<QString> qvalues;
  for (int i = 0; i < kKeys; ++i) {
    qvalues.push_back(valueFor(i, 0));
    values.push_back(qvalues.back().toStdString());
  }
  Tally tally;
  for (auto _ : state) {
    state.PauseTiming();
    // Every iteration starts empty; otherwise later ones would time overwrites instead of first
    // inserts.
    QDir(root).removeRecursively();
    removeDb(dbFile);
    FileKeyValueBox b("puts", BoxValueType::Text);
    if (b.open(root).isFailure()) state.SkipWithError("open failed");
    sqlite3* db = openDb(dbFile);
    exec(db, "CREATE TABLE kv (k TEXT PRIMARY KEY NOT NULL, v TEXT NOT NULL) WITHOUT ROWID;");
    sqlite3_stmt* put = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)", -1, &put, nullptr), db);
    state.ResumeTiming();

    const auto t0 = Clock::now();
    for (int i = 0; i < kKeys; ++i) benchmark::DoNotOptimize(b.putText(f.keys[i], qvalues[i]));
    const auto t1 = Clock::now();
    // There is no BEGIN here, so each step commits as its own transaction.
    for (int i = 0; i < kKeys; ++i) {
      sqlite3_bind_text(put, 1, f.keysUtf8[i].data(), static_cast<int>(f.keysUtf8[i].size()), SQLITE_STATIC);
      sqlite3_bind_text(put, 2, values[i].data(), static_cast<int>(values[i].size()), SQLITE_STATIC);
      sqlite3_step(put);
      sqlite3_reset(put);
    }
    const auto t2 = Clock::now();

    state.PauseTiming();
    sqlite3_finalize(put);
    sqlite3_close(db);
    state.ResumeTiming();
    tally.add(state, t0, t1, t2);
  }
  tally.reportRatioAtLeast(state, "single puts", 1);
}
BENCHMARK(BM_SinglePuts)->UseManualTime()->Unit(benchmark::kMillisecond);

// (d) One compaction of the 50,000-frame box (fsync included), against VACUUM of the database
// that went through the same history.
static void BM_Compaction(benchmark::State& state) {
  auto& f = fixture();
  const QString root = f.dir.path() + "/compact";
  const QString dbFile = f.dir.path() + "/compact.db";
  Tally tally;
  for (auto _ : state) {
    state.PauseTiming();
    // QFile::copy does not overwrite, so the previous iteration's compacted box and vacuumed
    // database must be gone before fresh copies are made.
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    QFile::copy(f.boxFile, root + "/bench.kvs");
    removeDb(dbFile);
    QFile::copy(f.dbFile, dbFile);
    FileKeyValueBox b("bench", BoxValueType::Text);
    if (b.open(root).isFailure()) state.SkipWithError("open failed");
    sqlite3* db = openDb(dbFile);
    state.ResumeTiming();

    const auto t0 = Clock::now();
    if (b.compact().isFailure()) state.SkipWithError("compaction failed");
    const auto t1 = Clock::now();
    exec(db, "VACUUM;");
    const auto t2 = Clock::now();

    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
    tally.add(state, t0, t1, t2);
  }
  // The goal is the box's own time, under 20 ms; the VACUUM time only feeds the printed counters.
  tally.reportBoxUnder(state, "one compaction", 20, state.iterations());
}
BENCHMARK(BM_Compaction)->UseManualTime()->Unit(benchmark::kMillisecond);
