% LEVWALK  Simulate a random walk with independent stable-law increments.
%
%   [WALK, INCREMENTS] = levwalk (ALPHA, BETA, MU, SIGMA, N)
%   [WALK, INCREMENTS] = levwalk (ALPHA, BETA, MU, SIGMA, N, SEED)
%
%   Draws N standard stable variates X_1 ...  X_n with stability index
%   ALPHA (0 < alpha <= 2) and skewness BETA (-1 <= beta <= 1), and
%   returns the increments 'X_i*sigma + mu' (an N-by-1 column) as the
%   second result and the walk of their running sums, starting at 0 (an
%   (N+1)-by-1 column), as the first.  N is truncated toward zero (3.9
%   gives 3 increments); it must be 0 or more.
%
%   The law of the increments (Chambers-Mallows-Stuck construction):
%      * alpha ~= 1: in the common S1 parameterisation, index alpha,
%        skewness beta1 = tan(theta)/tan(pi*alpha/2) and scale sigma1 =
%        cos(theta)^(1/alpha), with theta = beta*(pi/2)*(1 - |1 -
%        alpha|), then scaled by SIGMA and shifted by MU.  So beta = 1
%        with alpha > 1 is skewed to the left.
%      * alpha = 1: S1(1, beta, 1, 0) before scaling; beta = 0 is the
%        standard Cauchy law.
%      * alpha = 2: a normal law of mean MU and variance 2*sigma^2,
%        whatever beta is.
%
%   Every call continues one random stream, seeded once per session
%   from the clock and the process, so consecutive calls give different
%   walks.  The variates are drawn on all cores; the result does not
%   depend on how many.
%
%   With a sixth argument SEED, the stream is first seeded as the C
%   library's 'srand48 (seed)' seeds its own, so the same call returns
%   the same walk every time, on any machine and whatever the number of
%   cores (with the same build of the plug-in).  As with srand48, only
%   the low 32 bits of the seed count: seeds that differ by a multiple
%   of 2^32 give the same walk.  Later calls without a seed continue
%   the stream from where the seeded call left it, so a seeded call of
%   10 steps followed by a call of 5 gives the same increments as one
%   seeded call of 15.
%
%   SEED must be a real numeric scalar holding a whole number in the
%   signed 64-bit range, -2^63 <= seed < 2^63; anything else is refused
%   before a value is drawn.  Seeds of every numeric class are read as
%   doubles, so an int64 or uint64 seed beyond 2^53 in magnitude is
%   rounded to the nearest double first ('intmax ("int64")' reads as
%   2^63 and is refused): keep seeds within 'flintmax' to have them
%   taken exactly.
%
%   Example:
%        [w, dx] = levwalk (1.5, 0, 0, 1, 1000);
%        plot (0:1000, w)
%        [w1, dx1] = levwalk (1.5, 0, 0, 1, 1000, 42);  % the same walk at every run

% The function itself is the compiled plug-in levwalk.mex beside this file.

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
%! % the walk is the running sum of the increments, added left to right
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
%! % integer and single arguments are read as numbers: sigma 0 leaves mu
%! [w, dx] = levwalk (single (2), int8 (1), uint8 (3), int32 (0), int16 (4));
%! assert (dx, [3; 3; 3; 3]);
%! assert (w, [0; 3; 6; 9; 12]);
%!test
%! [a, da] = levwalk (1.7, 0, 0, 1, 20);
%! [b, db] = levwalk (1.7, 0, 0, 1, 20);
%! assert (any (da != db));
%!test
%! % alpha = 2: normal with variance 2*sigma^2
%! [~, dx] = levwalk (2, 0.9, 1, 1.5, 1e6);
%! assert (mean (dx), 1, 0.01);
%! assert (var (dx), 2 * 1.5^2, 0.05);
%!test
%! % alpha = 1, beta = 0: standard Cauchy, quartiles -1 and 1
%! [~, dx] = levwalk (1, 0, 0, 1, 1e6);
%! s = sort (dx);
%! assert (s(250000), -1, 0.02);
%! assert (s(750000), 1, 0.02);
%!test
%! % alpha = 1 is stable: the mean of two Cauchy variates is Cauchy again
%! [~, dx] = levwalk (1, 0.7, 0, 1, 2e6);
%! x = sort (dx(1:1e6));
%! y = sort ((dx(1:2:end) + dx(2:2:end)) / 2 - (2/pi) * 0.7 * log (2));
%! q = [0.25 0.5 0.75] * numel (y);
%! assert (x(q), y(q), 0.03);
% The C library's srand48/drand48 stream, in exact double arithmetic: the
% 48-bit product is split into 24-bit halves so that no term exceeds 2^49.
%!function d = drand48_stream (seed, count)
%!  x = mod (seed, 2^32) * 2^16 + 13070;   % 0x330E
%!  ah = 1502; al = 15525485;              % 0x5DEECE66D = ah*2^24 + al
%!  d = zeros (count, 1);
%!  for i = 1:count
%!    xh = floor (x / 2^24); xl = x - xh * 2^24;
%!    x = mod (al*xl + 2^24 * mod (ah*xl + al*xh, 2^24) + 11, 2^48);
%!    d(i) = x / 2^48;
%!  endfor
%!endfunction

