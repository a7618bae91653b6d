## -*- texinfo -*-
## @deftypefn {} {[@var{walk}, @var{increments}] =} levwalk (@var{alpha}, @var{beta}, @var{mu}, @var{sigma}, @var{n})
## Simulate a random walk with independent stable-law increments.
##
## Draws @var{n} standard stable variates X_1 ... X_n with stability index
## @var{alpha} (0 < alpha <= 2) and skewness @var{beta} (-1 <= beta <= 1),
## and returns the increments @code{X_i*sigma + mu} (an N-by-1 column) as the
## second result and the walk of their running sums, starting at 0
## (an (N+1)-by-1 column), as the first. @var{n} is truncated toward zero
## (3.9 gives 3 increments); it must be 0 or more.
##
## The law of the increments (Chambers-Mallows-Stuck construction):
## @itemize
## @item alpha ~= 1: in the common S1 parameterisation, index alpha, skewness
## beta1 = tan(theta)/tan(pi*alpha/2) and scale sigma1 = cos(theta)^(1/alpha),
## with theta = beta*(pi/2)*(1 - |1 - alpha|), then scaled by @var{sigma}
## and shifted by @var{mu}. So beta = 1 with alpha > 1 is skewed to the left.
## @item alpha = 1: S1(1, beta, 1, 0) before scaling; beta = 0 is the
## standard Cauchy law.
## @item alpha = 2: a normal law of mean @var{mu} and variance 2*sigma^2,
## whatever beta is.
## @end itemize
##
## Every call continues one random stream, seeded once per session from the
## clock and the process, so consecutive calls give different walks. The
## variates are drawn on all cores; the result does not depend on how many.
##
## Example:
## @example
## [w, dx] = levwalk (1.5, 0, 0, 1, 1000);
## plot (0:1000, w)
## @end example
## @end deftypefn

## The function itself is the compiled plug-in levwalk.mex beside this file.

%!test
%! [w, dx] = levwalk (1.5, 0, 0, 1, 0);
%! assert (w, 0);
%! assert (size (dx), [0 1]);
%!test
%! [w, dx] = levwalk (1.5, 0.5, 2, 3, 3.9);
%! assert (size (w), [4 1]);
%! assert (size (dx), [3 1]);
%! assert (w(1), 0);
%!test
%! ## the walk is the running sum of the increments, added left to right
%! [w, dx] = levwalk (1.2, -0.4, 0.1, 2, 1000);
%! s = 0;
%! for k = 1:1000
%!   s = dx(k) + s;
%!   assert (w(k+1), s);
%! endfor
%!test
%! levwalk (1.5, 0, 0, 1, 5);
%! assert (size (ans), [6 1]);
%!test
%! w = levwalk (2, 0, 0, 1, 4);
%! assert (size (w), [5 1]);
%!test
%! ## integer and single arguments are read as numbers: sigma 0 leaves mu
%! [w, dx] = levwalk (single (2), int8 (1), uint8 (3), int32 (0), int16 (4));
%! assert (dx, [3; 3; 3; 3]);
%! assert (w, [0; 3; 6; 9; 12]);
%!test
%! [a, da] = levwalk (1.7, 0, 0, 1, 20);
%! [b, db] = levwalk (1.7, 0, 0, 1, 20);
%! assert (any (da != db));
%!test
%! ## alpha = 2: normal with variance 2*sigma^2
%! [~, dx] = levwalk (2, 0.9, 1, 1.5, 1e6);
%! assert (mean (dx), 1, 0.01);
%! assert (var (dx), 2 * 1.5^2, 0.05);
%!test
%! ## alpha = 1, beta = 0: standard Cauchy, quartiles -1 and 1
%! [~, dx] = levwalk (1, 0, 0, 1, 1e6);
%! s = sort (dx);
%! assert (s(250000), -1, 0.02);
%! assert (s(750000), 1, 0.02);
%!test
%! ## alpha = 1 is stable: the mean of two Cauchy variates is Cauchy again
%! [~, dx] = levwalk (1, 0.7, 0, 1, 2e6);
%! x = sort (dx(1:1e6));
%! y = sort ((dx(1:2:end) + dx(2:2:end)) / 2 - (2/pi) * 0.7 * log (2));
%! q = [0.25 0.5 0.75] * numel (y);
%! assert (x(q), y(q), 0.03);
%!error <you must give 5 input parameters> levwalk (1, 0, 0, 1)
%!error <you must give 5 input parameters> levwalk (1, 0, 0, 1, 5, 6)
%!error <matrix must be numeric> levwalk (1, 'a', 0, 1, 5)
%!error <matrix must be numeric> levwalk (1, 0, 0, 1, {5})
%!error <matrix must not be empty> levwalk (1, 0, [], 1, 5)
%!error <must be a number, 0 or more> levwalk (1, 0, 0, 1, -1)
%!error <must be a number, 0 or more> levwalk (1, 0, 0, 1, NaN)
%!error <is too large> levwalk (1, 0, 0, 1, 2^31)
