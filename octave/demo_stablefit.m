function demo_stablefit (outdir = "output")
% DEMO_STABLEFIT  Show stablefit reading back the law of samples whose law is known.
%
%   demo_stablefit ()
%   demo_stablefit (OUTDIR)
%
%   Twenty seeded samples of 10,000 levwalk increments are drawn for
%   each of alpha = 0.8, 1.2, 1.5 and 1.9 (levwalk's beta = 0.5, sigma
%   = 1, mu = 0), their S1 parameters are worked out from the mapping
%   given in 'help levwalk', and each sample is fitted with stablefit.
%   The picture shows the estimates of alpha, beta and sigma against
%   the truth, and one sample of alpha = 1.2 as a histogram against the
%   density of the fitted law (computed here by quadrature of its
%   characteristic function).  The demo checks that every alpha is read
%   within 0.1 and the median error of each law within 0.03, that beta
%   is read within 0.15 and sigma within 5 % in the median where alpha
%   >= 1.2, and raises an error when a check fails.  The picture is
%   saved as stablefit.png in OUTDIR (default "output").

  if (! exist (outdir, "dir"))
    mkdir (outdir);
  endif
  alphas = [0.8 1.2 1.5 1.9];
  samples = 20;
  n = 1e4;
  [beta1, sigma1] = s1_of_levwalk (alphas, 0.5, 1);
  fitted = zeros (samples, numel (alphas), 4);
  kept = [];
  tic;
  for a = 1:numel (alphas)
    for s = 1:samples
      [~, dx] = levwalk (alphas(a), 0.5, 0, 1, n, 1000 * a + s);
      [fitted(s,a,1), fitted(s,a,2), fitted(s,a,3), fitted(s,a,4)] = stablefit (dx);
      if (alphas(a) == 1.2 && s == 1)
        kept = dx;
      endif
    endfor
  endfor
  seconds = toc / (samples * numel (alphas));

  printf ("%d samples of %d values per law; %.1f ms per draw and fit\n", samples, n, 1e3 * seconds);
  printf ("  alpha   beta1   sigma1 | median alpha  worst |alpha err|  median beta1  median sigma1\n");
  failures = {};
  for a = 1:numel (alphas)
    ahat = fitted(:,a,1);
    bhat = fitted(:,a,2);
    shat = fitted(:,a,3);
    printf ("  %5.2f  %6.3f  %6.3f  |   %6.3f        %6.3f          %6.3f         %6.3f\n", ...
            alphas(a), beta1(a), sigma1(a), median (ahat), max (abs (ahat - alphas(a))), ...
            median (bhat), median (shat));
    if (! (max (abs (ahat - alphas(a))) <= 0.1 && abs (median (ahat) - alphas(a)) <= 0.03))
      failures{end+1} = sprintf ("alpha of the law with alpha = %.1f", alphas(a));
    endif
    if (alphas(a) >= 1.2 && ! (abs (median (bhat) - beta1(a)) <= 0.15
                               && abs (median (shat) / sigma1(a) - 1) <= 0.05))
      failures{end+1} = sprintf ("beta or sigma of the law with alpha = %.1f", alphas(a));
    endif
  endfor

  f = figure ("visible", "off");
  truth = {alphas, beta1, sigma1};
  names = {"alpha", "beta (S1)", "sigma (S1)"};
  limits = {[0.6 2], [-0.7 0.4], [0.6 1.1]};
  for p = 1:3
    subplot (2, 2, p);
    plot (repmat (truth{p}, samples, 1), fitted(:,:,p), "bo", "markersize", 3, ...
          limits{p}, limits{p}, "r-");
    axis ([limits{p} limits{p}]);
    ylabel ("read by stablefit");
    title (sprintf ("%s: true (x) and read (y)", names{p}));
  endfor
  subplot (2, 2, 4);
  [ahat, bhat, shat, mhat] = stablefit (kept);
  width = 0.25;
  centres = -8:width:8;
  counts = histc (kept, centres - width / 2);
  empirical = counts(:)' / (numel (kept) * width);
  density = arrayfun (@(x) s1_density (x, ahat, bhat, shat, mhat), centres);
  keep = empirical > 0;
  semilogy (centres(keep), empirical(keep), "bo", "markersize", 3, centres, density, "r-");
  axis ([-8 8 1e-4 1]);
  xlabel ("value (red: fitted density)");
  ylabel ("density");
  title ("a sample of alpha = 1.2, fitted law");
  file = fullfile (outdir, "stablefit.png");
  print (f, "-dpng", "-S1300,950", file);
  close (f);
  printf ("wrote %s\n", file);

  if (! isempty (failures))
    error ("demo_stablefit: read wrong: %s", strjoin (failures, "; "));
  endif
endfunction

% The S1 skewness and scale of levwalk's law with index alpha, skewness
% beta and scale sigma (alpha ~= 1), as help levwalk gives them.
function [beta1, sigma1] = s1_of_levwalk (alpha, beta, sigma)
  theta = beta * (pi / 2) * (1 - abs (1 - alpha));
  beta1 = tan (theta) ./ tan (pi * alpha / 2);
  sigma1 = sigma * cos (theta) .^ (1 ./ alpha);
endfunction

% The density at x of S1(alpha, beta, sigma, mu), alpha ~= 1, from its
% characteristic function exp(-(sigma t)^alpha (1 - i beta tan(pi alpha/2)) + i mu t).
function p = s1_density (x, alpha, beta, sigma, mu)
  phase = @(t) -(sigma * t) .^ alpha * (-beta * tan (pi * alpha / 2)) + mu * t - t * x;
  p = quadgk (@(t) exp (-(sigma * t) .^ alpha) .* cos (phase (t)), 0, Inf) / pi;
endfunction
