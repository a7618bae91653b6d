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
%   Example
%     img = abs(cumsum(cumsum(randn(128), 1), 2)) + 1;
%     h = rugmap(img, 'ecart', 4);
%     imagesc(h); colorbar; title('ecart exponents');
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
%! assert (rugmap (img, 'ecart', 2.9), rugmap (img, 'ecart', 2));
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
