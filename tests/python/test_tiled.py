"""The chunked map (regularity.tiled) against the one-call map of the whole image.

Every comparison is of bytes: a tiling that gave a pixel a different
neighbourhood, or an engine whose arithmetic depended on where a pixel sits
in its block, would differ in the last bits at least.
"""

import logging
import os
import signal
import time

import dask
import dask.array as da
import numpy as np
import pytest
import zarr
from dask.callbacks import Callback
from distributed import Client, LocalCluster

import regularity
import regularity.tiled as tiled

HEIGHT, WIDTH = 97, 131


def textured(shape, seed):
    """A rough positive surface with some flat, zero, negative and NaN pixels."""
    rng = np.random.default_rng(seed)
    walk = np.cumsum(np.cumsum(rng.standard_normal(shape), axis=0), axis=1)
    image = 2.0 + np.abs(walk) / np.abs(walk).max() + 0.3 * rng.random(shape)
    image[5:9, 60:66] = 1.5  # flat: zero spread, fallbacks of the measures
    image[40, 3] = 0.0
    image[70, 100] = -1.0
    image[20, 120] = np.nan
    return image


IMAGE = textured((HEIGHT, WIDTH), 1)
REF = textured((HEIGHT, WIDTH), 2)

# (rows, columns) per chunk: grains cut by every chunk border, last chunks
# uneven, a one-row chunking, and chunks narrower than the halo.
CHUNKINGS = [(23, 37), (97, 20), (1, 131), (10, 9)]


def same_bits(a, b):
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


def tiled_map(chunks, measure, nres, ref=None, ref_measure="sum", image=IMAGE):
    dimage = da.from_array(image, chunks=chunks)
    dref = None if ref is None else da.from_array(ref, chunks=chunks)
    result = tiled.rugmap(dimage, measure, nres, ref=dref, ref_measure=ref_measure)
    assert isinstance(result, da.Array)
    assert result.dtype == np.float64 and result.chunks == dimage.chunks
    return result.compute()


@pytest.mark.parametrize("measure", regularity.MEASURES)
def test_every_measure_plain_and_reference(measure):
    for chunks in CHUNKINGS:
        whole = regularity.rugmap(IMAGE, measure, 4)
        assert same_bits(tiled_map(chunks, measure, 4), whole), chunks
        whole = regularity.rugmap(IMAGE, measure, 3, ref=REF, ref_measure=measure)
        assert same_bits(tiled_map(chunks, measure, 3, REF, measure), whole), chunks


@pytest.mark.parametrize(
    "chunks, measure, nres, ref_measure",
    [
        ((10, 12), "sum", 15, None),  # halo wider than every chunk
        ((23, 37), "frontmax", 30, None),  # merged chunks on both axes
        ((40, 50), "var", 60, None),  # halo beyond the rows: rows mapped whole
        ((16, 16), "diffmax", 200, None),  # no grain fits but radius 0 ... none
        ((11, 13), "diffh", 12, "max"),  # reference with a wider halo than the measure
        ((11, 13), "min", 12, "frontmin"),
        ((23, 37), "sum", 0, None),  # no halo at all
    ],
)
def test_halos_wider_than_chunks(chunks, measure, nres, ref_measure):
    ref = None if ref_measure is None else REF
    whole = regularity.rugmap(IMAGE, measure, nres, ref=ref, ref_measure=ref_measure or "sum")
    assert same_bits(tiled_map(chunks, measure, nres, ref, ref_measure or "sum"), whole)


@pytest.mark.parametrize("dtype", [np.uint8, np.int16, np.float32, np.int64])
def test_other_dtypes_are_cast_per_block(dtype):
    image = (np.nan_to_num(IMAGE) * 50).astype(dtype)
    whole = regularity.rugmap(image.astype(np.float64), "var", 3)
    assert same_bits(tiled_map((23, 37), "var", 3, image=image), whole)


