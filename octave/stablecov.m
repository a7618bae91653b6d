% STABLECOV  Covariation of a bivariate heavy-tailed sample from its largest points.
%
%   C = stablecov (X, Y, K, P)
%
%   The sample is the points (x(i), y(i)), each with its modulus r_i =
%   sqrt(x(i)^2 + y(i)^2) and its angle phi_i in [0, 2*pi).  With the
%   moduli sorted ascending into r_(1) <= ...  <= r_(n), the points
%   counted are those with r_i >= r_(n-k+1), the k largest (more when
%   moduli tie at that threshold), and the spectral measure of an arc A
%   of angles is read as
%
%        G(A) = r_(n-k)^p * (number of counted points with angle in A) / n
%
%   with the scale r_(n-k), the (k+1)-th largest modulus.  These two
%   order statistics of the moduli are the only ones read.  The circle
%   is cut into 101 equal arcs (2*pi*m/101, 2*pi*(m+1)/101], and
%
%        c = sum over the arcs of w(2*pi*m/101) * G(arc m),
%        w(t) = cos(t) * sign(sin(t)) * abs(sin(t))^(p-1)
%
%   (sign(0) taken as 1), the weight being read at the start of each
%   arc.  A point at angle exactly 0 adds nothing.
%
%   The law assumed: (x, y) is an alpha-stable vector, symmetric or
%   skewed, with 1 <= alpha < 2 (a normal vector has no such tail), and
%   P is alpha.  Its tail gives r^alpha * P(modulus > r, angle in A) ->
%   C_alpha * Gamma(A) for its spectral measure Gamma, so C estimates
%   C_alpha * [x, y]_alpha, where
%
%        [x, y]_alpha = integral of w(t) dGamma(t)   (w as above, with p = alpha)
%
%   is the covariation of x on y, and C_alpha = (1 - alpha) / (gamma (2
%   - alpha) * cos (pi * alpha / 2)) (2/pi for alpha = 1) is the
%   constant of the stable tail: divide by it for the covariation
%   itself.  Reading the weight at the start of each arc adds a bias of
%   up to about ten per cent to the random error.  With X and Y the
%   increments of two successive 'levwalk (1.5, 0, 0, 1, 1e5)' calls
%   (independent, symmetric, scale 1) and k = 1000, twenty seeds read,
%   in units of C_1.5 and as mean (standard deviation): (2X, X) 2.01
%   (0.06) against [2X, X] = 2; (X, X + Y) 1.08 (0.03) against 1; (X,
%   -X) -1.01 (0.03) against -1; (X, 2X) 1.54 (0.04) against sqrt(2);
%   (X, Y) -0.08 (0.01) against 0.
%
%   X and Y are real numeric vectors without NaN or Inf with the same
%   number of elements (their orientations may differ), K is a whole
%   number with 1 <= k < numel (x), at least k points must lie away
%   from the origin, and P is a finite number, 1 or more: below 1 the
%   weight abs(sin(t))^(p-1) is infinite at angle 0.  Values beyond
%   about 1e154 make the modulus overflow and are refused.  The
%   arguments are left as they are.
%
%   Example:
%        [~, dx] = levwalk (1.5, 0, 0, 1, 1e5, 42);
%        [~, dy] = levwalk (1.5, 0, 0, 1, 1e5);
%        a = 1.5;
%        C = (1 - a) / (gamma (2 - a) * cos (pi * a / 2));
%        stablecov (dx, dx + dy, 1000, a) / C     % about 1: [X, X + Y] = [X, X]
%
%   See also: levwalk, stabletail.

% The function itself is the compiled plug-in stablecov.mex beside this file.

% The definition, evaluated point by point: each counted point adds the
% weight at the start of its arc times r_(n-k)^p / n.
%!function c = covariation_reference (x, y, k, p)
%!  n = numel (x);
%!  r = sqrt (x(:) .^ 2 + y(:) .^ 2);
%!  s = sort (r);
%!  phi = acos (x(:) ./ r);
%!  phi(y(:) < 0) = 2 * pi - phi(y(:) < 0);
%!  counted = r >= s(n-k+1);
%!  c = 0;
%!  for m = 0:100
%!    ta = (2 * m) * pi / 101;
%!    tb = (2 * (m + 1)) * pi / 101;
%!    points = sum (counted & phi > ta & phi <= tb);
%!    w = (1 - 2 * (sin (ta) < 0)) * abs (sin (ta)) ^ (p - 1) * cos (ta);
%!    c += w * points * s(n-k) ^ p / n;
%!  endfor
%!endfunction

