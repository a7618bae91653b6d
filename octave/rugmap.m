% RUGMAP  Pointwise regularity map of an image.
%
%   EXPONENTS = rugmap(IMAGE)
%   EXPONENTS = rugmap(IMAGE, MEASURE)
%   EXPONENTS = rugmap(IMAGE, MEASURE, RESOLUTIONS)
%   EXPONENTS = rugmap(IMAGE, MEASURE, RESOLUTIONS, REFIMAGE)
%   EXPONENTS = rugmap(IMAGE, MEASURE, RESOLUTIONS, REFIMAGE, REFMEASURE)
%
%   For every pixel, rugmap evaluates a grain measure on grains of radius
%   k = 0, 1, ..., NRES around the pixel and fits, by least squares on
%   logarithmic scales, the exponent of that measure.
%
%   Plain mode (one to three arguments): the exponent is the slope of
%   log(measure at radius k) against log(2k+1), the log of the grain side.
%   Reference mode (four or five arguments): REFIMAGE, of the size of IMAGE,
%   is measured on the same grains with REFMEASURE, and the exponent is the
%   slope of log(measure) against log(reference measure).
%
%   IMAGE        real matrix, of any numeric class (read as doubles).
%   MEASURE      measure name (below), default 'sum'.
%   RESOLUTIONS  real scalar, truncated toward zero to NRES (0 or more),
%                default 1.
%   REFIMAGE     real matrix of the same size as IMAGE.
%   REFMEASURE   measure name for REFIMAGE, default 'sum' (whatever MEASURE).
%   EXPONENTS    matrix of the size of IMAGE; element (y, x) belongs to
%                pixel (y, x). Arguments after the fifth are ignored.
%
%   A pixel gets 0 where the measure is not above 1e-10 on the pixel alone
%   (radius 0) or, in plain mode, on its largest grain, and so wherever its
%   largest grain leaves the image; in reference mode also where the
%   reference measure hardly changes across the radii. With NRES = 0 plain
%   mode has nothing to fit against: NaN where the measure is positive.
%   So 'ecart', 'riso', 'aplat', 'lognorm', 'varlog' and 'logpow', which
%   are 0 (-2 for 'aplat') on a single pixel, give a map of zeros for every
%   image, in both modes.
%
%   Centred grains: the (2k+1) x (2k+1) square around the pixel.
%     'sum'       mean of the values
%     'var'       mean of the squared values (about zero)
%     'ecart'     mean absolute deviation from the mean
%     'min'       smallest value above 1e-7 (the top-left value if it is not)
%     'max'       largest value
%     'iso'       fraction of values within 2 of the mean
%     'riso'      fraction of values within 2 standard deviations of the mean
%     'asym'      mean of cubes over (mean of squares)^1.5
%     'aplat'     mean of fourth powers over (mean of squares)^2, minus 3
%     'contrast'  mean of squares over the squared mean
%     'lognorm'   mean log of the positive values minus log of the mean
%     'varlog'    variance of the logs of the positive values
%     'rho'       arithmetic mean over geometric mean
%     'pow'       mean of squares of the positive values over squared mean
%     'logpow'    mean squared log minus squared mean log (positive values)
%   Split grains: the 2(k+1) x 2(k+1) block whose centre is the pixel's
%   top-left corner, cut into upper/lower and left/right halves.
%     'frontmax'  largest ratio of the means of two opposite halves
%     'frontmin'  smallest ratio of the means of two opposite halves
%     'diffh'     |left - right| / (left + right) of the half means
%     'diffv'     |upper - lower| / (upper + lower) of the half means
%     'diffmin'   smaller of the two normalised differences
%     'diffmax'   larger of the two normalised differences
%
%   Choosing a measure
%     'diffh', 'diffv' and 'diffmax' read the exponent h of an odd cusp,
%     one that changes sign across it like sign(t)*abs(t)^h, lying between
%     two pixel columns ('diffh'; two rows for 'diffv'): at the pixel right
%     of it (below it), whose split grains are centred on the cusp. The
%     other measures do not (they read about 0 there, or values set by the
%     image's offset). An even cusp abs(t)^h reads 0 there: its half means
%     are equal.
%     In plain mode the half means grow as k+1 while the fit is against the
%     side 2k+1, so these measures read about a(NRES)*h - 0.02, where
%     a(NRES) is the slope of log(k+1) on log(2k+1) for k = 0..NRES:
%     0.705, 0.747, 0.787, 0.820 and 0.858 at NRES 3, 5, 8, 12 and 20.
%     Reference mode against a ramp removes that factor: with REFIMAGE
%     1 + x + y (x, y from meshgrid) and REFMEASURE the same measure, whose
%     value grows exactly as k+1, they read h less 0.01 to 0.04 at NRES 3
%     to 20, and smooth regions read about 1 or more (a(NRES) times that in
%     plain mode).
%     A random field scatters pixel by pixel: on fractional Brownian
%     surfaces the interquartile range of single pixels is 0.35 to 0.7, so
%     read medians over regions; even these fall short at small H.
%     'iso' counts the values within an absolute 2 of the grain mean, so
%     its map depends on the image's units.
%
%   Example
%     [x, y] = meshgrid (0:127);
%     % odd cusp of exponent 0.3 between columns 64 and 65
%     img = 10 + sign (x - 63.5) .* abs ((x - 63.5) / 64) .^ 0.3;
%     h = rugmap (img, 'diffh', 5, 1 + x + y, 'diffh');
%     h(64, 65)                        % 0.27
%     p = rugmap (img, 'diffh', 5);
%     p(64, 65)                        % 0.20, about 0.747*0.3 - 0.02
%     imagesc (h, [0 2]); colorbar; title ('diffh against the ramp');
%
%   See also demo_rugmap.

%!test
%! % nine values summing to 27 around a centre of 1: ln 3 / ln 3
%! img = [4 3 3; 4 1 3; 3 3 3];
%! assert (rugmap (img), [0 0 0; 0 1 0; 0 0 0]);
%! assert (rugmap (img, 'sum'), rugmap (img));
%! assert (rugmap (img, 'sum', 1), rugmap (img));

%!test
%! % element (y, x) is pixel (y, x): the two-radius slope, computed here
%! rand ('seed', 7);
%! img = rand (4, 6) + 0.5;
%! m = rugmap (img, 'sum', 1);
%! assert (size (m), [4 6]);
%! inner = (log (conv2 (img, ones (3) / 9, 'valid')) - log (img(2:3, 2:5))) / log (3);
%! assert (m(2:3, 2:5), inner, 1e-13);
%! assert (m([1 4], :), zeros (2, 6));
%! assert (m(:, [1 6]), zeros (4, 2));

%!test
%! % an 8-bit image, as image readers return it, reads as its doubles
%! img = uint8 (reshape (mod ((0:47) * 37, 251), 6, 8));
%! for name = {'sum', 'max', 'frontmax', 'contrast'}
%!   assert (rugmap (img, name{1}, 2), rugmap (double (img), name{1}, 2));
%! end
%! assert (any (rugmap (img, 'max', 1)(:) != 0));

%!test
%! % the same variable as image and reference image: exactly 1 inside,
%! % and neither variable is changed
%! rand ('seed', 3);
%! a = rand (5, 7) + 1;
%! keep = a;
%! b = a;
%! m = rugmap (a, 'var', 1, a, 'var');
%! assert (a, keep);
%! assert (b, keep);
%! assert (m(2:4, 2:6), ones (3, 5));
%! assert (m([1 5], :), zeros (2, 7));

%!test
%! % four arguments: the reference measure is 'sum' whatever the measure
%! rand ('seed', 5);
%! a = rand (7) + 1;
%! r = rand (7) + 1;
%! assert (rugmap (a, 'max', 2, r), rugmap (a, 'max', 2, r, 'sum'));
%! assert (rugmap (a, 'max', 2, r, 'var', 'ignored', 6), rugmap (a, 'max', 2, r, 'var'));

%!test
%! % resolutions truncate toward zero; one radius gives NaN where measured
%! img = magic (6);
%! assert (rugmap (img, 'var', 2.9), rugmap (img, 'var', 2));
%! assert (! isequal (rugmap (img, 'var', 2.9), rugmap (img, 'var', 3)));
%! assert (all (isnan (rugmap (img, 'sum', -0.5)(:))));

%!test
%! % a failed call leaves its arguments as they were
%! a = magic (4) + 0.5;
%! keep = a;
%! try
%!   rugmap (a, 'sum', 1, a, 'nope');
%! catch
%! end
%! assert (a, keep);

%!test
%! % measures that are 0 on a single pixel give zeros, in both modes
%! rand ('seed', 11);
%! img = rand (12, 10) + 0.5;
%! ref = rand (12, 10) + 0.5;
%! for name = {'ecart', 'riso', 'aplat', 'lognorm', 'varlog', 'logpow'}
%!   assert (rugmap (img, name{1}, 3), zeros (12, 10));
%!   assert (rugmap (img, name{1}, 3, ref, 'max'), zeros (12, 10));
%!   assert (rugmap (img, 'max', 3, ref, name{1}), zeros (12, 10));
%! end
%! assert (any (rugmap (img, 'max', 3, ref, 'max')(:) != 0));

%!test
%! % odd cusp of exponent h between columns 40 and 41, read at column 41:
%! % plain mode about a(nres)*h - 0.02, against the ramp h less 0.01 to 0.04;
%! % 'diffmax' as 'diffh', and 'diffv' on the transposed image
%! [x, y] = meshgrid (0:79, 0:59);
%! ramp = 1 + x + y;
%! rows = 10:50;
%! for nres = [3 8]
%!   a = polyfit (log (2 * (0:nres) + 1), log ((0:nres) + 1), 1)(1);
%!   for h = [0.2 0.5 0.8]
%!     img = 10 + sign (x - 39.5) .* abs ((x - 39.5) / 40) .^ h;
%!     plain = rugmap (img, 'diffh', nres);
%!     ref = rugmap (img, 'diffh', nres, ramp, 'diffh');
%!     assert (plain(rows, 41), (a * h - 0.02) * ones (numel (rows), 1), 0.03);
%!     assert (ref(rows, 41), (h - 0.025) * ones (numel (rows), 1), 0.02);
%!     assert (rugmap (img, 'diffmax', nres, ramp, 'diffmax'), ref, 1e-12);
%!     assert (rugmap (img.', 'diffv', nres, ramp.', 'diffv'), ref.', 1e-12);
%!   end
%! end

%!test
%! % an even cusp between two columns has equal halves there: 0
%! [x, y] = meshgrid (0:79, 0:59);
%! img = 10 + abs ((x - 39.5) / 40) .^ 0.5;
%! assert (rugmap (img, 'diffh', 5)(10:50, 41), zeros (41, 1));
%! assert (rugmap (img, 'diffh', 5, 1 + x + y, 'diffh')(10:50, 41), zeros (41, 1));

%!test
%! % 'iso' uses an absolute tolerance of 2: its map changes with the units
%! [x, y] = meshgrid (0:15);
%! img = 5 + 0.01 * (x + y);
%! assert (rugmap (img, 'iso', 2)(3:14, 3:14), zeros (12));
%! assert (all (rugmap (1000 * img, 'iso', 2)(3:14, 3:14)(:) < -0.5));

%!assert (size (rugmap (zeros (0, 3))), [0 3])
%!assert (size (rugmap (zeros (2, 0), 'diffmax', 4)), [2 0])
%!assert (rugmap (ones (3, 4), 'sum', 1e9), zeros (3, 4))

%!error <You must at least specify a matrix to analyse> rugmap ()
%!error <Input signal must be a real matrix> rugmap (complex (ones (3), 1))
%!error <Input signal must be a real matrix> rugmap (true (3))
%!error <Input signal must be a real matrix> rugmap ({1})
%!error <The second parameter is the measure, it must be a string> rugmap (ones (3), 1)
%!error <The second parameter is the measure, it must be a string> rugmap (ones (3), '')
%!error <The measure name is not valid> rugmap (ones (3), 'Sum')
%!error <The third parameter is the number of resolutions. It must be a real scalar> rugmap (ones (3), 'sum', [1 2])
%!error <The third parameter is the number of resolutions. It must be a real scalar> rugmap (ones (3), 'sum', 1i)
%!error <The number of resolutions must be between 0 and 2147483647> rugmap (ones (3), 'sum', -1)
%!error <The number of resolutions must be between 0 and 2147483647> rugmap (ones (3), 'sum', NaN)
%!error <Input Reference image  must be a real matrix> rugmap (ones (3), 'sum', 1, 'abc')
%!error <Input Reference image and input image must have the same dimensions> rugmap (ones (2, 3), 'sum', 1, ones (3, 2))
%!error <The fifth parameter is the ref.measure, it must be a string> rugmap (ones (3), 'sum', 1, ones (3), 2)
%!error <The reference measure name is not valid> rugmap (ones (3), 'sum', 1, ones (3), 'summ')

%!demo
%! % Odd cusps between columns 64 and 65 whose exponent grows from 0.1 at
%! % the top row to 0.9 at the bottom, read with 'diffh' against a ramp at
%! % the column right of the cusps; smooth parts read about 1.
%! [x, y] = meshgrid (0:127);
%! h = 0.1 + 0.8 * y / 127;
%! img = 10 + sign (x - 63.5) .* abs ((x - 63.5) / 64) .^ h;
%! map = rugmap (img, 'diffh', 5, 1 + x + y, 'diffh');
%! rows = 7:122;
%! clf;
%! subplot (1, 2, 1);
%! imagesc (map, [0 1.5]); axis image; colorbar;
%! title ('rugmap (img, ''diffh'', 5, 1 + x + y, ''diffh'')');
%! subplot (1, 2, 2);
%! plot (h(rows, 1), map(rows, 65), 'o', [0 1], [0 1], 'k-');
%! xlabel ('exponent of the cusp'); ylabel ('exponent read at column 65');
%! axis ([0 1 0 1]);
