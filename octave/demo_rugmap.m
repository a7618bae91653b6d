function demo_rugmap (outdir = "output")
% DEMO_RUGMAP  Read a known, varying Hoelder exponent back with rugmap.
%
%   demo_rugmap (OUTDIR)
%
%   Also shows how far the map of a random field scatters around its
%   exponent. Saves one picture, OUTDIR/rugmap_cusps.png (OUTDIR defaults
%   to "output"), prints what it measured, and raises an error if the exponent
%   read on the cusp lines is more than 0.05 away from the true one at any
%   pixel.
%
%   Cusp lines (256 x 256). Every 64 columns the field has a vertical line of
%   odd cusps, about 10 + sign(u) |u|^h with u the distance across the line,
%   whose exponent h grows from 0.1 at the top row to 0.9 at the bottom row;
%   between the lines the field is smooth. Each pixel holds the field's mean
%   over its own width, as a sensor integrates light: for a pure power the
%   left and right half means of the split grain centred on the cusp (the
%   grain of the pixel right of the line) then differ by a constant times
%   (k+1)^h at radius k, from k = 0 on. The field is mapped with "diffmax"
%   (which is "diffh" on these lines, and takes either direction in the
%   random field) in reference mode against the ramp 1 + x + y under the same
%   measure, whose value grows exactly as k+1, over radii 0 to 5; so the map
%   reads h itself on the lines, up to the slight bend of the profile away
%   from the cusp. Plain mode fits against the grain side 2k+1 instead and
%   reads about a(5) h, a(5) = 0.75 being the slope of ln(k+1) on ln(2k+1)
%   for k = 0..5 (printed and drawn for comparison). The smooth parts of the
%   field read about 1.
%
%   Random field. Three horizontal bands of a fractional Brownian surface
%   (Fourier synthesis, one white noise for the three) with H = 0.2, 0.5 and
%   0.8, mapped the same way. Single pixels scatter widely (quartile ranges
%   of 0.4 to 0.65) and the band medians fall a little short of H, most at
%   H = 0.2 (by about 0.06); the demo prints and plots each band's median
%   and quartiles against H, and checks nothing on them.

  if (! exist (outdir, "dir"))
    mkdir (outdir);
  endif
  n = 256;
  period = 64;
  nres = 5;
  measure = "diffmax";
  [x, y] = meshgrid (0:n-1, 0:n-1);
  ramp = 1 + x + y;

  % Pixel x covers [x, x+1]. The profile cos(pi u/P) sign(s) |s|^h with
  % s = sin(pi u/P) has odd cusps of exponent h where s = 0 and is smooth
  % elsewhere; its antiderivative |s|^(h+1) P / (pi (h+1)) gives the
  % pixel means exactly.
  h = 0.1 + 0.8 * y / (n - 1);
  antiderivative = @(u) abs (sin (pi * u / period)) .^ (h + 1) ...
                        * period ./ (pi * (h + 1));
  field = 10 + antiderivative (x + 1) - antiderivative (x);

  tic;
  map = rugmap (field, measure, nres, ramp, measure);
  printf ("rugmap on %dx%d, '%s', nres = %d, against the ramp 1+x+y: %.3f s\n",
          n, n, measure, nres, toc);
  plain = rugmap (field, measure, nres);

  % The cusp between columns mP-1 and mP is read at column mP (index mP+1);
  % split grains of radius nres are complete on rows nres+1 to n-nres-2.
  lines = period:period:n-nres-2;
  rows = nres + 2:n - nres - 1;
  truth = h(rows, lines + 1);
  read = map(rows, lines + 1);
  read_plain = plain(rows, lines + 1);
  err = read - truth;
  [largest, where] = max (abs (err(:)));
  if (any (isnan (err(:))))
    largest = NaN;
  endif
  side_fit = polyfit (log (2 * (0:nres) + 1), log ((0:nres) + 1), 1);
  a = side_fit(1);
  printf ("on the %d cusp lines (%d pixels):\n", numel (lines), numel (read));
  printf ("     h    read   plain mode   a(%d) h\n", nres);
  for k = round (linspace (1, numel (rows), 6))
    printf ("  %5.2f  %6.3f  %8.3f  %9.3f\n", truth(k, 1), median (read(k, :)),
            median (read_plain(k, :)), a * truth(k, 1));
  endfor
  printf ("largest error %.3f (read %.3f where h = %.3f), median error %+.3f\n",
          largest, read(where), truth(where), median (err(:)));
  smooth = map(rows, lines + period / 2 + 1);
  printf ("smooth field half-way between the lines: median %.2f\n",
          median (smooth(:)));

  % Fractional Brownian bands: amplitude |f|^-(H+1) on one white noise.
  H = [0.2 0.5 0.8];
  saved_state = randn ("state");
  randn ("state", 20);
  noise = fft2 (randn (n));
  randn ("state", saved_state);
  [fx, fy] = meshgrid ([0:n/2, -n/2+1:-1]);
  radius = hypot (fx, fy);
  radius(1) = Inf;
  rough = zeros (n);
  edges = round (linspace (0, n, numel (H) + 1));
  for b = 1:numel (H)
    z = real (ifft2 (noise .* radius .^ -(H(b) + 1)));
    band = edges(b) + 1:edges(b + 1);
    rough(band, :) = z(band, :) / std (z(:));
  endfor
  rough += 100;
  rough_map = rugmap (rough, measure, nres, ramp, measure);
  inner = nres + 2:n - nres - 1;
  quartiles = zeros (numel (H), 3);
  printf ("fractional Brownian bands (per pixel):\n");
  printf ("     H   median   quartiles       median - H\n");
  for b = 1:numel (H)
    band = edges(b) + nres + 2:edges(b + 1) - nres - 1;
    v = rough_map(band, inner)(:);
    quartiles(b, :) = quantile (v, [0.25 0.5 0.75]);
    printf ("  %4.1f   %6.2f   %5.2f - %5.2f   %+6.2f\n", H(b), quartiles(b, 2),
            quartiles(b, 1), quartiles(b, 3), quartiles(b, 2) - H(b));
  endfor
  spread = quartiles(:, 3) - quartiles(:, 1);
  printf ("single pixels of a random field scatter over quartile ranges of %.2f to %.2f\n",
          min (spread), max (spread));

  f = figure ("visible", "off");
  set (f, "defaultaxesfontsize", 7, "defaulttextfontsize", 7);
  subplot (2, 3, 1);
  image_panel (field, [], "field: cusps, h 0.1 (top) to 0.9");
  subplot (2, 3, 2);
  image_panel (map, [0 2], sprintf ("map: '%s', %d, ref. 1+x+y", measure, nres));
  subplot (2, 3, 3);
  plot (truth(:), read(:), ".", truth(:, 1), a * truth(:, 1), "--", [0 1], [0 1], "-");
  axis ([0 1 0 1]);
  text (0.04, 0.93, "dots: read on the lines; solid: h");
  text (0.04, 0.85, sprintf ("dashed: plain mode, %.2f h", a));
  xlabel ("true exponent h");
  ylabel ("exponent read");
  title (sprintf ("on the cusp lines: largest error %.3f", largest));
  subplot (2, 3, 4);
  image_panel (rough, [], "fBm bands, H 0.2, 0.5, 0.8");
  subplot (2, 3, 5);
  image_panel (rough_map, [0 2], "its map, same setting");
  subplot (2, 3, 6);
  errorbar (H, quartiles(:, 2), quartiles(:, 2) - quartiles(:, 1),
            quartiles(:, 3) - quartiles(:, 2), "o");
  hold on;
  plot ([0 1], [0 1], "-");
  hold off;
  axis ([0 1 0 1.4]);
  xlabel ("true exponent H");
  ylabel ("exponent read per pixel");
  text (0.05, 1.3, sprintf ("median - H: %s", sprintf ("%+.2f ", quartiles(:, 2) - H(:))));
  text (0.05, 1.2, sprintf ("quartile ranges %.2f to %.2f", min (spread), max (spread)));
  title ("bands: median (o) and quartiles per pixel");
  file = fullfile (outdir, "rugmap_cusps.png");
  print (f, "-dpng", "-S1500,1000", file);
  close (f);
  printf ("wrote %s\n", file);

  if (! (largest <= 0.05))
    error ("demo_rugmap: exponent read on the cusp lines is %.3f away from h (allowed 0.05)",
           largest);
  endif
endfunction

% An image in the current panel, pixel (y, x) at row y and column x from 0,
% with a colour bar; limits [] scale the colours to the data.
function image_panel (values, limits, caption)
  [rows, cols] = size (values);
  if (isempty (limits))
    imagesc ([0 cols-1], [0 rows-1], values);
  else
    imagesc ([0 cols-1], [0 rows-1], values, limits);
  endif
  axis image;
  colorbar ();
  xlabel ("column x");
  ylabel ("row y");
  title (caption);
endfunction
