% STABLEFIT  Fit a stable law to a sample.
%
%   [ALPHA, BETA, SIGMA, MU] = stablefit (X)
%   [ALPHA, BETA, SIGMA, MU] = stablefit (X, "quantile")
%   [ALPHA, BETA, MU, SIGMA] = stablefit (..., "levwalk")
%
%   X is a real vector of at least 20 finite values.  The result is the
%   stable law S1(alpha, beta, sigma, mu) in the common S1
%   parameterisation, whose characteristic function is
%        alpha ~= 1: exp (-sigma^alpha |t|^alpha (1 - i beta sign(t) tan(pi alpha/2)) + i mu t)
%        alpha == 1: exp (-sigma |t| (1 + i beta (2/pi) sign(t) log|t|) + i mu t)
%   with 0 < alpha <= 2, -1 <= beta <= 1 and sigma > 0; alpha = 2 is
%   the normal law of mean mu and variance 2*sigma^2, and beta is then
%   given as 0.
%
%   Method: McCulloch's quantile method gives a start.  The 5, 25, 50,
%   75 and 95 % sample quantiles are read through tables, computed for
%   this function from the law's distribution function, of alpha and
%   beta against the quantile spreads, then of the scale and the
%   location against alpha and beta.  From the start, Koutrouvelis's
%   regression on the empirical characteristic function phi of the
%   standardised sample: the line of log(-log|phi(t)|^2) against log t
%   gives alpha and the scale, a least-squares fit of the phase of phi
%   gives beta and the location, each fitted again with weights from
%   the covariance of its points (they share one sample); the sample is
%   standardised again with the new scale and location and the
%   regressions are repeated until they change nothing that matters.
%   The numbers of points grow as alpha falls and as the sample grows.
%   At 10,000 values one fit takes a few milliseconds; its error in
%   alpha is about 0.01 to 0.02 in RMS, below or level with that of the
%   quantile method (a third of it near alpha = 2), and its errors in
%   beta and in the location are smaller than the quantile method's.
%
%   With the option "quantile" the quantile method alone is used (alpha
%   within [0.5, 2]).
%
%   With the option "levwalk" the results are the arguments of
%   'levwalk' that simulate the fitted law, in levwalk's order:
%   '[alpha, beta, mu, sigma]'.  For alpha ~= 1 and alpha ~= 2, with
%   theta = atan(beta1*tan(pi*alpha/2)) for the S1 skewness beta1,
%   levwalk's beta is theta/((pi/2)*(1 - |1 - alpha|)), its sigma is
%   sigma1/cos(theta)^(1/alpha) and its mu is mu1; for alpha = 1 its mu
%   is mu1 + (2/pi)*beta1*sigma1*log(sigma1).  Near alpha = 1 levwalk's
%   beta nears +-1 and its sigma grows for any skewed law: its
%   parameterisation, not the law, is singular there.  So is the S1
%   location of a skewed law near alpha = 1, which moves by
%   beta*sigma*tan(pi*alpha/2).
%
%   Errors: an empty, complex or non-numeric X, fewer than 20 values,
%   NaN or Inf among them, or equal quartiles (a constant sample) are
%   refused with a message; X is never changed.
%
%   Example: fit a sample, then simulate a walk like it.
%        [~, dx] = levwalk (1.5, 0.5, 1, 2, 10000);
%        [alpha, beta, sigma, mu] = stablefit (dx)         % S1: about 1.5, -0.41, 1.9, 1
%        [a, b, m, s] = stablefit (dx, "levwalk");         % about 1.5, 0.5, 1, 2
%        walk = levwalk (a, b, m, s, 10000);
%
%   References: I. A. Koutrouvelis, "Regression-type estimation of the
%   parameters of stable laws", Journal of the American Statistical
%   Association 75 (1980), 918-928.  J. H. McCulloch, "Simple
%   consistent estimators of stable distribution parameters",
%   Communications in Statistics - Simulation and Computation 15
%   (1986), 1109-1136.
%
%   See also: levwalk.

% The function itself is the compiled plug-in stablefit.mex beside this file.

