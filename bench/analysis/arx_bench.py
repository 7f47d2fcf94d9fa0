"""The Python module and the arx tool on the 10,000,000-row archive that "bench_analysis --record DIR" leaves:
channel.data into numpy, "arx stats --segments" and "arx export --format hdf5" (each a process of its own, as
a user runs it), each against one sequential read of the data file from the page cache in the same round;
several rounds, with the lowest, median and highest ratio; and the arrays' peak memory against their own size.

    PYTHONPATH=build/bench/python /usr/bin/python3 bench/analysis/arx_bench.py DIR build/bench/tools/arx/arx [ROUNDS]"""
import gc
import pathlib
import subprocess
import sys
import tempfile
import time

import arx


def read_once(path):
    start = time.perf_counter()
    with open(path, "rb", buffering=0) as f:
        while f.read(1 << 20):
            pass
    return time.perf_counter() - start


def status_kb(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field):
                return int(line.split()[1])
    return 0


def reset_peak():
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def one_round(root, tool, data_file, folder):
    floor = read_once(data_file)
    gc.collect()
    baseline = status_kb("VmRSS:")
    reset_peak()
    start = time.perf_counter()
    data = arx.Archive(root).experiment(1).channel(1).data
    seconds = time.perf_counter() - start
    grown = (status_kb("VmHWM:") - baseline) / 1e3
    own = sum(a.nbytes for a in data.values()) / 1e6
    del data
    gc.collect()
    stats = timed([tool, "stats", root, "1", "--segments", "--json"])
    export = timed([tool, "export", root, "1", "--format", "hdf5", "-o", f"{folder}/bench.h5"])
    pathlib.Path(f"{folder}/bench.h5").unlink()
    return floor, seconds, grown, own, stats, export


def summary(what, values, target):
    values = sorted(values)
    print(f"{what:<34} {values[0]:6.2f}  {values[len(values) // 2]:6.2f}  {values[-1]:6.2f}   (target {target:.2f})")


def main(root, tool, rounds="5"):
    data_file = next(pathlib.Path(root).glob("*/D*/Experiment.001/DataChannel1.txt"))
    read_once(data_file)  # into the page cache
    print(f"data file {data_file.stat().st_size / 1e6:.0f} MB, {rounds} rounds; seconds, and the ratio to the "
          "file read of the same round")
    print("round  file read  channel.data       arx stats        arx export       memory")
    ratios = {"data": [], "stats": [], "export": [], "memory": []}
    with tempfile.TemporaryDirectory() as folder:
        for i in range(int(rounds)):
            floor, data, grown, own, stats, export = one_round(root, tool, data_file, folder)
            print(f"{i + 1:5}  {floor:8.3f}  {data:6.3f} {data / floor:5.2f}x  {stats:6.3f} {stats / floor:5.2f}x  "
                  f"{export:6.3f} {export / floor:5.2f}x  {grown / own:5.3f} of {own:.0f} MB", flush=True)
            ratios["data"].append(data / floor)
            ratios["stats"].append(stats / floor)
            ratios["export"].append(export / floor)
            ratios["memory"].append(grown / own)
    print("\nx the file read                        min  median     max")
    summary("channel.data into numpy", ratios["data"], 2)
    summary("arx stats --segments", ratios["stats"], 2)
    summary("arx export --format hdf5", ratios["export"], 3)
    summary("peak memory / arrays' size", ratios["memory"], 1.10)


if __name__ == "__main__":
    main(*sys.argv[1:])
