## demo_rugmap (outdir)
## Builds a smooth field crossed by vertical lines of cusps whose Hoelder
## exponent h is known at every point, maps its regularity with rugmap, and
## saves the field, the map (with a colour scale) and the exponents read on
## the cusp lines against h, in OUTDIR as rugmap_cusps.png.
##
## The field is 10 + sign(s) |s|^h(y) with s = sin(pi (x + 1/2) / P): every
## P pixels a vertical line of odd cusps |t|^h, whose h grows from 0.1 at the
## top to 0.9 at the bottom. Each cusp lies between two pixel columns, at the
## centre of the split grain of the pixel to its right, so there "diffh" (the
## normalised difference of the left and right half means) grows like a
## power of the grain size that follows h; the smooth field in between reads
## about 1. The fit is against the log of the side 2k+1 while the halves
## grow as k+1, so the lines read somewhat below h itself.
function demo_rugmap (outdir = "output")
  if (! exist (outdir, "dir"))
    mkdir (outdir);
  endif
  n = 128;
  period = 15;   # odd: the smooth extrema fall on pixels, not between them
  nres = 5;
  [x, y] = meshgrid (0:n-1, 0:n-1);
  h = 0.1 + 0.8 * y / (n - 1);
  s = sin (pi * (x + 0.5) / period);
  field = 10 + sign (s) .* abs (s) .^ h;

  tic;
  map = rugmap (field, "diffh", nres);
  printf ("rugmap on %dx%d, 'diffh', nres = %d: %.3f s\n", n, n, nres, toc);

  # Column x is right of a cusp when x (from 0) is a multiple of the period;
  # rows and columns near the border have no complete grain.
  lines = period:period:n-period;
  rows = nres + 2:n - nres - 2;
  read = median (map(rows, lines + 1), 2);
  prescribed = h(rows, 1);
  between = map(rows, lines + round (period / 4) + 1);
  printf ("   h    read on the lines\n");
  for k = 1:40:numel (rows)
    printf ("%5.2f  %8.2f\n", prescribed(k), read(k));
  endfor
  printf ("smooth field a quarter period from the lines: median %.2f\n", median (between(:)));

  f = figure ("visible", "off");
  set (f, "defaultaxesfontsize", 9, "defaulttextfontsize", 9);
  subplot (2, 2, 1);
  imagesc (field);
  axis image;
  colorbar ();
  title ("field; cusp h: 0.1 top, 0.9 bottom");
  subplot (2, 2, 2);
  imagesc (map, [0 1.2]);
  axis image;
  colorbar ();
  title (sprintf ("rugmap (field, 'diffh', %d)", nres));
  subplot (2, 2, 3);
  cuts = round ([0.1 0.5 0.9] * n);
  plot (1:n, map(cuts, :), "-");
  axis ([1 n 0 1.5]);
  xlabel ("column");
  ylabel ("exponent");
  title (sprintf ("rows %d (blue), %d, %d: dips at the cusps", cuts));
  subplot (2, 2, 4);
  plot (prescribed, read, "o", [0 1], [0 1], "-");
  axis ([0 1 0 1]);
  xlabel ("cusp exponent h");
  ylabel ("median exponent on the cusp lines");
  title ("on the cusp lines (o) and h (line)");
  file = fullfile (outdir, "rugmap_cusps.png");
  print (f, "-dpng", "-S1200,1000", file);
  close (f);
  printf ("wrote %s\n", file);
endfunction