def test_reference_rechunked_to_the_image():
    image = da.from_array(IMAGE, chunks=(23, 37))
    ref = da.from_array(REF, chunks=(50, 17))
    result = tiled.rugmap(image, "diffmax", 5, ref=ref, ref_measure="diffmax")
    assert result.chunks == image.chunks
    whole = regularity.rugmap(IMAGE, "diffmax", 5, ref=REF, ref_measure="diffmax")
    assert same_bits(result.compute(), whole)
    # a numpy reference is taken too
    assert same_bits(tiled.rugmap(image, "diffmax", 5, REF, "diffmax").compute(), whole)


def test_empty_image():
    for shape in [(0, 5), (7, 0)]:
        result = tiled.rugmap(da.zeros(shape, chunks=3), "sum", 2)
        assert result.shape == shape and result.compute().shape == shape


@pytest.mark.parametrize(
    "call, error, words",
    [
        (lambda: tiled.rugmap(IMAGE.tolist()), TypeError, "read by slicing"),
        (lambda: tiled.rugmap(np.zeros(4)), ValueError, "2-D"),
        (lambda: tiled.rugmap(np.zeros((4, 4), complex)), TypeError, "image must be a real"),
        (lambda: tiled.rugmap(IMAGE, ref=da.from_array(REF)), TypeError, "both as dask"),
        (lambda: tiled.rugmap(IMAGE, ref=REF[1:]), ValueError, "shape"),
        (lambda: tiled.rugmap(IMAGE, ref=REF.astype(complex)), TypeError, "ref must be a real"),
        (lambda: tiled.rugmap(IMAGE, chunks=(10, 10, 10)), ValueError, "chunks"),
        (lambda: tiled.rugmap(IMAGE, "summ"), ValueError, "^rugmap: measure"),
        (lambda: tiled.rugmap(da.zeros((4, 4)), chunks=2), TypeError, "keeps its own"),
        (lambda: tiled.rugmap(da.zeros((4, 4, 4))), ValueError, "2-D"),
        (lambda: tiled.rugmap(da.zeros((4, 4), dtype=complex)), TypeError, "image must be a real"),
        (lambda: tiled.rugmap(da.zeros((4, 4), dtype=bool)), TypeError, "image must be a real"),
        (lambda: tiled.rugmap(da.zeros((4, 4)), ref=da.zeros((4, 5))), ValueError, "shape"),
        (lambda: tiled.rugmap(da.zeros((4, 4)), ref=np.zeros((4, 4), complex)), TypeError, "ref must be a real"),
        (lambda: tiled.rugmap(da.zeros((4, 4)), "summ"), ValueError, "^rugmap: measure"),
        (lambda: tiled.rugmap(da.zeros((4, 4)), ref=da.zeros((4, 4)), ref_measure="x"),
         ValueError, "^rugmap: ref_measure"),
        (lambda: tiled.rugmap(da.zeros((4, 4)), nres=-1), ValueError, "^rugmap: nres"),
        (lambda: tiled.rugmap(da.zeros((4, 4)), nres=2.5), TypeError, "^rugmap: nres"),
    ],
)
def test_refusals_before_anything_runs(call, error, words):
    with pytest.raises(error, match=words):
        call()


class LargestResult(Callback):
    """Records the largest array any task of a local computation returned,
    counting the whole array that a returned view keeps alive."""

    def __init__(self):
        super().__init__()
        self.largest = 0

    def _posttask(self, key, result, dsk, state, worker_id):
        if isinstance(result, np.ndarray):
            while isinstance(result.base, np.ndarray):
                result = result.base
            self.largest = max(self.largest, result.nbytes)


def test_zarr_in_zarr_out_chunk_by_chunk(tmp_path):
    image = textured((300, 260), 3)
    zarr.save_array(str(tmp_path / "in.zarr"), image, chunks=(64, 64))
    nres = 6
    lazy = tiled.rugmap(da.from_zarr(str(tmp_path / "in.zarr")), "sum", nres)
    with LargestResult() as largest, dask.config.set(scheduler="threads"):
        lazy.to_zarr(str(tmp_path / "out.zarr"))
    stored = zarr.open_array(str(tmp_path / "out.zarr"), mode="r")
    assert stored.chunks == (64, 64)
    assert same_bits(stored[...], regularity.rugmap(image, "sum", nres))
    # no task ever held more than a chunk with its halo
    halo = regularity.rugmap_halo("sum", nres)
    assert 0 < largest.largest <= (64 + 2 * halo) ** 2 * 8


