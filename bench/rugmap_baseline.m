## rugmap_baseline (runs)
## Times rugmap from Octave on a 512x512 image with 10 resolutions for four
## measures, RUNS times each (default 3), and prints the median time of each.
## The baseline for any faster way of computing the same map.
function rugmap_baseline (runs = 3)
  rand ("seed", 42);
  image = rand (512) + 0.5;
  nres = 10;
  rugmap (image(1:16, 1:16), "sum", 2);   # load the plug-in before timing
  printf ("rugmap, %dx%d image, nres = %d, median of %d runs\n", ...
          rows (image), columns (image), nres, runs);
  for name = {"sum", "ecart", "max", "frontmax"}
    times = zeros (1, runs);
    for r = 1:runs
      t0 = tic ();
      rugmap (image, name{1}, nres);
      times(r) = toc (t0);
    endfor
    printf ("  %-9s %8.3f s   (runs:%s)\n", name{1}, median (times), ...
            sprintf (" %.3f", times));
  endfor
endfunction
