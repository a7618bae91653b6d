"""regularity.tiled on a Dask cluster of two one-thread worker processes.

speed   a SIDE x SIDE image in CHUNK x CHUNK chunks, held by the workers,
        mapped there (the map stays on the workers), against one in-memory
        regularity.rugmap call on all cores, side by side in rounds; medians
        and the ratio, and whether the two maps have the same bytes. With
        --way direct (or all) also the image in a zarr store on local disk
        mapped by blocks that read their windows from it.
memory  a zarr store larger than the workers' memory limits, written chunk
        by chunk, mapped into another zarr store; every worker's peak
        resident memory against its resident memory before the map, windows
        of the stored map checked against in-memory maps of those windows.
        --way says how the store is read:
          overlap  da.from_zarr and map_overlap (the default): each chunk is
                   read once and kept until the blocks around it have taken
                   their margins;
          reread   map_overlap on a dask array whose pieces (a chunk, its
                   neighbours' strips) each read the store themselves (up to
                   nine reads a chunk, none kept waiting); --reread for short;
          direct   the zarr array itself: one task a block reads its window
                   (block and halo) from the store, maps it and keeps the block;
          all      the three, one after the other, on the same store.

Run with the build tree's module on PYTHONPATH (bench/python_tiled_bench.sh
does). Scratch data goes to a folder under /tmp that is deleted afterwards.
"""

import argparse
import logging
import os
import resource
import shutil
import statistics
import tempfile
import threading
import time

import dask
import dask.array as da
import numpy as np
import psutil
import zarr
from dask.array.core import getter_inline
from distributed import Client, LocalCluster, WorkerPlugin, wait

import regularity
import regularity.tiled as tiled

MIB = 2**20


def start_cluster(memory_limit):
    return LocalCluster(
        n_workers=2,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
        memory_limit=memory_limit,
        silence_logs=logging.ERROR,
    )


def forget(client, name):
    """Waits until the scheduler has dropped every key of a released result."""
    def held(dask_scheduler, name=name):
        return sum(name in str(key) for key in dask_scheduler.tasks)
    while client.run_on_scheduler(held):
        time.sleep(0.05)


def speed(args):
    rng = np.random.default_rng(7)
    image = 1.0 + rng.random((args.side, args.side))
    direct = args.way in ("direct", "all")
    print(f"speed: {args.side}x{args.side} float64 image ({image.nbytes / MIB:.0f} MiB) in "
          f"{args.chunk}x{args.chunk} chunks, \"{args.measure}\" at nres {args.nres}, "
          f"halo {regularity.rugmap_halo(args.measure, args.nres)}; {args.rounds} rounds",
          flush=True)
    whole = None
    times = {"memory": [], "tiled": [], "direct": []}
    folder = tempfile.mkdtemp(prefix="tiled-bench-", dir=args.dir) if direct else None
    try:
        if direct:
            stored = zarr.open_array(os.path.join(folder, "image.zarr"), mode="w",
                                     shape=image.shape, chunks=(args.chunk, args.chunk),
                                     dtype=image.dtype)
            stored[...] = image
            stored = zarr.open_array(os.path.join(folder, "image.zarr"), mode="r")
        same = speed_rounds(args, image, times, stored if direct else None)
    finally:
        if folder:
            shutil.rmtree(folder, ignore_errors=True)
    memory = statistics.median(times["memory"])
    chunked = statistics.median(times["tiled"])
    print()
    print("| run | median time (s) |")
    print("|---|---|")
    print(f"| regularity.rugmap, in memory, all cores ({os.cpu_count()}) | {memory:.2f} |")
    print(f"| regularity.tiled.rugmap, map_overlap on the held image, 2 workers x 1 thread "
          f"| {chunked:.2f} |")
    if direct:
        print(f"| regularity.tiled.rugmap, windows read from the zarr store, 2 workers x 1 "
              f"thread | {statistics.median(times['direct']):.2f} |")
    print(f"\nratio tiled / in memory: {chunked / memory:.2f} (goal: at most 1.3)")
    if direct:
        print(f"ratio direct from zarr / in memory: "
              f"{statistics.median(times['direct']) / memory:.2f}")
    print(f"same bytes: {'yes' if same else 'NO'}")


