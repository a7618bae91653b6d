% Frontiere  Steepest fall-off of a wavelet transform around one position.
%
% frontier = Frontiere (cwt, freq, x, epsilon)
% [frontier, grid] = Frontiere (cwt, freq, x, epsilon)
%
% cwt is a real transform of a signal of N samples: one row per analysing
% frequency, one column per position; give the modulus of an analytic
% transform, as morletcwt returns it. freq is a row or a column holding the
% frequency of each row of cwt in cycles per sample (the scale of row l is
% s_l = 1/(N*freq(l)) as a fraction of N). x is the position of interest
% and epsilon the half-width of the neighbourhood around it, both as
% fractions of N: the neighbourhood is the columns a-m ... a+m (from 0, cut
% at the ends of the signal) with a = floor(N*x) and m = floor(N*epsilon).
%
% For each exponent h = 0, 0.02, ..., 1.98 and each position j of the
% neighbourhood, the log-moduli of the coefficients are normalised by the
% power h + 1/2 of their scale, v_l = log|cwt(l,j)| - (h + 1/2)*log(s_l),
% and fitted by least squares across the frequencies against the scaled
% distance w_l = log(|j - a|/(s_l*N) + 1). The fall-off of j is minus that
% slope.
%
% frontier (100-by-1) holds, for each exponent, the largest fall-off over
% the neighbourhood. Zero coefficients drop out of the fits; a degenerate
% fit (all w equal, as at j = a, or a single frequency) gives nothing; an
% exponent for which nothing is left gives -1e64. grid (100-by-1) is the
% exponent grid itself, 0:0.02:1.98.
%
% The frontier falls as h grows, and where it crosses zero is the exponent
% of the signal at x: with the modulus of morletcwt's transform and one
% neighbour on each side (epsilon = 1.5/N) a cusp |t - x|^H crosses at
% 0.37, 0.59 and 0.80 for H = 0.4, 0.6 and 0.8. exponentprofile finds
% that crossing at every position by halving. A real wavelet (Mexican
% hat, real Morlet) crosses far from it (a cusp of 0.4 near h = 1.5),
% wider neighbourhoods move the crossing up, and coefficients normalised
% by 1/scale instead of 1/sqrt(scale) move it down by 0.5: see
% exponentprofile for the figures.
%
% Any numeric class is accepted and read as doubles; a complex freq
% contributes its real parts.
%
% Example:
%   N = 8192; t = (0:N-1)/N;
%   [cwt, freq] = morletcwt (abs (t - 0.5) .^ 0.4);   % a cusp of exponent 0.4
%   [f, h] = Frontiere (cwt, freq, 0.5, 1.5/N);
%   plot (h, f)                                        % crosses zero near 0.37
%
% See also morletcwt, exponentprofile, demo_profile, demo_frontiere.

% The function itself is the compiled plug-in Frontiere.mex beside this file.

% An independent fall-off: polyfit over the neighbourhood, log1p distances.
%!function F = fall_off (cwt, freq, x, epsilon, h)
%!  [n, N] = size (cwt);
%!  a = floor (N*x); m = floor (N*epsilon);
%!  F = -1e64;
%!  for j = max (a-m, 0):min (a+m, N-1)
%!    v = log (abs (cwt(:,j+1))) + (h + 0.5) * log (N * freq(:));
%!    w = log1p (abs (j - a) * freq(:));
%!    keep = v > -1e64;
%!    if (nnz (keep) > 1 && any (w(keep) != w(find (keep, 1))))
%!      p = polyfit (w(keep), v(keep), 1);
%!      F = max (F, -p(1));
%!    endif
%!  endfor
%!endfunction

%!shared cwt, freq
%! rand ("seed", 42);
%! cwt = 2 * rand (5, 64) - 1;
%! cwt(3, 30) = 0;
%! freq = 2 .^ -(1:5);

