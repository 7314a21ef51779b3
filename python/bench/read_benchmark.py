"""Figures of the Python package beside R and pandas, side by side in one run.

  build/python-venv/bin/python python/bench/read_benchmark.py WORK [--repeats N]
      [--records N] [--generator PATH] [--dbc PATH] [--r-library DIR]

In the folder WORK (kept between runs): a generated month of admissions
(make_admissions_dbc, RDPR-like, --records of them), its CSV by `dbc csv`,
and small and large tables for the Dask conversions. Each case runs in a
process of its own, the cases alternating, and shows the median time of the
work alone (not the start of the interpreter) and the process's peak memory:
  - quarnelo.read_dbc() all columns and five columns, against R's read_dbc();
  - pandas.read_csv() of `dbc csv`'s output, the user's alternative;
  - the peak memory of five columns against the size of the result;
  - quarnelo.dask.to_parquet() (one dataset, the core's Parquet writer on
    each worker) over 378 small files and 4 large ones, with 1, 2 and 4
    workers of a local distributed cluster (--small-records and
    --large-records of them).
The R package must be installed in --r-library (R CMD INSTALL), the tool and
the generator built in --native-build (cmake -S native -B DIR).
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

PY_READ = """
import json, resource, sys, time, quarnelo
path, columns = sys.argv[1], sys.argv[2]
columns = columns.split(",") if columns else None
start = time.perf_counter()
table = quarnelo.read_dbc(path, columns=columns)
elapsed = time.perf_counter() - start
peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
# The result's own memory: its arrays, and each distinct string once (the
# rows of a text column share them).
size = table.memory_usage(deep=False, index=False).sum()
for name in table.columns:
    if table[name].dtype == object:
        size += sum(sys.getsizeof(v) for v in table[name].dropna().unique())