# --- an image read by slicing: each block reads its own window ---------------


class RecordedReads:
    """An array read by slicing that records the size of every read."""

    def __init__(self, array):
        self.array, self.shape, self.dtype = array, array.shape, array.dtype
        self.chunks = getattr(array, "chunks", None)
        self.reads = []

    def __getitem__(self, index):
        part = self.array[index]
        self.reads.append(part.size)
        return part


def zarr_source(image, chunks, tmp_path):
    path = str(tmp_path / f"source-{len(list(tmp_path.iterdir()))}.zarr")
    zarr.save_array(path, image, chunks=chunks)
    return zarr.open_array(path, mode="r")


# source: "numpy" or ("zarr", its chunks); chunks: the map's blocks (None:
# the source's own, else 1024).
DIRECT_CASES = [
    ("numpy", (23, 37), "frontmax", 8, None),  # a split grain, blocks cutting grains
    ("numpy", None, "sum", 4, None),  # one block of 1024 x 1024 covers all
    ("numpy", (1, 131), "max", 3, None),
    (("zarr", (23, 37)), None, "frontmax", 6, "frontmin"),
    (("zarr", (10, 9)), None, "var", 20, None),  # halo wider than every block
    (("zarr", (32, 32)), (40, 50), "var", 60, None),  # halo beyond the image's rows
    (("zarr", (64, 64)), (16, 16), "diffmax", 5, "diffmax"),
    ("numpy", (11, 13), "diffh", 12, "max"),  # reference with a wider halo
    ("numpy", (23, 37), "sum", 0, None),
]


@pytest.mark.parametrize("source, chunks, measure, nres, ref_measure", DIRECT_CASES)
def test_direct_map_of_an_array_read_by_slicing(source, chunks, measure, nres, ref_measure,
                                                tmp_path):
    ref = None if ref_measure is None else REF
    if source == "numpy":
        image, expected_chunks = IMAGE, chunks or (1024, 1024)
    else:
        image = zarr_source(IMAGE, source[1], tmp_path)
        ref = None if ref is None else zarr_source(ref, (50, 50), tmp_path)
        expected_chunks = chunks or source[1]
    result = tiled.rugmap(image, measure, nres, ref=ref, ref_measure=ref_measure or "sum",
                          chunks=chunks)
    assert isinstance(result, da.Array) and result.dtype == np.float64
    assert result.chunks == da.core.normalize_chunks(expected_chunks, IMAGE.shape)
    whole = regularity.rugmap(IMAGE, measure, nres, ref=None if ref is None else REF,
                              ref_measure=ref_measure or "sum")
    assert same_bits(result.compute(), whole)


def test_direct_map_reads_each_window_once_and_keeps_only_the_block():
    image = (np.nan_to_num(IMAGE) * 50).astype(np.uint16)  # cast per window
    ref = np.asfortranarray(REF)
    chunks, measure, nres = (16, 20), "var", 5
    halo = regularity.rugmap_halo(measure, nres, "diffv")
    source, ref_source = RecordedReads(image), RecordedReads(ref)
    lazy = tiled.rugmap(source, measure, nres, ref=ref_source, ref_measure="diffv",
                        chunks=chunks)
    with LargestResult() as largest, dask.config.set(scheduler="threads"):
        result = lazy.compute()
    whole = regularity.rugmap(image.astype(np.float64), measure, nres, ref=ref,
                              ref_measure="diffv")
    assert same_bits(result, whole)
    blocks = lazy.npartitions
    for reads in (source.reads, ref_source.reads):
        assert len(reads) == blocks
        assert max(reads) <= (chunks[0] + 2 * halo) * (chunks[1] + 2 * halo)
    # what a task hands on is its block, not the window's map
    assert largest.largest == chunks[0] * chunks[1] * 8