%!test
%! % against the definition, for several k and p; x and y are left as given
%! rand ("state", 3);
%! x = 4 * rand (40, 1) - 2;
%! y = 6 * rand (1, 40) - 3;
%! x0 = x; y0 = y;
%! for k = [1 5 20 39]
%!   for p = [1 1.3 1.5 2 3]
%!     assert (stablecov (x, y, k, p), covariation_reference (x, y, k, p), 1e-12);
%!   endfor
%! endfor
%! assert (isequal (x, x0) && isequal (y, y0));
%!test
%! % a single counted point at angle pi/4 lies in the arc that starts at
%! % 24*pi/101; the scale is the second largest modulus, 1
%! t = 24 * pi / 101;
%! assert (stablecov ([3 1 0.5], [3 0 -0.5], 1, 2), sin (t) * cos (t) / 3, 1e-15);
%! % a point at angle exactly 0 adds nothing
%! assert (stablecov ([3 1 0.5], [0 0 -0.5], 1, 2), 0);
%!test
%! % the order of the points does not matter, nor the numeric class
%! x = [1 -2 3 0.5 -4 2.5 1.5 -0.5];
%! y = [2 1 -3 0.25 1 -1.5 3 -2];
%! q = [5 2 8 1 7 3 6 4];
%! assert (stablecov (x(q), y(q), 3, 1.5), stablecov (x, y, 3, 1.5), 1e-15);
%! assert (stablecov (int8 (2 * x), int16 (2 * y), uint8 (3), single (2)),
%!         stablecov (2 * x, 2 * y, 3, 2), 1e-15);
%! assert (stablecov (sparse (x), y, 3, 1.5), stablecov (x, y, 3, 1.5));
%!test
%! % stable vectors built from independent symmetric 1.5-stable X and Y of
%! % scale 1, read in units of C_1.5 against their covariations
%! [~, X] = levwalk (1.5, 0, 0, 1, 1e5, 42);
%! [~, Y] = levwalk (1.5, 0, 0, 1, 1e5);
%! C = (1 - 1.5) / (gamma (0.5) * cos (0.75 * pi));
%! cases = {2*X, X, 2; X, -X, -1; X, X + Y, 1};
%! for i = 1:rows (cases)
%!   [x, y, expected] = cases{i, :};
%!   assert (stablecov (x, y, 1000, 1.5) / C, expected, 0.15 * abs (expected));
%! endfor
%! assert (abs (stablecov (X, Y, 1000, 1.5) / C) < 0.2);
%!error <you must give 4 input parameters> stablecov (1:4, 1:4, 1)
%!error <x must be a real numeric vector> stablecov ((1:4) + 1i, 1:4, 1, 1.5)
%!error <x must be a real numeric vector> stablecov ('abcd', 1:4, 1, 1.5)
%!error <x must not be empty> stablecov ([], 1:4, 1, 1.5)
%!error <x must be a vector> stablecov (ones (2, 2), 1:4, 1, 1.5)
%!error <x must not hold NaN or Inf> stablecov ([1 NaN 3 4], 1:4, 1, 1.5)
%!error <y must be a real numeric vector> stablecov (1:4, {1, 2, 3, 4}, 1, 1.5)
%!error <y must be a real numeric vector> stablecov (1:4, true (1, 4), 1, 1.5)
%!error <y must not be empty> stablecov (1:4, zeros (0, 1), 1, 1.5)
%!error <y must be a vector> stablecov (1:4, ones (2, 2), 1, 1.5)
%!error <y must not hold NaN or Inf> stablecov (1:4, [1 2 Inf 4], 1, 1.5)
%!error <x and y must have the same number of elements> stablecov (1:4, 1:5, 1, 1.5)
%!error <k must be a real numeric scalar> stablecov (1:4, 1:4, [1 2], 1.5)
%!error <k must be a whole number, 1 or more> stablecov (1:4, 1:4, 0.5, 1.5)
%!error <k must be a whole number, 1 or more> stablecov (1:4, 1:4, 0, 1.5)
%!error <x and y must hold more than k points> stablecov (1:4, 1:4, 4, 1.5)
%!error <p must be a real numeric scalar> stablecov (1:4, 1:4, 1, [])
%!error <the exponent p must be a finite number, 1 or more> stablecov (1:4, 1:4, 1, 0.9)
%!error <the exponent p must be a finite number, 1 or more> stablecov (1:4, 1:4, 1, Inf)
%!error <the exponent p must be a finite number, 1 or more> stablecov (1:4, 1:4, 1, NaN)
%!error <the modulus of a point overflows> stablecov ([1 2 1e200], [1 2 3], 1, 1.5)
%!error <at least k points away from the origin> stablecov ([0 0 0 1], [0 0 0 1], 2, 1.5)

%!demo
%! % The covariation of aX on X is a times that of X on itself, 1 for these
%! % increments of scale 1; read in units of the tail constant C_1.5.
%! [~, X] = levwalk (1.5, 0, 0, 1, 1e5, 42);
%! C = (1 - 1.5) / (gamma (0.5) * cos (0.75 * pi));
%! a = -2:0.25:2;
%! c = arrayfun (@(a) stablecov (a * X, X, 1000, 1.5), a) / C;
%! clf;
%! plot (a, c, 'o', a, a, 'k-');
%! xlabel ('a'); ylabel ('stablecov (a X, X, 1000, 1.5) / C_{1.5}');
