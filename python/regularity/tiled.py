"""Regularity maps of images larger than memory, chunk by chunk with Dask.

``rugmap`` here takes a two-dimensional ``dask.array`` and gives back the
lazy map of the same shape and chunks. Each chunk is mapped on its own, with
as many pixels of its neighbours around it as the grains of the measure
reach (``regularity.rugmap_halo``), and the borrowed rows and columns are
cut off again. Every pixel thus sees exactly the neighbourhood it has in the
whole image, and the engine computes a pixel's exponent from its
neighbourhood alone, so the map equals ``regularity.rugmap`` of the whole
image bit for bit, edges included. Nothing is computed until the result is:
an image read with ``dask.array.from_zarr`` and a map written with
``to_zarr`` never stand whole in memory.

An image that is not a dask array but is read by slicing (a ``zarr.Array``,
an h5py dataset, a numpy array or memmap) is tiled more frugally: each block
of the result is one task that reads its own window (the block and its halo,
clipped at the image's edges) from the source, maps it and keeps the block.
No block waits in memory for its neighbours, so a task holds one window and
its map whatever the image's size; pixels at the borders of chunks are read
more than once. To map a zarr store larger than memory, give the
``zarr.Array`` itself rather than ``dask.array.from_zarr`` of it.

Dask is imported with this module only, so ``import regularity`` does not
need it.
"""

from functools import partial
from itertools import product

import dask.array as da
import numpy as np
from dask.array.core import normalize_chunks
from dask.array.overlap import ensure_minimum_chunksize
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph

from . import rugmap as _whole_map
from . import rugmap_halo

__all__ = ["rugmap"]

# Blocks of an image read by slicing that has no chunks of its own.
DEFAULT_CHUNK = 1024


def _map_block(block, ref_block=None, *, measure, nres, ref_measure, depth, numblocks,
               block_id=None):
    """The map of one block with its borrowed margins, the margins cut off.

    Cut here rather than by map_overlap's trim, which is a further task per
    block (and a stored untrimmed map between the two). A block at the
    image's edge has no margin on that side (boundary "none").
    """
    # One thread per block: Dask runs as many blocks as workers have threads.
    block = np.asarray(block, dtype=np.float64)
    if ref_block is None:
        exponents = _whole_map(block, measure, nres, threads=1)
    else:
        ref_block = np.asarray(ref_block, dtype=np.float64)
        exponents = _whole_map(block, measure, nres, ref=ref_block, ref_measure=ref_measure,
                               threads=1)
    keep = tuple(
        slice(d if i > 0 else 0, size - d if i < n - 1 else size)
        for d, i, n, size in zip(depth, block_id, numblocks, exponents.shape)
    )
    return exponents[keep]


def _axis_plan(chunks, halo):
    """Chunks and depth for one axis so that every block can borrow `halo`.

    Dask only borrows from the adjacent chunk, so each chunk must hold at
    least `halo` pixels. When the halo reaches across the whole axis every
    pixel needs all of it, and the axis becomes one chunk.
    """
    length = sum(chunks)
    if halo == 0 or len(chunks) <= 1:
        return chunks, 0
    if halo >= length:
        return (length,), 0
    return ensure_minimum_chunksize(halo, chunks), halo


def _map_window(source, ref_source=None, *, window, keep, measure, nres, ref_measure):
    """The map of one block, from its window read straight from the source.

    window: the block with its halo, clipped at the image's edges; keep: the
    block within the window.
    """
    block = np.asarray(source[window], dtype=np.float64)
    if ref_source is None:
        exponents = _whole_map(block, measure, nres, threads=1)
    else:
        ref_block = np.asarray(ref_source[window], dtype=np.float64)
        exponents = _whole_map(block, measure, nres, ref=ref_block, ref_measure=ref_measure,
                               threads=1)
        del ref_block
    del block
    kept = exponents[keep]
    if kept.shape == exponents.shape:
        return exponents
    # A copy, so that the result held for writing is the block, not the window.
    return np.array(kept, copy=True, order="C")


