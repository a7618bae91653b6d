## demo_levwalk (outdir)
## Simulates stable random walks for three stability indices and saves them,
## with the density of the increments against the normal law, in OUTDIR as
## levwalk_walks.png.
function demo_levwalk (outdir = "output")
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
    w = levwalk (alphas(k), 0, 0, 1, n);
    plot (0:n, w, "linewidth", 1);
    title (names{k});
    if (k == 3)
      xlabel (sprintf ("step (beta = 0, sigma = 1, %d steps)", n));
    endif
    ylabel ("position");
    printf ("alpha = %.1f: walk ends at %10.2f, largest step %10.2f\n", ...
            alphas(k), w(end), max (abs (diff (w))));
  endfor

  subplot (2, 2, 4);
  [~, dx] = levwalk (1.5, 0, 0, 1, 1e6);
  width = 0.25;
  centres = -10:width:10;
  counts = histc (dx, centres - width / 2);
  density = counts / (numel (dx) * width);
  keep = density > 0;
  semilogy (centres(keep), density(keep), "o", ...
            centres, exp (-centres.^2 / 4) / sqrt (4 * pi), "-");
  axis ([-10 10 1e-5 1]);
  title ("increments, \\alpha = 1.5 (o); normal law (-)");
  xlabel ("increment");
  file = fullfile (outdir, "levwalk_walks.png");
  print (f, "-dpng", "-S1100,750", file);
  close (f);
  printf ("wrote %s\n", file);
endfunction