def speed_rounds(args, image, times, stored):
    with start_cluster("auto") as cluster, Client(cluster) as client:
        held = client.persist(da.from_array(image, chunks=args.chunk, name="bench-image"))
        wait(held)
        for round_ in range(args.rounds):
            whole = None
            start = time.perf_counter()
            whole = regularity.rugmap(image, args.measure, args.nres)
            times["memory"].append(time.perf_counter() - start)

            lazy = tiled.rugmap(held, args.measure, args.nres)
            start = time.perf_counter()
            mapped = client.persist(lazy)
            wait(mapped)
            times["tiled"].append(time.perf_counter() - start)
            if round_ < args.rounds - 1:
                del mapped
                forget(client, lazy.name)
            if stored is not None:
                lazy_direct = tiled.rugmap(stored, args.measure, args.nres)
                start = time.perf_counter()
                mapped_direct = client.persist(lazy_direct)
                wait(mapped_direct)
                times["direct"].append(time.perf_counter() - start)
                if round_ < args.rounds - 1:
                    del mapped_direct
                    forget(client, lazy_direct.name)
            print(f"  round {round_ + 1}: in memory {times['memory'][-1]:.2f} s, "
                  f"tiled {times['tiled'][-1]:.2f} s"
                  + (f", direct from zarr {times['direct'][-1]:.2f} s" if stored is not None
                     else ""), flush=True)
        same = mapped.compute().tobytes() == whole.tobytes()
        if stored is not None:
            same &= mapped_direct.compute().tobytes() == whole.tobytes()
    return same


class PeakMemory(WorkerPlugin):
    """Samples the worker process's resident memory; the kernel's high-water
    mark (VmHWM, reset through /proc/self/clear_refs) is read beside it."""

    name = "peak-memory"

    def setup(self, worker):
        self.worker = worker
        self.process = psutil.Process()
        self.peak = 0
        self.held = 0  # results the worker keeps for later tasks
        self.running = True
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        while self.running:
            self.peak = max(self.peak, self.process.memory_info().rss)
            self.held = max(self.held, self.worker.state.nbytes)
            time.sleep(0.005)

    def teardown(self, worker):
        self.running = False


def reset_peak(dask_worker):
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    plugin = dask_worker.plugins["peak-memory"]
    rss = psutil.Process().memory_info().rss
    plugin.peak = rss
    plugin.held = 0
    return rss


def read_peak(dask_worker):
    with open("/proc/self/status") as f:
        status = dict(line.split(":", 1) for line in f)
    high_water = int(status["VmHWM"].split()[0]) * 1024
    plugin = dask_worker.plugins["peak-memory"]
    return high_water, plugin.peak, plugin.held


WAYS = ("overlap", "reread", "direct")


def open_image(way, source):
    """The image as each way reads it (see the module's text)."""
    if way == "overlap":
        return da.from_zarr(source)
    store = zarr.open_array(source, mode="r")
    if way == "reread":
        return da.from_array(store, chunks=store.chunks, inline_array=True,
                              getitem=getter_inline)
    return store


def memory(args):
    side, chunk, nres, measure = args.side, args.chunk, args.nres, args.measure
    halo = regularity.rugmap_halo(measure, nres)
    chunk_bytes = chunk * chunk * 8
    block_bytes = (chunk + 2 * halo) ** 2 * 8
    ways = WAYS if args.way == "all" else (args.way,)
    folder = tempfile.mkdtemp(prefix="tiled-bench-", dir=args.dir)
    source = os.path.join(folder, "image.zarr")
    try:
        print(f"memory: {side}x{side} float64 image ({side * side * 8 / 2**30:.2f} GiB) in "
              f"{chunk}x{chunk} chunks ({chunk_bytes / MIB:.1f} MiB; with the halo of "
              f"{halo}: {block_bytes / MIB:.2f} MiB), \"{measure}\" at nres {nres}; two workers "
              f"with memory_limit={args.memory_limit}; read: {', '.join(ways)}", flush=True)
        start = time.perf_counter()
        image = da.random.RandomState(11).uniform(1.0, 2.0, size=(side, side),
                                                  chunks=chunk)
        with dask.config.set(scheduler="threads", num_workers=2):
            image.to_zarr(source)
        print(f"  image written chunk by chunk in {time.perf_counter() - start:.1f} s", flush=True)
        rows = []
        for way in ways:
            target = os.path.join(folder, f"map-{way}.zarr")
            rows.append((way,) + map_to_store(args, way, source, target, folder))
            check_windows(source, target, measure, nres, halo, chunk)
            shutil.rmtree(target, ignore_errors=True)

        print()
        print("| read | time (s) | worker | RSS before (MiB) | peak RSS (MiB) "
              "| peak above before (MiB) | sampled peak above before (MiB) "
              "| x block with halo | peak of results held (MiB) |")
        print("|---|---|---|---|---|---|---|---|---|")
        for way, elapsed, before, peaks in rows:
            for i, address in enumerate(sorted(peaks)):
                high_water, sampled, held = peaks[address]
                rss = before.get(address, 0)
                print(f"| {way} | {elapsed:.1f} | {i} | {rss / MIB:.0f} | {high_water / MIB:.0f} | "
                      f"{(high_water - rss) / MIB:.1f} | {(sampled - rss) / MIB:.1f} | "
                      f"{(high_water - rss) / block_bytes:.1f} | {held / MIB:.1f} |")
        print(f"\ngoal: peak above before within 3 x {block_bytes / MIB:.2f} MiB = "
              f"{3 * block_bytes / MIB:.1f} MiB")
        print(f"bench process peak RSS: "
              f"{resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MiB")
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