%!test
%! % a seeded call draws the srand48 stream: U from the 2nd and W from the
%! % 4th of every four values
%! for seed = [0, 12345, -7, 2^40 + 12345, -2^63]
%!   d = drand48_stream (seed, 4 * 50);
%!   u = (d(2:4:end) - 0.5) * pi;
%!   w = -log (1 - d(4:4:end));
%!   [~, dx] = levwalk (2, 0.3, 1, 0.5, 50, seed);
%!   assert (dx, 2 * sqrt (w) .* sin (u) * 0.5 + 1, -1e-14);
%!   [~, dx] = levwalk (1, 0, 0, 1, 50, seed);
%!   assert (dx, tan (u), -1e-14);
%! endfor
%!test
%! % the same seed repeats, another differs, and only the low 32 bits count
%! [w1, dx1] = levwalk (1.5, 0.5, 0, 1, 100, 2024);
%! [w2, dx2] = levwalk (1.5, 0.5, 0, 1, 100, 2024);
%! [w3, dx3] = levwalk (1.5, 0.5, 0, 1, 100, 2025);
%! [w4, dx4] = levwalk (1.5, 0.5, 0, 1, 100, 2024 + 2^32);
%! assert (isequal (w1, w2) && isequal (dx1, dx2));
%! assert (isequal (w1, w4) && isequal (dx1, dx4));
%! assert (all (dx1 != dx3));
%!test
%! % seeds of other numeric classes are read as their values
%! [~, a] = levwalk (1.5, 0, 0, 1, 10, 77);
%! [~, b] = levwalk (1.5, 0, 0, 1, 10, int64 (77));
%! [~, c] = levwalk (1.5, 0, 0, 1, 10, single (77));
%! [~, d] = levwalk (1.5, 0, 0, 1, 10, sparse (77));
%! assert (isequal (a, b, c, d));
%!test
%! % calls without a seed continue the stream of a seeded one; a walk drawn
%! % on several threads (2^17 values) equals pieces small enough to be drawn
%! % on one
%! n = 2^17; piece = 2^13;
%! [w, dx] = levwalk (1.3, -0.2, 0.5, 2, n, 99);
%! [~, parts] = levwalk (1.3, -0.2, 0.5, 2, piece, 99);
%! for k = 2:n/piece
%!   [~, more] = levwalk (1.3, -0.2, 0.5, 2, piece);
%!   parts = [parts; more];
%! endfor
%! assert (isequal (dx, parts));
%! assert (w(end), sum (dx), 1e-9 * sum (abs (dx)));
%!error <you must give 5 input parameters> levwalk (1, 0, 0, 1)
%!error <you must give 5 input parameters> levwalk (1, 0, 0, 1, 5, 6, 7)
%!error <matrix must be numeric> levwalk (1, 'a', 0, 1, 5)
%!error <matrix must be numeric> levwalk (1, 0, 0, 1, {5})
%!error <matrix must not be empty> levwalk (1, 0, [], 1, 5)
%!error <must be a number, 0 or more> levwalk (1, 0, 0, 1, -1)
%!error <must be a number, 0 or more> levwalk (1, 0, 0, 1, NaN)
%!error <is too large> levwalk (1, 0, 0, 1, 2^31)
%!error <the seed must be a real numeric scalar> levwalk (1, 0, 0, 1, 5, 1 + 2i)
%!error <the seed must be a real numeric scalar> levwalk (1, 0, 0, 1, 5, [1 2])
%!error <the seed must be a real numeric scalar> levwalk (1, 0, 0, 1, 5, [])
%!error <the seed must be a real numeric scalar> levwalk (1, 0, 0, 1, 5, '7')
%!error <the seed must be a real numeric scalar> levwalk (1, 0, 0, 1, 5, true)
%!error <the seed must be a whole number> levwalk (1, 0, 0, 1, 5, 2.5)
%!error <the seed must be a whole number> levwalk (1, 0, 0, 1, 5, NaN)
%!error <the seed must be a whole number> levwalk (1, 0, 0, 1, 5, -Inf)
%!error <the seed must lie within the signed 64-bit range> levwalk (1, 0, 0, 1, 5, 2^63)
%!error <the seed must lie within the signed 64-bit range> levwalk (1, 0, 0, 1, 5, intmax ("int64"))
%!error <the seed must lie within the signed 64-bit range> levwalk (1, 0, 0, 1, 5, -2^63 - 2^11)

%!demo
%! % Walks of 5000 steps for three stability indices, each from its own seed:
%! % the smaller alpha, the larger the jumps that dominate the walk.
%! alphas = [2 1.5 1];
%! clf;
%! for k = 1:3
%!   subplot (3, 1, k);
%!   plot (0:5000, levwalk (alphas(k), 0, 0, 1, 5000, k));
%!   title (sprintf ('levwalk (%g, 0, 0, 1, 5000, %d)', alphas(k), k));
%! end
%! xlabel ('step');
