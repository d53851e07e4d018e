#!/usr/bin/env python3
"""Runs the whole job against the simulators on generated fleets and prints what it costs.

    run.py [--build-dir build/release] [--quick] [--only NAME ...]

For every scenario below: generate its fleet (cached), then run assetsync under
`assetsync-sim run --latency MS --stats FILE` several times, each on a freshly started pair of
simulators so that every run makes the same requests. Prints one table of medians over the runs
and writes it as CSV under bench/results/.
"""

import argparse
import csv
import datetime
import json
import math
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent

# name, accounts, organisations, devices, injected latency (ms), runs
SCENARIOS = [
    ("2k-10ms", 300, 100, 2000, 10, 3),
    ("2k-0ms", 300, 100, 2000, 0, 3),
    ("20k-0ms", 2000, 200, 20000, 0, 3),
    ("50k-0ms", 5000, 500, 50000, 0, 1),
]
SEED = 1

COLUMNS = [
    ("scenario", "{}"), ("runs", "{:.0f}"), ("devices", "{:.0f}"),
    ("sf_requests", "{:.0f}"), ("ninja_requests", "{:.0f}"),
    ("sf_connections", "{:.0f}"), ("ninja_connections", "{:.0f}"),
    ("wall_s", "{:.2f}"), ("floor_s", "{:.2f}"), ("wall_per_floor", "{:.3f}"),
    ("excess_per_request_us", "{:.0f}"),
    ("cpu_s", "{:.2f}"), ("cpu_per_request_us", "{:.1f}"), ("peak_rss_mb", "{:.1f}"),
]


def generate(name, accounts, organizations, devices, directory):
    path = directory / f"{name}-a{accounts}-o{organizations}-d{devices}-s{SEED}.json"
    generator = HERE / "scenario_gen.py"
    if not path.exists() or path.stat().st_mtime < generator.stat().st_mtime:
        subprocess.run([sys.executable, str(generator), "--accounts", str(accounts),
                        "--organizations", str(organizations), "--devices", str(devices),
                        "--seed", str(SEED), "--out", str(path)], check=True)
    return path


def one_run(build, scenario_file, latency, work, program):
    """One run of `program` on fresh simulators: the simulators' counts and its own figures."""
    stats, measured = work / "stats.json", work / "measure.jsonl"
    measured.unlink(missing_ok=True)
    command = [str(build / "sim" / "tool" / "assetsync-sim"), "run", "--scenario",
               str(scenario_file), "--latency", str(latency), "--stats", str(stats), "--",
               sys.executable, str(HERE / "measure.py"), str(measured), str(work / "job.log"),
               *program]
    environment = dict(os.environ, LOG_LEVEL="info")
    with open(work / "sim.log", "wb") as sim_log:
        done = subprocess.run(command, stdout=sim_log, stderr=subprocess.STDOUT, env=environment)
    if done.returncode != 0 or not measured.exists():
        log = (work / "job.log").read_text(errors="replace") if (work / "job.log").exists() else ""
        sim = (work / "sim.log").read_text(errors="replace")
        raise RuntimeError(f"run failed with status {done.returncode}\n"
                           f"--- job log (end) ---\n{log[-3000:]}\n--- simulator output (end) ---\n"
                           f"{sim[-3000:]}")
    counts = json.loads(stats.read_text())["runs"][0]
    job = json.loads(measured.read_text().splitlines()[-1])
    requests = counts["salesforce"]["requests"] + counts["ninja"]["requests"]
    cpu = job["user"] + job["system"]
    floor = requests * latency / 1000
    return {
        "sf_requests": counts["salesforce"]["requests"],
        "ninja_requests": counts["ninja"]["requests"],
        "sf_connections": counts["salesforce"]["connections"],
        "ninja_connections": counts["ninja"]["connections"],
        "wall_s": job["wall"], "floor_s": floor,
        "wall_per_floor": job["wall"] / floor if floor else float("nan"),
        "excess_per_request_us": (job["wall"] - floor) / requests * 1e6,
        "cpu_s": cpu, "cpu_per_request_us": cpu / requests * 1e6,
        "peak_rss_mb": job["maxrss_kb"] / 1024,
    }


def reference_program(build, requests):
    """The reference client sending the job's number of requests to the simulated NinjaRMM,
    whose address only the environment of the run knows."""
    return ["sh", "-c", 'exec "$0" "$NINJA_BASE_URL/v2/organizations" "$1"',
            str(build / "bench" / "assetsync_reference_client"), str(int(requests))]


def median_row(name, devices, runs):
    row = {"scenario": name, "runs": len(runs), "devices": devices}
    for key in runs[0]:
        row[key] = statistics.median(run[key] for run in runs)
    return row


def reference_row(build, name, scenario_file, latency, job_row):
    """One run of the reference client with as many requests as the job made."""
    requests = job_row["sf_requests"] + job_row["ninja_requests"]
    print(f"bench: {name} reference client, {requests:.0f} requests", flush=True)
    with tempfile.TemporaryDirectory(prefix="assetsync-bench-") as work:
        try:
            result = one_run(build, scenario_file, latency, pathlib.Path(work),
                             reference_program(build, requests))
        except RuntimeError as failure:
            sys.exit(f"bench: {name} reference: {failure}")
    return median_row(name + "-ref", 0, [result])