%!test
%! % seeded levwalk samples of known laws: fit, then map back
%! cases = [0.8 0.5 1 2; 1.2 0 -3 0.5; 1.5 0.5 1 2; 1.9 -0.5 0 1];
%! for c = cases'
%!   [~, dx] = levwalk (c(1), c(2), c(3), c(4), 10000, 42);
%!   [a, b, m, s] = stablefit (dx, "levwalk");
%!   assert (a, c(1), 0.06);
%!   assert (s / c(4), 1, 0.06);
%!   assert (m, c(3), 0.4 * c(4));
%!   if (c(1) <= 1.5)
%!     assert (b, c(2), 0.3);
%!   endif
%! endfor
%!test
%! % S1 results: levwalk (1.5, 0.5, 1, 2) is S1 with beta = tan(theta)/tan(3*pi/4)
%! [~, dx] = levwalk (1.5, 0.5, 1, 2, 10000, 7);
%! theta = 0.5 * pi/2 * 0.5;
%! [a, b, s, m] = stablefit (dx);
%! assert ([a b s m], [1.5, tan(theta)/tan(0.75*pi), 2*cos(theta)^(1/1.5), 1], ...
%!         [0.06 0.15 0.1 0.4]);
%! [qa, qb, qs, qm] = stablefit (dx, "quantile");
%! assert ([qa qb qs qm], [a b s m], [0.1 0.2 0.15 0.5]);
%! % the options in either order
%! [a2, b2, m2, s2] = stablefit (dx, "levwalk", "quantile");
%! [a3, b3, m3, s3] = stablefit (dx, "quantile", "levwalk");
%! assert ([a2 b2 m2 s2], [a3 b3 m3 s3]);
%!test
%! % a Cauchy sample from Octave's own generator: alpha 1, beta 0, scale 3
%! % (the S1 location is not checked: near alpha = 1 it moves by
%! % beta*sigma*tan(pi*alpha/2) for the small beta a sample shows)
%! rand ("seed", 3);
%! x = tan (pi * (rand (20000, 1) - 0.5)) * 3 + 2;
%! [a, b, s] = stablefit (x);
%! assert ([a b s], [1 0 3], [0.05 0.1 0.15]);
%!test
%! % x is not changed; rows and columns give the same fit; other classes are read
%! [~, dx] = levwalk (1.3, 0, 0, 1, 500, 5);
%! kept = dx;
%! [a, b, s, m] = stablefit (dx);
%! assert (dx, kept);
%! [a2, b2, s2, m2] = stablefit (dx');
%! assert ([a2 b2 s2 m2], [a b s m]);
%! [a3, b3, s3, m3] = stablefit (single (dx));
%! assert ([a3 b3 s3 m3], [a b s m], 1e-3);
%! assert (stablefit (dx), a);
%!error <you must give the sample x> stablefit ()
%!error <you must give the sample x> stablefit (1:30, "levwalk", "quantile", "levwalk")
%!error <x must not be empty> stablefit ([])
%!error <x must be real, not complex> stablefit ((1:30) + 1i)
%!error <x must be a real numeric vector> stablefit ("abcdefghijklmnopqrstuvwxyz")
%!error <x must be a real numeric vector> stablefit ({1, 2, 3})
%!error <x must be a vector> stablefit (magic (6))
%!error <at least 20 values> stablefit (1:19)
%!error <must not hold NaN or Inf> stablefit ([1:30, NaN])
%!error <must not hold NaN or Inf> stablefit ([1:30, -Inf])
%!error <no spread> stablefit (ones (50, 1))
%!error <an option must be "quantile" or "levwalk", each given once> stablefit (1:30, "normal")
%!error <an option must be "quantile" or "levwalk", each given once> stablefit (1:30, "levwalk", "levwalk")
%!error <an option must be the text> stablefit (1:30, 2)

%!demo
%! % Fit a levwalk sample, then draw a sample of the fitted law with levwalk:
%! % the sorted values of the two lie along the diagonal.
%! [~, dx] = levwalk (1.5, 0.5, 1, 2, 10000, 42);
%! [a, b, m, s] = stablefit (dx, 'levwalk');
%! [~, dy] = levwalk (a, b, m, s, 10000, 7);
%! q = sort (dx);
%! r = sort (dy);
%! middle = 100:9900;
%! clf;
%! plot (q(middle), r(middle), '.', q(middle), q(middle), 'k-');
%! xlabel ('sample of levwalk (1.5, 0.5, 1, 2)');
%! ylabel ('sample of the fitted law');
%! title (sprintf ('stablefit: alpha %.2f, beta %.2f, mu %.2f, sigma %.2f', a, b, m, s));
