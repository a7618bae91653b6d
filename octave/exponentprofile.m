% exponentprofile  Hoelder exponent at every position of a signal.
%
% h = exponentprofile (cwt, freq)
% h = exponentprofile (cwt, freq, epsilon, [low high], steps, search, flag)
%
% Reads one exponent per position of a signal of N samples from the
% modulus of its continuous wavelet transform, in two calls:
%
%   [cwt, freq] = morletcwt (x);
%   h = exponentprofile (cwt, freq);
%
% cwt is real, one row per frequency and one column per position
% (numel(freq)-by-N), and freq holds the frequency of each row in cycles
% per sample (0 < freq <= 0.5), as morletcwt returns them. h is 1-by-N.
% The optional arguments may be left out or given as [] for their
% defaults:
%
%   epsilon     half-width of the neighbourhood as a fraction of N: the
%               m = floor(N*epsilon) positions on each side take part.
%               Default 1.5/N, one neighbour on each side.
%   [low high]  the interval searched, default [0 2].
%   steps       halving steps, default 16. The interval is halved at each
%               step; a position reads the middle of the last half, within
%               (high - low)/2^(steps+1) of where the criterion changes
%               sign.
%   search      1 (default): the exponent h at which the steepest fall-off
%               of Frontiere around the position (its fall-off maximum
%               over the neighbourhood) changes sign, i.e. where the
%               frontier of Frontiere crosses zero.
%               2: the exponent g at which the largest slope, across the
%               frequencies and over the neighbourhood, of
%               log|cwt| + g*log(1 + d*freq) against the log of the scale,
%               less 1/2 (plus g with flag 1), changes sign, for positions
%               at distance d.
%   flag        0 (default) or 1: with 1 the exponent is added to the
%               criterion before its sign is taken.
%
% What it reads. Near a point of Hoelder exponent H the modulus of an
% analytic wavelet transform normalised by 1/sqrt(scale) grows like
% scale^(H + 1/2); the criterion removes scale^(h + 1/2) for the exponent
% h tried and looks at how the remainder falls off around the position.
% With morletcwt's defaults, m = 1 and search 1, an isolated cusp
% |t - t0|^H reads 0.37, 0.59 and 0.80 for H = 0.4, 0.6 and 0.8, and a
% Weierstrass function sum_k 2^(-k H(t)) cos(2^k t + phi_k) reads H(t)
% within 0.01 to 0.02 on the median (see demo_profile). The profile is
% made fast by running eight positions at once; it gives the same bits as
% the searches one position at a time (65,536 positions with 37
% frequencies take about 0.1 s).
%
% Where it fails:
%   - Real wavelets. The coefficients of a real wavelet (Mexican hat, the
%     real part of a Morlet) pass through zero near every point and their
%     logarithms dip without bound: on Weierstrass functions of H = 0.3 to
%     0.7 the real Morlet reads about 0.07 high with an interquartile range
%     of 0.5 (m = 1), and 0.55 high at m = 4. Give the modulus of an
%     analytic transform; complex cwt is refused.
%   - Wide neighbourhoods. More neighbours bias upward: on a Weierstrass
%     function with frequency ratio 1.5, m = 4 reads 0.02 and m = 16 0.08
%     high. Keep m at most the shortest period/16.
%   - The 1/scale normalisation (morletcwt (x, "normalise", "scale"))
%     lowers every exponent by exactly 0.5; below H = 0.5 the crossing
%     then lies below 0 and [0 2] shows none (the bottom of the interval).
%     Frequencies must be in cycles per sample; frequencies per signal
%     length (above 0.5) are refused.
%   - search 2 with flag 0 never converges: the position itself belongs
%     to its neighbourhood, its slope across the scales does not depend on
%     g and is H > 0, so the criterion is positive for every g and every
%     position reads the top of the interval, high - (high-low)/2^(steps+1).
%     It is kept as its definition stands; use search 2 with flag 1, which
%     reads like search 1 (a cusp of 0.6 reads 0.60, Weierstrass functions
%     0.02 high).
%   - Smooth positions read high, mostly the top of the interval: a cusp
%     in a smooth signal shows as a dip to its exponent. Extrema of a slow
%     sine read 1.5 to 1.8, the mirrored ends of morletcwt about 1.
%   - Near the ends of a rough signal, in the first and last 1 to 3 % of
%     it, the read-out can be far off (0 to 1 on a Weierstrass function,
%     depending on its phases): the mirror image takes part in the
%     coefficients of the long periods there.
%   - Cusps of small exponent read low: H = 0.2 reads 0.12.
%   - Spread. Single positions scatter: on a Weierstrass function with
%     frequency ratio 2 the error has a standard deviation of 0.03 and 94 %
%     of positions lie within 0.05; with ratio 1.5, close frequencies beat
%     in the modulus, the deviation is 0.085 and only 46 % lie within 0.05.
%     A moving median tames it: movmedian (h, N/64 + 1) brings these to
%     95 % and 65 %, with median errors 0.013 and 0.035.
%
% Errors: each bad argument is refused with a message that names it; the
% arguments are never changed, and any numeric class is read as doubles.
%
% Example:
%   N = 8192; t = (0:N-1)/N;
%   x = abs (t - 0.5) .^ 0.6 + 0.3 * sin (2*pi*t);
%   [cwt, freq] = morletcwt (x);
%   h = exponentprofile (cwt, freq);
%   h(N/2 + 1)                               % about 0.59
%   h2 = exponentprofile (cwt, freq, [], [], 20, 2, 1);   % search 2, flag 1
%
% See also morletcwt, Frontiere, demo_profile.