def _is_sliceable(value):
    return all(hasattr(value, attr) for attr in ("shape", "dtype", "__getitem__"))


def _source_chunks(image, chunks):
    """The block grid of a direct map: `chunks` as dask takes them, else the
    source's own chunks (zarr, h5py), else 1024 pixels a side."""
    if chunks is None:
        own = getattr(image, "chunks", None)
        if (isinstance(own, tuple) and len(own) == 2
                and all(isinstance(c, (int, np.integer)) and c > 0 for c in own)):
            chunks = tuple(int(c) for c in own)
        else:
            chunks = DEFAULT_CHUNK
    try:
        return normalize_chunks(chunks, tuple(image.shape), dtype=np.float64)
    except (TypeError, ValueError) as error:
        raise ValueError(f"rugmap: chunks {chunks!r} do not tile an image of shape "
                         f"{tuple(image.shape)} ({error})") from None


def _direct_map(image, ref, chunks, halo, measure, nres, ref_measure):
    """A lazy map of a sliceable image, one task per block reading its window.

    The source (and the reference) is one key of the graph that every task
    names: the threaded scheduler passes the same object to all of them, and
    distributed ships it to each worker once (a zarr array as a reference to
    its store).
    """
    token = tokenize(image, ref, chunks, measure, nres, ref_measure)
    name = "rugmap-direct-" + token
    source_key = "rugmap-source-" + token
    graph = {source_key: image}
    sources = (source_key,)
    if ref is not None:
        ref_key = "rugmap-ref-" + token
        graph[ref_key] = ref
        sources += (ref_key,)
    starts = [np.cumsum((0,) + c) for c in chunks]
    lengths = [int(s[-1]) for s in starts]
    for index in product(*(range(len(c)) for c in chunks)):
        window, keep = [], []
        for axis, i in enumerate(index):
            begin, end = int(starts[axis][i]), int(starts[axis][i + 1])
            low, high = max(begin - halo, 0), min(end + halo, lengths[axis])
            window.append(slice(low, high))
            keep.append(slice(begin - low, end - low))
        task = partial(_map_window, window=tuple(window), keep=tuple(keep), measure=measure,
                       nres=nres, ref_measure=ref_measure)
        graph[(name,) + index] = (task,) + sources
    layers = HighLevelGraph.from_collections(name, graph, dependencies=())
    return da.Array(layers, name, chunks, dtype=np.float64,
                    meta=np.empty((0, 0), dtype=np.float64))


def _check_real(array, name):
    if array.dtype.kind not in "iuf":
        raise TypeError(f"rugmap: {name} must be a real numeric array, not of dtype {array.dtype}")


