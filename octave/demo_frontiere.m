## -*- texinfo -*-
## @deftypefn  {} {} demo_frontiere ()
## @deftypefnx {} {} demo_frontiere (@var{outdir})
## Show Frontiere on a signal with a cusp of known exponent.
##
## The signal is |t - 0.5|^0.4 plus a slow sine, sampled at 1024 points. Its
## continuous wavelet transform is computed here with a Mexican-hat wavelet
## over 20 frequencies, one row per frequency. Frontiere is then called at
## the cusp and at a smooth position, and the two frontiers are plotted
## against the exponent grid: the fall-off is much gentler at the cusp. The picture is saved as frontiere.png in
## @var{outdir} (default "output").
## @end deftypefn

function demo_frontiere (outdir = "output")
  if (! exist (outdir, "dir"))
    mkdir (outdir);
  endif

  ## The signal: a cusp of exponent alpha at t0 on a smooth background.
  N = 1024;
  t = (0:N-1) / N;
  t0 = 0.5;
  alpha = 0.4;
  signal = abs (t - t0) .^ alpha + 0.3 * sin (2*pi*t);

  ## Its transform: rows are frequencies (cycles per sample), the Mexican
  ## hat of width sigma = sqrt(2)/(2*pi*f) samples, normalised in energy.
  freq = 0.1 * 2 .^ (-(0:19) / 4);
  cwt = zeros (numel (freq), N);
  for l = 1:numel (freq)
    sigma = sqrt (2) / (2*pi*freq(l));
    k = -ceil (5*sigma):ceil (5*sigma);
    u = k / sigma;
    psi = (1 - u.^2) .* exp (-u.^2 / 2) / sqrt (sigma);
    ## Mirror the signal at both ends so that the edges make no singularity.
    pad = numel (k);
    padded = [fliplr(signal(2:pad+1)), signal, fliplr(signal(end-pad:end-1))];
    full = conv (padded, psi, "same");
    cwt(l,:) = full(pad+1:pad+N);
  endfor

  ## The frontiers at the cusp and at a smooth position.
  epsilon = 0.02;
  [at_cusp, grid] = Frontiere (cwt, freq, t0, epsilon);
  smooth = Frontiere (cwt, freq, 0.2, epsilon);

  ## Without a display, gnuplot is the toolkit that can print.
  warning ("off", "Octave:gnuplot-graphics");
  fig = figure ("visible", "off");
  plot (grid, at_cusp, "b-", "linewidth", 2, grid, smooth, "r--", "linewidth", 2);
  hold on;
  plot ([0 2], [0 0], "k:");
  hold off;
  xlabel ("exponent h");
  ylabel ("steepest fall-off");
  legend (sprintf ("at the cusp (t = %g, exponent %g)", t0, alpha),
          "at a smooth point (t = 0.2)", "location", "northeast");
  title (sprintf ("Frontiere: %d frequencies, N = %d, epsilon = %g",
                  numel (freq), N, epsilon));
  file = fullfile (outdir, "frontiere.png");
  print (fig, "-dpng", file);
  close (fig);
  printf ("at the cusp the frontier stays below %.3g over the grid, at the smooth point below %.3g\n",
          max (at_cusp), max (smooth));
  printf ("plot saved in %s\n", file);
endfunction
