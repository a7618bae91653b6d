function demo_frontiere (outdir = "output")
% DEMO_FRONTIERE  Show Frontiere on signals with a cusp of known exponent.
%
%   demo_frontiere (OUTDIR)
%
%   Each signal is |t - 0.5|^h plus a slow sine, sampled at 1024 points, for
%   the cusp exponents h = 0.2, 0.4, 0.6 and 0.8. Its continuous wavelet
%   transform is computed here with a Mexican-hat wavelet over 20
%   frequencies, one row per frequency. Frontiere is called at each cusp and,
%   for h = 0.4, at a smooth position, and the frontiers are plotted against
%   the exponent grid. The rougher the cusp, the gentler the fall-off: the demo
%   checks that the frontier grows with h at every grid exponent and that the
%   smooth position falls off faster than the cusp of h = 0.4, and raises an
%   error when either fails. A real wavelet such as this one does not read
%   the exponents themselves (the frontier of the cusp of 0.4 crosses zero
%   near h = 1.5): demo_profile reads them from the modulus of morletcwt.
%   The picture is saved as frontiere.png in OUTDIR (default "output").

  if (! exist (outdir, "dir"))
    mkdir (outdir);
  endif

  N = 1024;
  t = (0:N-1) / N;
  t0 = 0.5;
  cusps = [0.2 0.4 0.6 0.8];
  freq = 0.1 * 2 .^ (-(0:19) / 4);
  epsilon = 0.02;
  at_cusp = zeros (100, numel (cusps));
  for c = 1:numel (cusps)
    signal = abs (t - t0) .^ cusps(c) + 0.3 * sin (2*pi*t);
    cwt = mexican_hat_cwt (signal, freq);
    [at_cusp(:,c), grid] = Frontiere (cwt, freq, t0, epsilon);
    if (cusps(c) == 0.4)
      smooth = Frontiere (cwt, freq, 0.2, epsilon);
    endif
  endfor

  fig = figure ("visible", "off");
  colours = [0 0 0.8; 0 0.5 0.9; 0.2 0.7 0.3; 0.9 0.6 0];
  hold on;
  for c = 1:numel (cusps)
    plot (grid, at_cusp(:,c), "-", "color", colours(c,:), "linewidth", 2);
  endfor
  plot (grid, smooth, "r--", "linewidth", 2);
  plot ([0 2], [0 0], "k:");
  hold off;
  xlabel ("exponent h of the grid");
  ylabel ("steepest fall-off");
  for c = 1:numel (cusps)
    text (0.03, at_cusp(1,c) + 2.5, sprintf ("cusp of exponent %.1f", cusps(c)),
          "color", colours(c,:));
  endfor
  text (0.6, smooth(31) + 4, "smooth point (t = 0.2)", "color", "r");
  axis ([0 2 -5 75]);
  title (sprintf ("Frontiere: %d frequencies, N = %d, epsilon = %g", numel (freq), N, epsilon));
  file = fullfile (outdir, "frontiere.png");
  print (fig, "-dpng", "-S900,650", file);
  close (fig);
  printf ("wrote %s\n", file);

  ## What the picture shows, checked.
  growth = min (min (diff (at_cusp, 1, 2)));
  printf ("frontier at h = 0 for cusps of exponent %s: %s\n", ...
          mat2str (cusps), mat2str (at_cusp(1,:), 3));
  printf ("smallest step between the frontiers of successive cusps: %.3f (check: above 0)\n", growth);
  printf ("smallest lead of the smooth point over the cusp of 0.4: %.3f (check: above 0)\n", ...
          min (smooth - at_cusp(:,2)));
  if (! isequal (grid, (0:99)' * 2 / 100))
    error ("demo_frontiere: the grid is not 0, 0.02, ..., 1.98");
  endif
  if (! (growth > 0))
    error ("demo_frontiere: the frontier does not grow with the cusp exponent");
  endif
  if (! all (smooth > at_cusp(:,2)))
    error ("demo_frontiere: the smooth point does not fall off faster than the cusp");
  endif
endfunction

## Rows are frequencies (cycles per sample): the Mexican hat of width
## sigma = sqrt(2)/(2*pi*f) samples, normalised in energy, over the signal
## mirrored at both ends so that the edges make no singularity.
function cwt = mexican_hat_cwt (signal, freq)
  N = numel (signal);
  cwt = zeros (numel (freq), N);
  for l = 1:numel (freq)
    sigma = sqrt (2) / (2*pi*freq(l));
    k = -ceil (5*sigma):ceil (5*sigma);
    u = k / sigma;
    psi = (1 - u.^2) .* exp (-u.^2 / 2) / sqrt (sigma);
    pad = numel (k);
    padded = [fliplr(signal(2:pad+1)), signal, fliplr(signal(end-pad:end-1))];
    full = conv (padded, psi, "same");
    cwt(l,:) = full(pad+1:pad+N);
  endfor
endfunction