% The function itself is the compiled plug-in exponentprofile.mex beside
% this file.

%!shared N, t, cwt, freq
%! N = 8192; t = (0:N-1) / N;
%! [cwt, freq] = morletcwt (abs (t - 0.5) .^ 0.6 + 0.3 * sin (2*pi*t));

%!test  # a cusp reads its exponent, smooth positions the top of [0 2]
%! h = exponentprofile (cwt, freq);
%! assert (size (h), [1 N]);
%! assert (h(N/2 + 1), 0.6, 0.03);
%! assert (min (h), h(N/2 + 1));
%! assert (h(N/8), 2 - 2 / 2^17);
%! h2 = exponentprofile (cwt, freq, [], [], [], 2, 1);
%! assert (h2(N/2 + 1), 0.6, 0.03);

%!test  # defaults: [] and explicit values give the same as nothing
%! h = exponentprofile (cwt, freq);
%! assert (exponentprofile (cwt, freq, [], [], [], [], []), h);
%! assert (exponentprofile (cwt, freq, 1.5 / N, [0 2], 16, 1, 0), h);
%! assert (exponentprofile (cwt, freq', 1.5 / N, [0; 2], int8 (16), uint8 (1), 0), h);

%!test  # one step over [0 2] reads 1.5 or 0.5 by the sign of Frontiere's
%! # fall-off at h = 1 (element 51 of its grid)
%! h = exponentprofile (cwt, freq, 1.5 / N, [0 2], 1);
%! for i = [100 2000 4097 4100 6000]
%!   f = Frontiere (cwt, freq, (i - 0.5) / N, 1.5 / N);
%!   assert (h(i), 0.5 + (f(51) >= 0));
%! endfor
%! assert (any (h == 0.5) && any (h == 1.5));

%!test  # a Weierstrass function of exponent 0.5: the median reads it
%! x = zeros (1, N);
%! for k = 0:12
%!   x += 2^(-0.5*k) * cos (2*pi * 2^k * t + k);
%! endfor
%! [c, f] = morletcwt (x);
%! assert (median (exponentprofile (c, f)), 0.5, 0.03);
%! assert (median (exponentprofile (c, f, [], [], [], 2, 1)), 0.5, 0.04);

%!test  # search 2 without its flag runs to the top everywhere
%! h = exponentprofile (cwt, freq, [], [0 1], 10, 2, 0);
%! assert (h, (1 - 1 / 2^11) * ones (1, N));

%!test  # other classes are read as doubles; steps 0 reads the centre
%! c = single (cwt(:, 1:16:end));
%! assert (exponentprofile (c, freq, 0.01), exponentprofile (double (c), freq, 0.01));
%! assert (exponentprofile (c, freq, 0.01, [0.2 0.6], 0), 0.4 * ones (1, N/16), eps);

%!error <give cwt and freq> exponentprofile (1)
%!error <give cwt and freq> exponentprofile (1, 2, 3, 4, 5, 6, 7, 8)
%!error <cwt must be real: pass the modulus> exponentprofile (complex (cwt), freq)
%!error <cwt must be a real matrix> exponentprofile ("abc", 0.1)
%!error <cwt must have at least 2 rows> exponentprofile (cwt(1,:), freq(1))
%!error <freq must be a real vector with one frequency per row> exponentprofile (cwt, freq(1:end-1))
%!error <freq must be in cycles per sample> exponentprofile (cwt, freq * N)
%!error <epsilon must be a real scalar> exponentprofile (cwt, freq, [1 2])
%!error <epsilon must be a finite number, 0 or more> exponentprofile (cwt, freq, -1)
%!error <the interval must be a real pair> exponentprofile (cwt, freq, [], 2)
%!error <must be finite with low < high> exponentprofile (cwt, freq, [], [2 0])
%!error <steps must be a real scalar> exponentprofile (cwt, freq, [], [], [1 2])
%!error <steps must be a whole number, 0 or more> exponentprofile (cwt, freq, [], [], 2.5)
%!error <search must be 1 or 2> exponentprofile (cwt, freq, [], [], [], 3)
%!error <flag must be 0 or 1> exponentprofile (cwt, freq, [], [], [], 1, 2)

%!demo
%! ## The exponent of a Weierstrass function rising from 0.2 to 0.8, read at
%! ## every position and smoothed by a moving median.
%! N = 8192; t = (0:N-1) / N; H = 0.2 + 0.6 * t;
%! x = zeros (1, N);
%! for k = 0:12
%!   x += 2 .^ (-k * H) .* cos (2*pi * 2^k * t + 2*pi * mod (0.618 * (k+1), 1));
%! endfor
%! [cwt, freq] = morletcwt (x);
%! h = exponentprofile (cwt, freq);
%! plot (t, h, ".", t, movmedian (h, N/64 + 1), "-", t, H, "--");
%! xlabel ("t"); ylabel ("exponent");
%! title ("exponentprofile of a Weierstrass function, H(t) = 0.2 + 0.6 t");
