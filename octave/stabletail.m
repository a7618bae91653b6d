% STABLETAIL  Index of a power-law tail from two upper order statistics.
%
%   ALPHA = stabletail (X, K)
%
%   For a sample whose largest values follow a tail P(X > t) ~
%   C*t^(-alpha), the k-th largest value and the 2k-th largest value
%   stand roughly in the ratio 2^(1/alpha), so
%
%        alpha = log (2) / log (x_(k) / x_(2k))
%
%   where x_(k) is the k-th largest and x_(2k) the 2k-th largest
%   element of X.  Only these two order statistics are read: X is
%   sorted in a copy of its own, and the caller's X is left as it is.
%   Ties count with their multiplicity; when the two values are equal
%   the result is Inf.
%
%   The estimate is for the upper (right) tail of X as given.  A stable
%   law with alpha < 2 has tails of index alpha on both sides (on one
%   side only when it is totally skewed), so for a two-sided sample,
%   such as the increments of 'levwalk', pass 'abs (x)': both tails
%   then count, and twice as many values lie in the tail read.
%
%   X is a real numeric vector without NaN or Inf, of at least 2k
%   elements, and its 2k largest values must be positive.  K is a whole
%   number, 1 or more.  A larger K reads deeper into the sample: the
%   random error shrinks about as 1/sqrt(2k), but the values read lie
%   less far out in the tail, where the law may not yet be a power law.
%   On thirty symmetric stable samples of 1e5 values with alpha = 1.5
%   (absolute values), k = 500 read 1.53 on average, with a standard
%   deviation of 0.08, while k = 1000 read 1.60 (0.05): already too
%   deep.
%
%   Example:
%        [~, dx] = levwalk (1.5, 0, 0, 1, 1e5, 42);
%        alpha = stabletail (abs (dx), 500)     % about 1.5
%
%   See also: levwalk, stablecov.

% The function itself is the compiled plug-in stabletail.mex beside this file.

%!test
%! % exact: with x = 2.^(0:9) in any order, the k-th and 2k-th largest values
%! % are 2^(10-k) and 2^(10-2k), so alpha is 1/k; x is left as given
%! x = 2 .^ [3 7 0 9 5 1 8 2 6 4];
%! x0 = x;
%! for k = 1:5
%!   assert (stabletail (x, k), 1 / k, 4 * eps);
%!   assert (stabletail (x', k), 1 / k, 4 * eps);
%! endfor
%! assert (x, x0);
%!test
%! % against the formula on a sorted copy, on a sample with ties and
%! % non-positive values below the ones read
%! x = [-3 0 0.5 0.5 1 2 2 7 9 3 0.25 4];
%! s = sort (x);
%! n = numel (x);
%! for k = 1:4
%!   assert (stabletail (x, k), log (2) / log (s(n-k+1) / s(n-2*k+1)), -1e-12);
%! endfor
%! assert (stabletail ([1 1 1 1], 2), Inf);
%!test
%! % other numeric classes are read as their values
%! x = [9 1 4 7 2 8];
%! assert (stabletail (int16 (x), 2), stabletail (x, 2));
%! assert (stabletail (single (x), uint8 (2)), stabletail (x, 2));
%! assert (stabletail (sparse (x), 2), stabletail (x, 2));
%!test
%! % a symmetric stable sample: both tails of index 1.5
%! [~, dx] = levwalk (1.5, 0, 0, 1, 1e5, 42);
%! assert (stabletail (abs (dx), 500), 1.5, 0.3);
%!test
%! % an exact Pareto sample, P(X > t) = t^(-0.8) for t >= 1
%! rand ("state", 7);
%! x = rand (1e5, 1) .^ (-1 / 0.8);
%! assert (stabletail (x, 2000), 0.8, 0.08);
%!error <you must give 2 input parameters> stabletail (1:4)
%!error <you must give 2 input parameters> stabletail (1:4, 1, 1)
%!error <x must be a real numeric vector> stabletail ([1 2 3 4] + 1i, 1)
%!error <x must be a real numeric vector> stabletail ('abcd', 1)
%!error <x must be a real numeric vector> stabletail (true (1, 4), 1)
%!error <x must be a real numeric vector> stabletail ({1, 2, 3, 4}, 1)
%!error <x must not be empty> stabletail ([], 1)
%!error <x must not be empty> stabletail (zeros (1, 0), 1)
%!error <x must be a vector> stabletail (ones (2, 2), 1)
%!error <x must not hold NaN or Inf> stabletail ([1 NaN 3 4], 1)
%!error <x must not hold NaN or Inf> stabletail ([1 2 -Inf 4], 1)
%!error <k must be a real numeric scalar> stabletail (1:4, [1 1])
%!error <k must be a real numeric scalar> stabletail (1:4, 1i)
%!error <k must be a real numeric scalar> stabletail (1:4, '1')
%!error <k must be a whole number, 1 or more> stabletail (1:4, 1.5)
%!error <k must be a whole number, 1 or more> stabletail (1:4, 0)
%!error <k must be a whole number, 1 or more> stabletail (1:4, NaN)
%!error <x must hold at least 2k values> stabletail (1:5, 3)
%!error <the 2k largest values of x must be positive> stabletail ([-4 -3 1 2], 2)
%!error <the 2k largest values of x must be positive> stabletail ([0 3 1 2], 2)

%!demo
%! % The tail index of a symmetric 1.5-stable sample read ever deeper: near
%! % 1.5 for k up to a few hundred, too high where the tail is not yet a
%! % power law.
%! [~, dx] = levwalk (1.5, 0, 0, 1, 1e5, 42);
%! k = round (logspace (1, 4, 25));
%! alpha = arrayfun (@(k) stabletail (abs (dx), k), k);
%! clf;
%! semilogx (k, alpha, 'o-', k, 1.5 * ones (size (k)), 'k--');
%! xlabel ('k'); ylabel ('tail index read');
%! title ('stabletail (abs (dx), k), dx 10^5 increments of index 1.5');