def cells_of(row):
    """The row's values as the table and the CSV show them; "-" where there is no value."""
    return ["-" if isinstance(row[name], float) and math.isnan(row[name]) else fmt.format(row[name])
            for name, fmt in COLUMNS]


def print_table(rows):
    header = [name for name, _ in COLUMNS]
    cells = [cells_of(row) for row in rows]
    widths = [max(len(h), *(len(c[i]) for c in cells)) for i, h in enumerate(header)]
    print("  ".join(h.rjust(w) for h, w in zip(header, widths)))
    for line in cells:
        print("  ".join(c.rjust(w) for c, w in zip(line, widths)))


def sleep_overshoot(latency_ms, count=100):
    """How late a sleep of the injected latency wakes up on this machine, in microseconds:
    the simulators wait that way, so each request pays it on top of the floor."""
    late = []
    for _ in range(count):
        start = time.monotonic()
        time.sleep(latency_ms / 1000)
        late.append((time.monotonic() - start) * 1e6 - latency_ms * 1000)
    return statistics.median(late), statistics.mean(late)


def print_targets(rows, overshoot):
    by_name = {row["scenario"]: row for row in rows}

    def check(label, ok):
        print(f"  {'met   ' if ok else 'MISSED'}  {label}")

    print("\nTargets:")
    if "2k-10ms" in by_name:
        row = by_name["2k-10ms"]
        check(f"2k devices at 10 ms: wall/floor {row['wall_per_floor']:.3f} <= 1.02",
              row["wall_per_floor"] <= 1.02)
        print(f"          wall - floor is {row['excess_per_request_us']:.0f} us per request; on "
              f"this machine a 10 ms sleep alone wakes {overshoot[0]:.0f} us late (median), "
              f"{overshoot[1]:.0f} us (mean)")
        if "2k-10ms-ref" in by_name:
            ref = by_name["2k-10ms-ref"]
            own = row["excess_per_request_us"] - ref["excess_per_request_us"]
            print(f"          a client that only sends the same number of requests pays "
                  f"{ref['excess_per_request_us']:.0f} us per request (wall/floor "
                  f"{ref['wall_per_floor']:.3f}); the job's own share is {own:.0f} us per "
                  f"request, {own / 10000 * 100:.1f} % of the latency")
    for row in rows:
        if row["scenario"].endswith("-ref"):
            continue
        worst = max(row["sf_connections"], row["ninja_connections"])
        check(f"{row['scenario']}: {worst:.0f} TCP connections per service <= 2", worst <= 2)
    if "20k-0ms" in by_name:
        row = by_name["20k-0ms"]
        check(f"20k devices at 0 ms: {row['cpu_per_request_us']:.1f} us CPU per request <= 100",
              row["cpu_per_request_us"] <= 100)
        check(f"20k devices at 0 ms: peak RSS {row['peak_rss_mb']:.1f} MB <= 64",
              row["peak_rss_mb"] <= 64)
    curve = [row for row in rows if row["scenario"].endswith("-0ms")]
    if curve:
        print("  memory curve: " + ", ".join(
            f"{row['devices']} devices {row['peak_rss_mb']:.1f} MB" for row in curve))


def write_csv(rows):
    results = HERE / "results"
    results.mkdir(exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    path = results / f"bench-{stamp}.csv"
    with open(path, "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        writer.writerow([name for name, _ in COLUMNS])
        writer.writerows(cells_of(row) for row in rows)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=str(ROOT / "build" / "release"))
    parser.add_argument("--quick", action="store_true", help="one run per scenario")
    parser.add_argument("--only", nargs="*", help="scenario names to run")
    args = parser.parse_args()
    build = pathlib.Path(args.build_dir).resolve()
    for binary in (build / "src" / "assetsync", build / "sim" / "tool" / "assetsync-sim",
                   build / "bench" / "assetsync_reference_client"):
        if not binary.exists():
            sys.exit(f"bench: {binary} is missing; build the release preset first")
    scenario_dir = build / "bench-scenarios"
    scenario_dir.mkdir(exist_ok=True)
    rows = []
    overshoot = sleep_overshoot(10)
    for name, accounts, organizations, devices, latency, runs in SCENARIOS:
        if args.only and name not in args.only:
            continue
        scenario_file = generate(name, accounts, organizations, devices, scenario_dir)
        results = []
        for run in range(1 if args.quick else runs):
            print(f"bench: {name} run {run + 1}", flush=True)
            with tempfile.TemporaryDirectory(prefix="assetsync-bench-") as work:
                try:
                    results.append(one_run(build, scenario_file, latency, pathlib.Path(work),
                                           [str(build / "src" / "assetsync")]))
                except RuntimeError as failure:
                    sys.exit(f"bench: {name}: {failure}")
        rows.append(median_row(name, devices, results))
        if latency:
            rows.append(reference_row(build, name, scenario_file, latency, rows[-1]))
    print()
    print_table(rows)
    print_targets(rows, overshoot)
    print(f"\nCSV: {write_csv(rows)}")


if __name__ == "__main__":
    main()
