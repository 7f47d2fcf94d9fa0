"""The Python module and the arx tool on the 10,000,000-row archive that "bench_analysis --record DIR" leaves:
channel.data into numpy, "arx stats --segments" and "arx export --format hdf5", each against one sequential
read of the data file from the page cache in the same run, and the arrays' memory against their own size.

    PYTHONPATH=build/bench/python python3 bench/analysis/arx_bench.py DIR build/bench/tools/arx/arx"""
import pathlib
import resource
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


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main(root, tool):
    data_file = next(pathlib.Path(root).glob("*/D*/Experiment.001/DataChannel1.txt"))
    read_once(data_file)
    floor = read_once(data_file)
    print(f"data file {data_file.stat().st_size / 1e6:.0f} MB, one sequential read {floor:.3f} s")
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    start = time.perf_counter()
    data = arx.Archive(root).experiment(1).channel(1).data
    seconds = time.perf_counter() - start
    grown = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) / 1e3
    own = sum(a.nbytes for a in data.values()) / 1e6
    print(f"channel.data: {seconds:.3f} s = {seconds / floor:.2f} x the file read (target 2)")
    print(f"memory: {grown:.0f} MB grown for {own:.0f} MB of arrays = {grown / own:.3f} (target 1.10)")
    stats = timed([tool, "stats", root, "1", "--segments", "--json"])
    print(f"arx stats --segments: {stats:.3f} s = {stats / floor:.2f} x (target 2)")
    with tempfile.TemporaryDirectory() as folder:
        export = timed([tool, "export", root, "1", "--format", "hdf5", "-o", f"{folder}/bench.h5"])
    print(f"arx export --format hdf5: {export:.3f} s = {export / floor:.2f} x (target 3)")


if __name__ == "__main__":
    main(*sys.argv[1:])
