function demo_levwalk (outdir = "output")
% DEMO_LEVWALK  Stable random walks, and levwalk increments against their exact density.
%
%   demo_levwalk ()
%   demo_levwalk (OUTDIR)
%
%   Draws walks for three stability indices with a seed, and a million
%   increments of alpha = 1.5 against their exact density.
%
%   The density of the symmetric stable law of index alpha and scale 1
%   is (1/pi) * integral from 0 to Inf of exp(-t^alpha) cos(t x) dt; it
%   is computed here by quadrature, independently of the plug-in.  The
%   demo checks that the histogram of a million increments follows it
%   (largest gap below 0.01) and that the share of increments beyond 5
%   in absolute value, about 3.6 % where a normal law has almost none,
%   is within 5 % of the exact share; it raises an error when either
%   check fails.  The picture is saved as levwalk_walks.png in OUTDIR
%   (default "output").

  if (! exist (outdir, "dir"))
    mkdir (outdir);
  endif
  alphas = [2 1.5 1];
  names = {"\\alpha = 2 (Brownian)", "\\alpha = 1.5", "\\alpha = 1 (Cauchy)"};
  n = 5000;
  f = figure ("visible", "off");
  set (f, "defaultaxesfontsize", 9, "defaulttextfontsize", 9);
  for k = 1:numel (alphas)
    subplot (2, 2, k);
    w = levwalk (alphas(k), 0, 0, 1, n, k);   % seeded: the same picture every run
    plot (0:n, w, "linewidth", 1);
    title (sprintf ("%s, \\beta = 0, \\sigma = 1", names{k}));
    if (k == 3)
      xlabel ("step");
    endif
    ylabel ("position");
    printf ("alpha = %.1f: walk ends at %10.2f, largest step %10.2f\n", ...
            alphas(k), w(end), max (abs (diff (w))));
  endfor

  % A million increments of alpha = 1.5 against the exact stable density.
  alpha = 1.5;
  [~, dx] = levwalk (alpha, 0, 0, 1, 1e6, 2026);
  density = @(x) quadgk (@(t) exp (-t.^alpha) .* cos (t * x), 0, Inf) / pi;
  width = 0.25;
  centres = -10:width:10;
  counts = histc (dx, centres - width / 2);
  empirical = counts(:)' / (numel (dx) * width);
  exact = arrayfun (density, centres);
  gap = max (abs (empirical - exact));
  beyond = mean (abs (dx) > 5);
  exact_beyond = 1 - 2 * quadgk (@(x) arrayfun (density, x), 0, 5);
  printf ("alpha = 1.5: largest gap between histogram and exact density %.4f (check: below 0.01)\n", gap);
  printf ("alpha = 1.5: share of |increment| > 5 is %.4f, exact %.4f (check: within 5 %%)\n", ...
          beyond, exact_beyond);

  subplot (2, 2, 4);
  keep = empirical > 0;
  semilogy (centres(keep), empirical(keep), "bo", "markersize", 3, ...
            centres, exact, "r-", "linewidth", 1.5, ...
            centres, exp (-centres.^2 / 4) / sqrt (4 * pi), "k--");
  axis ([-10 10 1e-5 1]);
  title ("10^6 increments of \\alpha = 1.5 (o)");
  xlabel ("increment (red: exact density, dashed: normal)");
  ylabel ("density");
  file = fullfile (outdir, "levwalk_walks.png");
  print (f, "-dpng", "-S1100,750", file);
  close (f);
  printf ("wrote %s\n", file);

  if (! (gap < 0.01))
    error ("demo_levwalk: the increments do not follow the stable density (largest gap %.4f)", gap);
  endif
  if (! (abs (beyond / exact_beyond - 1) < 0.05))
    error ("demo_levwalk: the share beyond 5 is %.4f, the exact share %.4f", beyond, exact_beyond);
  endif
endfunction