%!test
%! [f, h] = Frontiere (cwt, freq, 0.45, 0.1);
%! assert (size (f), [100 1]);
%! assert (h, (0:99)' * 2 / 100);
%! for i = [1 2 19 51 100]
%!   expected = fall_off (cwt, freq, 0.45, 0.1, h(i));
%!   assert (f(i), expected, 1e-9 * abs (expected));
%! endfor

%!test  # window cut at both ends, row or column freq
%! f1 = Frontiere (cwt, freq', 0.01, 0.2);
%! f2 = Frontiere (cwt, freq, 0.01, 0.2);
%! assert (f1, f2);
%! assert (f1(7), fall_off (cwt, freq, 0.01, 0.2, 0.12), 1e-9 * abs (f1(7)));
%! f3 = Frontiere (cwt, freq, 0.99, 0.2);
%! assert (f3(7), fall_off (cwt, freq, 0.99, 0.2, 0.12), 1e-9 * abs (f3(7)));

%!test  # one output variable
%! f = Frontiere (cwt, freq, 0.5, 0.1);
%! assert (size (f), [100 1]);
%! Frontiere (cwt, freq, 0.5, 0.1);
%! assert (ans, f);

%!test  # nothing to fit: the sentinel everywhere
%! none = -1e64 * ones (100, 1);
%! assert (Frontiere (cwt, freq, 0.5, 0.01), none);     # the position alone
%! assert (Frontiere (cwt, freq, 0.5, -0.1), none);     # negative epsilon
%! assert (Frontiere (cwt, freq, 3, 0.1), none);        # window past the end
%! assert (Frontiere (cwt, freq, NaN, 0.1), none);
%! assert (Frontiere (cwt(1,:), 0.5, 0.5, 0.2), none);  # a single frequency
%! assert (Frontiere (zeros (5, 0), freq, 0.5, 0.2), none);

%!test  # other classes are read as doubles
%! c = round (100 * cwt);
%! assert (Frontiere (int16 (c), freq, 0.5, 0.1), Frontiere (c, freq, 0.5, 0.1));
%! assert (Frontiere (c, complex (freq, 1), 0.5, 0.1), Frontiere (c, freq, 0.5, 0.1));

%!error <il faut 4 parametre> Frontiere (1, 1, 1)
%!error <il faut 4 parametre> Frontiere (1, 1, 1, 1, 1)
%!error <The first parameter \(cwt\) must be a real matrix> Frontiere (complex (cwt), freq, 0.5, 0.1)
%!error <The first parameter \(cwt\) must be a real matrix> Frontiere ("abc", 1, 0.5, 0.1)
%!error <The second parameter \(freq\) must be a \(1xN\) or \(Nx1\) matrix> Frontiere (cwt, ones (2, 3), 0.5, 0.1)
%!error <The second parameter \(freq\) must be a \(1xN\) or \(Nx1\) matrix> Frontiere (cwt, [], 0.5, 0.1)
%!error <The second parameter \(freq\) must be of the same height than cwt> Frontiere (cwt, freq(1:4), 0.5, 0.1)
%!error <Matrix is not numeric> Frontiere (cwt, "abcde", 0.5, 0.1)
%!error <The third parameter \(x\) must be a scalar> Frontiere (cwt, freq, [0.5 0.6], 0.1)
%!error <The fourth parameter \(epsilon\) must be a scalar> Frontiere (cwt, freq, 0.5, 0.1i)

%!demo
%! ## The frontier at a cusp of exponent 0.4 crosses zero near 0.4; at a
%! ## smooth position it stays above zero.
%! N = 8192; t = (0:N-1) / N;
%! [cwt, freq] = morletcwt (abs (t - 0.5) .^ 0.4 + 0.3 * sin (2*pi*t));
%! [at_cusp, h] = Frontiere (cwt, freq, 0.5, 1.5 / N);
%! smooth = Frontiere (cwt, freq, 0.125, 1.5 / N);
%! plot (h, at_cusp, "-", h, smooth, "--", [0 2], [0 0], ":");
%! xlabel ("exponent h of the grid"); ylabel ("steepest fall-off");
%! title ("Frontiere at a cusp of exponent 0.4 (solid) and at a smooth point");