def test_direct_map_zarr_in_zarr_out(tmp_path):
    image = textured((300, 260), 3)
    source = RecordedReads(zarr_source(image, (64, 64), tmp_path))
    nres = 6
    with dask.config.set(scheduler="threads"):
        tiled.rugmap(source, "frontmax", nres).to_zarr(str(tmp_path / "out.zarr"))
    stored = zarr.open_array(str(tmp_path / "out.zarr"), mode="r")
    assert stored.chunks == (64, 64)
    assert same_bits(stored[...], regularity.rugmap(image, "frontmax", nres))
    halo = regularity.rugmap_halo("frontmax", nres)
    assert len(source.reads) == 5 * 5 and max(source.reads) <= (64 + 2 * halo) ** 2


# --- a real cluster: two worker processes, one thread each ------------------


@pytest.fixture(scope="module")
def client():
    # Worker processes import regularity as this process did, through
    # PYTHONPATH (a build tree's module is not installed).
    paths = [os.path.dirname(p) for p in regularity.__path__]
    old = os.environ.get("PYTHONPATH")
    os.environ["PYTHONPATH"] = os.pathsep.join(paths + ([old] if old else []))
    try:
        with LocalCluster(
            n_workers=2,
            threads_per_worker=1,
            processes=True,
            host="127.0.0.1",
            dashboard_address=None,
            silence_logs=logging.ERROR,
        ) as cluster, Client(cluster) as client:
            yield client
    finally:
        if old is None:
            del os.environ["PYTHONPATH"]
        else:
            os.environ["PYTHONPATH"] = old


def test_on_a_cluster(client, tmp_path):
    image = da.from_array(IMAGE, chunks=(23, 37))
    ref = da.from_array(REF, chunks=(23, 37))
    stored = zarr_source(IMAGE, (23, 37), tmp_path)
    stored_ref = zarr_source(REF, (30, 30), tmp_path)
    lazy = [tiled.rugmap(image, "frontmax", 8), tiled.rugmap(image, "var", 5, ref, "diffv"),
            tiled.rugmap(stored, "frontmax", 8),
            tiled.rugmap(stored, "var", 5, stored_ref, "diffv")]
    plain, referenced, direct, direct_referenced = client.compute(lazy, sync=True)
    assert same_bits(plain, regularity.rugmap(IMAGE, "frontmax", 8))
    assert same_bits(direct, plain)
    assert same_bits(referenced, regularity.rugmap(IMAGE, "var", 5, ref=REF, ref_measure="diffv"))
    assert same_bits(direct_referenced, referenced)
    workers = client.run(lambda: regularity.__file__)
    assert len(workers) == 2


def test_a_worker_killed_mid_map(client):
    # Many blocks, each slow enough that the map runs for seconds.
    image = textured((1536, 1536), 4)
    measure, nres = "var", 24
    whole = regularity.rugmap(image, measure, nres)
    lazy = tiled.rugmap(da.from_array(image, chunks=(96, 96)), measure, nres)

    def blocks_done(dask_scheduler, name=lazy.name):
        # keys of output blocks: ('<name>', i, j), as text on the scheduler
        return sum(ts.state == "memory" and name in str(ts.key)
                   for ts in dask_scheduler.tasks.values())

    pids = client.run(os.getpid)  # worker address -> process id
    future = client.compute(lazy)
    victim = None
    deadline = time.monotonic() + 60
    while victim is None and time.monotonic() < deadline:
        # once workers are warmed up, kill one that has blocks to compute
        if client.run_on_scheduler(blocks_done):
            busy = client.processing()
            victim = next((w for w in pids if busy.get(w)), None)
        if victim is None:
            time.sleep(0.05)
    assert victim is not None, "no worker was ever seen computing"
    os.kill(pids[victim], signal.SIGKILL)
    assert not future.done(), "the map finished before the kill; make it larger"

    result = future.result(timeout=240)
    assert same_bits(result, whole)

    # The kill landed: the scheduler removed the victim while tasks were
    # assigned to it, and a new process took its place.
    removed = [e for _, e in client.get_events(victim) if e.get("action") == "remove-worker"]
    assert removed and removed[0]["processing-tasks"]
    client.wait_for_workers(2, timeout=60)
    after = client.run(os.getpid)
    assert victim not in after and pids[victim] not in after.values()
    assert len(after) == 2