def rugmap(image, measure="sum", nres=1, ref=None, ref_measure="sum", chunks=None):
    """The regularity map of a chunked image, lazily; see ``regularity.rugmap``.

    image        a 2-D array of real numbers (any real dtype; each block is
                 cast to float64 as it is mapped): a ``dask.array``, or an
                 array read by slicing (``zarr.Array``, h5py dataset, numpy
                 array or memmap), which each block reads its window from.
    measure, nres, ref_measure
                 as for ``regularity.rugmap``.
    ref          the reference image (reference mode): of the image's shape.
                 With a dask image, a ``dask.array`` or anything
                 ``dask.array.asarray`` takes, rechunked to the image's
                 chunks where they differ; with an image read by slicing,
                 likewise an array read by slicing (not a dask array).
    chunks       the blocks of the map of an image read by slicing, as
                 ``dask.array`` takes them (a side, a block shape, ...);
                 default the image's own chunks where it has them (zarr),
                 else 1024 x 1024. A dask image keeps its chunks.

    Returns a lazy float64 ``dask.array`` of the image's shape (and chunks),
    equal bit for bit to ``regularity.rugmap`` of the whole image. Each block
    is mapped on one thread; parallelism comes from Dask's workers.

    A dask image is tiled with ``map_overlap``: its chunks must be at least
    as large as the halo (``regularity.rugmap_halo``), so smaller chunks are
    merged for the computation (and the result split back to the image's
    chunks), and an axis no longer than the halo is mapped whole. Each chunk
    is kept until the blocks around it have borrowed their margins, so the
    memory this takes grows with the image's width. An image read by
    slicing has no such limits: each block reads the window it needs, so a
    task holds one window and its map, however large the image (give a zarr
    array, not ``da.from_zarr`` of it, to map a store larger than memory).
    With ``dask.distributed``, give a store rather than an in-memory array,
    which would be shipped to every worker. Blocks of 512 to 2048 pixels a
    side suit the engine.

    Example::

        import zarr
        import regularity.tiled
        image = zarr.open_array("image.zarr", mode="r")
        regularity.tiled.rugmap(image, "sum", 10).to_zarr("map.zarr")
    """
    if isinstance(image, da.Array):
        if chunks is not None:
            raise TypeError("rugmap: chunks are for an image read by slicing; a dask array "
                            "keeps its own (rechunk it first)")
    elif not _is_sliceable(image):
        raise TypeError(
            "rugmap: image must be a dask array or an array read by slicing (zarr.Array, "
            f"numpy array, h5py dataset), not {type(image).__name__}"
        )
    if len(image.shape) != 2:
        raise ValueError(
            f"rugmap: image must be a 2-D array (one value per pixel), not of shape {image.shape}"
        )
    _check_real(image, "image")
    if ref is not None and not isinstance(image, da.Array):
        if isinstance(ref, da.Array):
            raise TypeError("rugmap: ref is a dask array and image is not: give both as dask "
                            "arrays, or both as arrays read by slicing (zarr, numpy, ...)")
        if not _is_sliceable(ref):
            ref = np.asarray(ref)
        if tuple(ref.shape) != tuple(image.shape):
            raise ValueError(f"rugmap: ref must have the shape of image, {tuple(image.shape)}, "
                             f"not {tuple(ref.shape)}")
        _check_real(ref, "ref")
    elif ref is not None:
        ref = da.asarray(ref)
        if ref.shape != image.shape:
            raise ValueError(f"rugmap: ref must have the shape of image, {image.shape}, not {ref.shape}")
        _check_real(ref, "ref")
        if ref.chunks != image.chunks:
            ref = ref.rechunk(image.chunks)

    # Also checks the names and nres before anything is scheduled.
    try:
        halo = rugmap_halo(measure, nres, None if ref is None else ref_measure)
    except (TypeError, ValueError) as error:
        raise type(error)(str(error).replace("rugmap_halo:", "rugmap:", 1)) from None

    if not isinstance(image, da.Array):
        return _direct_map(image, ref, _source_chunks(image, chunks), halo, measure, nres,
                           ref_measure)

    plans = [_axis_plan(chunks, halo) for chunks in image.chunks]
    work_chunks = tuple(chunks for chunks, _ in plans)
    depth = tuple(d for _, d in plans)
    work = image.rechunk(work_chunks)
    arrays = [work] if ref is None else [work, ref.rechunk(work_chunks)]

    exponents = da.map_overlap(
        partial(_map_block, depth=depth, numblocks=work.numblocks),
        *arrays,
        depth=dict(enumerate(depth)),
        boundary="none",
        trim=False,  # _map_block trims
        chunks=work_chunks,
        align_arrays=False,
        allow_rechunk=False,
        dtype=np.float64,
        meta=np.empty((0, 0), dtype=np.float64),
        measure=measure,
        nres=nres,
        ref_measure=ref_measure,
    )
    if exponents.chunks != image.chunks:
        exponents = exponents.rechunk(image.chunks)
    return exponents