print(json.dumps({"s": elapsed, "rows": len(table), "peak_mb": peak_mb, "result_mb": size / 2 ** 20}))
"""

PY_BASE = """
import json, resource, quarnelo, pandas
print(json.dumps({"s": 0, "peak_mb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024}))
"""

PY_CSV = """
import json, resource, sys, time, pandas
start = time.perf_counter()
table = pandas.read_csv(sys.argv[1], low_memory=False)
print(json.dumps({"s": time.perf_counter() - start, "rows": len(table),
                  "peak_mb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024}))
"""

R_READ = """
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(quarnelo))
columns <- if (nzchar(args[2])) strsplit(args[2], ",")[[1]] else NULL
gc()
start <- proc.time()[["elapsed"]]
table <- read_dbc(args[1], col_select = columns, progress = FALSE)
cat(sprintf('{"s": %.6f, "rows": %d}\\n', proc.time()[["elapsed"]] - start, nrow(table)))
"""

DASK = """
import json, os, shutil, sys, time, warnings
import distributed, quarnelo, quarnelo.dask as qd
folder, out, workers = sys.argv[1], sys.argv[2], int(sys.argv[3])
warnings.simplefilter("ignore")
with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                              host="127.0.0.1", dashboard_address="127.0.0.1:0",
                              silence_logs=50) as cluster, distributed.Client(cluster):
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    report = qd.to_parquet(folder, out, partition_by=[])
    elapsed = time.perf_counter() - start
assert report["error"].isna().all()
print(json.dumps({"s": elapsed, "files": len(report)}))
"""


def run(command, env=None):
    done = subprocess.run(command, capture_output=True, text=True, env=env)
    if done.returncode != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(command), done.stderr[-3000:]))
    return json.loads(done.stdout.strip().splitlines()[-1])


def alternate(cases, repeats):
    results = {name: [] for name in cases}
    for _ in range(repeats):
        for name, command in cases.items():
            results[name].append(command())
    return {name: {"s": statistics.median(r["s"] for r in runs),
                   "peak_mb": statistics.median(r.get("peak_mb", 0) for r in runs),
                   "result_mb": runs[0].get("result_mb"), "rows": runs[0].get("rows")}
            for name, runs in results.items()}


def five_columns(path):
    import quarnelo
    fields = quarnelo.dbc_info(path)["fields"]
    text = [f["name"] for f in fields if f["kind"] == "text"]
    ints = [f["name"] for f in fields if f["kind"] == "integer"]
    dbls = [f["name"] for f in fields if f["kind"] == "double"]
    picked = text[:3] + ints[:1] + dbls[:1]
    return (picked + [t for t in text if t not in picked])[:5]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--records", type=int, default=2_900_000)
    parser.add_argument("--native-build", default=os.path.join(ROOT, "build", "dev"))
    parser.add_argument("--r-library", default=os.path.join(ROOT, "build", "rlib"))
    parser.add_argument("--small-records", type=int, default=5_000)
    parser.add_argument("--large-records", type=int, default=500_000)
    parser.add_argument("--dbc", help="a large .dbc file in place of the generated one")
    parser.add_argument("--no-dask", action="store_true")
    parser.add_argument("--only", help="run only the read cases whose names hold this text")
    args = parser.parse_args()
    args.generator = os.path.join(args.native_build, "bench", "make_admissions_dbc")
    args.tool = os.path.join(args.native_build, "tool", "dbc")
    os.makedirs(args.work, exist_ok=True)
    python = sys.executable

    def generated(name, records, seed):
        path = os.path.join(args.work, name)
        if not os.path.exists(path):
            subprocess.run([args.generator, path, str(records), str(seed)], check=True,
                           stdout=subprocess.DEVNULL)
        return path

    big = args.dbc or generated("big.dbc", args.records, 1)
    csv = os.path.join(args.work, os.path.basename(big) + ".csv")
    if not os.path.exists(csv):
        subprocess.run([args.tool, "csv", big, "-o", csv], check=True)
    five = ",".join(five_columns(big))
    env = dict(os.environ, R_LIBS=args.r_library)
    print("table: %s, %.1f MB compressed; five columns: %s" % (big, os.path.getsize(big) / 1e6, five))
    cases = {
        "python baseline (imports)": lambda: run([python, "-c", PY_BASE]),
        "quarnelo.read_dbc() all": lambda: run([python, "-c", PY_READ, big, ""]),
        "R read_dbc() all": lambda: run(["Rscript", "--vanilla", "-e", R_READ, big, ""], env),
        "quarnelo.read_dbc() five": lambda: run([python, "-c", PY_READ, big, five]),
        "R read_dbc() five": lambda: run(["Rscript", "--vanilla", "-e", R_READ, big, five], env),
        "pandas.read_csv() of dbc csv": lambda: run([python, "-c", PY_CSV, csv]),
    }
    if args.only:
        cases = {n: c for n, c in cases.items() if args.only in n or "baseline" in n}
    table = alternate(cases, args.repeats)
    print("\n%-32s %9s %10s %10s" % ("case", "median s", "peak MB", "result MB"))
    for name, r in table.items():
        print("%-32s %9.2f %10.1f %10s" % (name, r["s"], r["peak_mb"],
                                           "%.1f" % r["result_mb"] if r["result_mb"] else ""))
    s = {name: r["s"] for name, r in table.items()}
    ratios = [("Python / R, all columns", "quarnelo.read_dbc() all", "R read_dbc() all", 1.2),
              ("Python / R, five columns", "quarnelo.read_dbc() five", "R read_dbc() five", 1.2),
              ("Python / pandas.read_csv()", "quarnelo.read_dbc() all", "pandas.read_csv() of dbc csv", 0.5)]
    for label, a, b, bar in ratios:
        if a in s and b in s:
            print("%s: %.2f (bar %.1f)" % (label, s[a] / s[b], bar))
    five_run = table.get("quarnelo.read_dbc() five")
    base = table["python baseline (imports)"]["peak_mb"]
    if five_run:
        print("five columns: peak %.1f MB over the baseline, result %.1f MB: %.1f MB beyond it (bar 64)"
              % (five_run["peak_mb"] - base, five_run["result_mb"],
                 five_run["peak_mb"] - base - five_run["result_mb"]))
    if args.no_dask:
        return
    for label, records, copies in [("378 small files", args.small_records, 378),
                                   ("4 large files", args.large_records, 4)]:
        name = "admissions-%d.dbc" % records
        source = generated(name, records, 3)
        folder = os.path.join(args.work, name + "-x%d" % copies)
        if not os.path.isdir(folder):
            os.makedirs(folder)
            for i in range(copies):
                os.link(source, os.path.join(folder, "RDPR%04d.dbc" % i))
        out = os.path.join(args.work, "out")
        times = {}
        for workers in (1, 2, 4):
            runs = [run([python, "-c", DASK, folder, out, str(workers)])["s"] for _ in range(args.repeats)]
            times[workers] = statistics.median(runs)
        shutil.rmtree(out, ignore_errors=True)
        print("dask to_parquet, %s of %d records: %s" % (label, records, ", ".join(
            "%d workers %.2f s (x%.2f)" % (w, t, times[1] / t) for w, t in times.items())))


if __name__ == "__main__":
    main()