def map_to_store(args, way, source, target, folder):
    """Maps the store into target on a fresh cluster: time, RSS before, peaks."""
    measure, nres = args.measure, args.nres
    with start_cluster(args.memory_limit) as cluster, Client(cluster) as client:
        client.register_worker_plugin(PeakMemory())
        # Before the baseline: the modules the job loads into the workers
        # (numpy, dask.array, zarr with its codecs, regularity), through a
        # small map of the same kind.
        small = os.path.join(folder, "small.zarr")
        da.ones((256, 256), chunks=64).to_zarr(small, overwrite=True)
        tiled.rugmap(open_image(way, small), measure, nres).to_zarr(
            os.path.join(folder, "small-map.zarr"), overwrite=True)
        pids = client.run(os.getpid)
        before = client.run(reset_peak)
        start = time.perf_counter()
        tiled.rugmap(open_image(way, source), measure, nres).to_zarr(target)
        elapsed = time.perf_counter() - start
        peaks = client.run(read_peak)
        restarted = client.run(os.getpid) != pids
    print(f"  {way}: map written to zarr in {elapsed:.1f} s"
          + ("; a worker was restarted" if restarted else ""), flush=True)
    return elapsed, before, peaks


def check_windows(source, target, measure, nres, halo, chunk):
    """Stored map against in-memory maps of windows (with their halo)."""
    image, stored = zarr.open_array(source, mode="r"), zarr.open_array(target, mode="r")
    side = image.shape[0]
    corners = [(0, 0), (chunk - 37, 3 * chunk - 5), (side // 2 - 100, side // 2 - 100),
               (side - 300, side - 300)]
    same = True
    for y, x in corners:
        y0, x0 = max(y - halo, 0), max(x - halo, 0)
        y1, x1 = min(y + 300 + halo, side), min(x + 300 + halo, side)
        window = regularity.rugmap(image[y0:y1, x0:x1], measure, nres)
        same &= (window[y - y0:y - y0 + 300, x - x0:x - x0 + 300].tobytes()
                 == stored[y:y + 300, x:x + 300].tobytes())
    print(f"four 300x300 windows of the stored map equal in-memory maps: "
          f"{'yes' if same else 'NO'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["speed", "memory", "both"])
    parser.add_argument("--measure", default="sum")
    parser.add_argument("--nres", type=int, default=10)
    parser.add_argument("--chunk", type=int, default=1024)
    parser.add_argument("--side", type=int, help="default 16384 (speed), 28672 (memory)")
    parser.add_argument("--rounds", type=int, default=3, help="speed rounds (default 3)")
    parser.add_argument("--memory-limit", default="1GiB", help="per worker (memory)")
    parser.add_argument("--dir", default="/tmp", help="scratch folder (memory)")
    parser.add_argument("--keep", action="store_true", help="keep the zarr stores")
    parser.add_argument("--way", choices=WAYS + ("all",), default="overlap",
                        help="how the zarr image is read (see above); speed: direct or all "
                             "adds the direct row")
    parser.add_argument("--reread", action="store_const", dest="way", const="reread",
                        help="the same as --way reread")
    args = parser.parse_args()
    side = args.side
    if args.what in ("speed", "both"):
        args.side = side or 16384
        speed(args)
    if args.what in ("memory", "both"):
        args.side = side or 28672
        memory(args)


if __name__ == "__main__":
    main()
