function demo_profile (outdir = "output")
% DEMO_PROFILE  Read exponents of signals with morletcwt and exponentprofile.
%
%   demo_profile (OUTDIR)
%
%   The signal is a generalised Weierstrass function
%   x(t) = sum_k 2^(-k H(t)) cos(2 pi 2^k t + phi_k), k = 0 .. 12, with the
%   exponent H(t) = 0.2 + 0.6 t rising along it, N = 8192 samples and fixed
%   phases. Its transform is the modulus of morletcwt with the defaults
%   (periods 16 to N/8, four voices per octave, mirrored ends), and
%   exponentprofile reads one exponent per position with its defaults (one
%   neighbour on each side, [0 2], 16 steps, search 1 without flag). Single
%   positions scatter; the moving median over N/64 + 1 positions follows
%   H(t). The demo prints the median error of the moving median and the share
%   of positions within +-0.05 of H(t), and raises an error unless the median
%   error is 0.05 or less and the share is 0.85 or more (it reads about 0.01
%   and 0.95).
%
%   Second, a cusp |t - 1/2|^0.4 on a slow sine, with the same transform:
%   Frontiere at the cusp with one neighbour on each side falls off more
%   slowly as the exponent h of its grid grows and crosses zero at the
%   cusp's exponent. The demo checks that the crossing lies within 0.05 of
%   0.4. The picture is saved as profile.png in OUTDIR (default
%   "output").

  if (! exist (outdir, "dir"))
    mkdir (outdir);
  endif

  N = 8192;
  t = (0:N-1) / N;
  H = 0.2 + 0.6 * t;
  K = 12;                                   # 2^K cycles: the Nyquist frequency
  phases = 2*pi * mod ((1:K+1) * 0.6180339887, 1);   # fixed, spread phases
  x = zeros (1, N);
  for k = 0:K
    x += 2 .^ (-k * H) .* cos (2*pi * 2^k * t + phases(k+1));
  endfor

  [cwt, freq] = morletcwt (x);
  h = exponentprofile (cwt, freq);
  window = N/64 + 1;
  smooth = movmedian (h, window);
  err = smooth - H;
  median_error = median (abs (err));
  share = mean (abs (err) <= 0.05);
  slope = polyfit (H, smooth, 1)(1);

  ## A cusp of exponent 0.4 on a slow sine; Frontiere at the cusp.
  cusp = 0.4;
  y = abs (t - 0.5) .^ cusp + 0.3 * sin (2*pi*t);
  [ycwt, yfreq] = morletcwt (y);
  [frontier, grid] = Frontiere (ycwt, yfreq, 0.5, 1.5 / N);
  k = find (frontier < 0, 1);
  if (isempty (k) || k == 1)
    crossing = NaN;
  else
    crossing = grid(k-1) + frontier(k-1) / (frontier(k-1) - frontier(k)) * (grid(k) - grid(k-1));
  endif
  yh = exponentprofile (ycwt, yfreq);

  fig = figure ("visible", "off");
  subplot (2, 2, [1 2]);
  plot (t, h, ".", "color", [0.7 0.7 0.7], "markersize", 2);
  hold on;
  plot (t, smooth, "b-", "linewidth", 2);
  plot (t, H, "r--", "linewidth", 2);
  hold off;
  axis ([0 1 0 1.2]);
  xlabel ("t");
  ylabel ("exponent");
  title ("Weierstrass function, H(t) = 0.2 + 0.6 t, N = 8192");
  text (0.02, 1.1, "grey: exponentprofile at each position", "color", [0.4 0.4 0.4]);
  text (0.02, 1.0, sprintf ("blue: moving median over %d positions", window), "color", "b");
  text (0.02, 0.9, "red: true H(t)", "color", "r");
  text (0.55, 0.12, sprintf ("median error %.3f, %.0f%% within 0.05", median_error, 100 * share));

  subplot (2, 2, 3);
  plot (grid, frontier, "b-", "linewidth", 2);
  hold on;
  plot ([0 2], [0 0], "k:");
  plot ([cusp cusp], [min(frontier) max(frontier)], "r--");
  hold off;
  xlabel ("exponent h of the grid");
  ylabel ("steepest fall-off");
  title ("Frontiere at a cusp of exponent 0.4");
  text (0.5, 0.7 * max (frontier), sprintf ("crosses 0 at %.3f", crossing));

  subplot (2, 2, 4);
  plot (t, yh, "b-");
  axis ([0 1 0 2.1]);
  xlabel ("t");
  ylabel ("exponent");
  title ("exponentprofile of the cusp signal");
  text (0.53, yh(N/2 + 1), sprintf ("%.3f at the cusp", yh(N/2 + 1)));

  file = fullfile (outdir, "profile.png");
  print (fig, "-dpng", "-S1000,750", file);
  close (fig);
  printf ("wrote %s\n", file);

  printf ("Weierstrass, H(t) = 0.2 + 0.6 t: median error of the moving median %.4f (check: at most 0.05)\n",
          median_error);
  printf ("share of positions within 0.05 of H(t): %.3f (check: at least 0.85); single positions %.3f\n",
          share, mean (abs (h - H) <= 0.05));
  printf ("bias %.4f, slope of the moving median against H %.3f\n", median (err), slope);
  printf ("cusp of exponent %.1f: Frontiere crosses 0 at %.3f (check: within 0.05), profile reads %.3f\n",
          cusp, crossing, yh(N/2 + 1));
  if (! (median_error <= 0.05))
    error ("demo_profile: the median error %.3f of the profile is above 0.05", median_error);
  endif
  if (! (share >= 0.85))
    error ("demo_profile: only %.3f of the positions are within 0.05 of H(t)", share);
  endif
  if (! (abs (crossing - cusp) <= 0.05))
    error ("demo_profile: Frontiere crosses 0 at %.3f, not near the cusp's exponent %.1f",
           crossing, cusp);
  endif
endfunction
