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

Dask is imported with this module only, so ``import regularity`` does not
need it.
"""

from functools import partial

import dask.array as da
import numpy as np
from dask.array.overlap import ensure_minimum_chunksize

from . import rugmap as _whole_map
from . import rugmap_halo

__all__ = ["rugmap"]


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


def _check_real(array, name):
    if array.dtype.kind not in "iuf":
        raise TypeError(f"rugmap: {name} must be a real numeric array, not of dtype {array.dtype}")


def rugmap(image, measure="sum", nres=1, ref=None, ref_measure="sum"):
    """The regularity map of a chunked image, lazily; see ``regularity.rugmap``.

    image        a 2-D ``dask.array`` of real numbers (any real dtype; each
                 block is cast to float64 as it is mapped).
    measure, nres, ref_measure
                 as for ``regularity.rugmap``.
    ref          the reference image (reference mode): of the image's shape;
                 a ``dask.array`` or anything ``dask.array.asarray`` takes. It
                 is rechunked to the image's chunks where they differ.

    Returns a lazy float64 ``dask.array`` of the image's shape and chunks,
    equal bit for bit to ``regularity.rugmap`` of the whole image. Each block
    is mapped on one thread; parallelism comes from Dask's workers.

    Chunks must be at least as large as the halo (``regularity.rugmap_halo``)
    for the tiling to work; smaller chunks are merged for the computation
    (and the result split back to the image's chunks), and an axis no longer
    than the halo is mapped whole. Chunks of 512 to 2048 pixels a side suit
    the engine.

    Example::

        import dask.array as da
        import regularity.tiled
        image = da.from_zarr("image.zarr")
        regularity.tiled.rugmap(image, "sum", 10).to_zarr("map.zarr")
    """
    if not isinstance(image, da.Array):
        raise TypeError(
            "rugmap: image must be a dask array (dask.array.from_zarr, from_array, ...), "
            f"not {type(image).__name__}; for a numpy array call regularity.rugmap"
        )
    if image.ndim != 2:
        raise ValueError(
            f"rugmap: image must be a 2-D array (one value per pixel), not of shape {image.shape}"
        )
    _check_real(image, "image")
    if ref is not None:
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
