## rugmap_compare_conv2 (file, width, height, measure, nres)
## The regularity map as an Octave user would write it with conv2: one
## separable box filter per radius (or shifted maxima, or shifted
## deviations), then the plain-mode log-log fit accumulated radius by radius.
## Prints the seconds of one map and a checksum; "n/a" for a measure it has
## no pipeline for.
function rugmap_compare_conv2 (file, width, height, measure, nres)
  fid = fopen (file, "r");
  img = fread (fid, [width, height], "double")';
  fclose (fid);
  if (! any (strcmp (measure, {"sum", "var", "max", "ecart", "frontmax"})))
    printf ("n/a\n");
    return;
  endif
  t0 = tic ();
  out = conv2_map (img, measure, nres);
  t = toc (t0);
  printf ("%.6f %.10g\n", t, sum (out(isfinite (out))));
endfunction

function out = conv2_map (img, measure, nres)
  [h, w] = size (img);
  m = nres + strcmp (measure, "frontmax");
  rows = m+1:h-m;
  cols = m+1:w-m;
  x = log (2 * (0:nres) + 1);
  a = x - mean (x);
  vx = mean (a .^ 2);
  grown = img;
  for k = 0:nres
    s = 2 * k + 1;
    switch (measure)
      case "sum"
        p = conv2 (ones (s, 1) / s, ones (1, s) / s, img, "same");
      case "var"
        p = conv2 (ones (s, 1) / s, ones (1, s) / s, img .^ 2, "same");
      case "max"
        if (k > 0)    # the maximum of radius k is that of radius k-1 over 3 x 3
          grown(2:end-1, :) = max (max (grown(1:end-2, :), grown(2:end-1, :)), grown(3:end, :));
          grown(:, 2:end-1) = max (max (grown(:, 1:end-2), grown(:, 2:end-1)), grown(:, 3:end));
        endif
        p = grown;
      case "ecart"
        mu = conv2 (ones (s, 1) / s, ones (1, s) / s, img, "same");
        acc = zeros (h, w);
        for dy = -k:k
          for dx = -k:k
            acc += abs (circshift (img, [-dy, -dx]) - mu);
          endfor
        endfor
        p = acc / (s * s);
      case "frontmax"
        r = k + 1;
        block = conv2 (ones (r, 1), ones (1, r), img, "valid");  # top-left (s, x)
        p = zeros (h, w);
        yy = r+1:h-r;  xx = r+1:w-r;   # pixels whose split grain fits
        tl = block(yy - r, xx - r);  tr = block(yy - r, xx);
        bl = block(yy, xx - r);      br = block(yy, xx);
        n = 2 * r * r;
        up = (tl + tr) / n;  down = (bl + br) / n;
        left = (tl + bl) / n;  right = (tr + br) / n;
        p(yy, xx) = max (max (up ./ down, down ./ up), max (left ./ right, right ./ left));
    endswitch
    p = p(rows, cols);
    if (k == 0)
      first = p;
      sw = a(1) * log (p);
    else
      sw += a(k + 1) * log (p);
    endif
  endfor
  out = zeros (h, w);
  e = sw / (nres + 1) / vx;
  e(! (first > 1e-10 & p > 1e-10)) = 0;
  out(rows, cols) = e;
endfunction
