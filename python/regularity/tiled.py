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

import dask.array as da
import numpy as np
from dask.array.overlap import ensure_minimum_chunksize

from . import rugmap as _whole_map
from . import rugmap_halo

__all__ = ["rugmap"]


def _map_block(block, ref_block=None, *, measure, nres, ref_measure):
    # One block per task and as many tasks as workers' threads: the engine
    # takes one thread, not a core per block.
    block = np.asarray(block, dtype=np.float64)
    if ref_block is None:
        return _whole_map(block, measure, nres, threads=1)
    ref_block = np.asarray(ref_block, dtype=np.float64)
    return _whole_map(block, measure, nres, ref=ref_block, ref_measure=ref_measure, threads=1)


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
    halo = rugmap_halo(measure, nres, None if ref is None else ref_measure)

    plans = [_axis_plan(chunks, halo) for chunks in image.chunks]
    work_chunks = tuple(chunks for chunks, _ in plans)
    depth = {axis: d for axis, (_, d) in enumerate(plans)}
    work = image.rechunk(work_chunks)
    arrays = [work] if ref is None else [work, ref.rechunk(work_chunks)]

    exponents = da.map_overlap(
        _map_block,
        *arrays,
        depth=depth,
        boundary="none",
        trim=True,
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
