function [cwt, freq] = morletcwt(x, varargin)
% morletcwt  Modulus of an analytic Morlet wavelet transform.
%
% [cwt, freq] = morletcwt (x)
% [cwt, freq] = morletcwt (x, name, value, ...)
%
% The continuous wavelet transform of the real signal x (a vector of N
% samples) with the analytic Morlet wavelet: the Morlet wavelet
% pi^(-1/4) exp(i omega0 t) exp(-t^2/2) kept to its positive frequencies,
% whose Fourier transform is pi^(-1/4) sqrt(2 pi) exp(-(w - omega0)^2/2) for
% w > 0 and 0 for w <= 0 (it differs from the Morlet wavelet by less than
% 1e-8 at omega0 = 6, and has zero mean exactly). Row k of cwt
% holds the modulus of the coefficients at frequency freq(k) for every
% position, one column per sample: cwt is numel(freq)-by-N. freq is a
% column in cycles per sample, from the highest down; it is the convention
% exponentprofile and Frontiere expect.
%
% The wavelet at frequency f has the scale s = omega0/(2*pi*f) samples (the
% peak of its spectrum lies at f), and the coefficients are normalised by
% 1/sqrt(s):
%   cwt(k, b) = | s^(-1/2) sum_t x(t) conj(psi((t - b)/s)) |.
% With this normalisation the modulus near a point of Hoelder exponent H
% grows like s^(H + 1/2), which is what the searches of exponentprofile and
% the grid of Frontiere assume. It is computed through the FFT, all
% frequencies in one pass (a signal of 65,536 samples takes a fraction of
% a second).
%
% Choices, as name/value pairs (defaults are those that read exponents):
%   "periods"   [shortest longest] periods in samples, 1/freq; default
%               [16 N/8]. Shorter periods see the sampling, longer ones
%               see the ends and little of the signal.
%   "voices"    frequencies per octave, default 4. The span in octaves
%               matters more to the exponents than the density.
%   "omega0"    the centre frequency of the wavelet in radians, default 6
%               (large enough for the wavelet to have zero mean).
%   "normalise" "sqrt" (default) for 1/sqrt(s), or "scale" for 1/s: the
%               modulus then grows like s^H, and every exponent the
%               searches read drops by exactly 0.5.
%   "ends"      "mirror" (default): the signal is continued by its mirror
%               image at both ends, so the ends make no jump (only a
%               kink); "periodic": continued by itself, as the FFT does.
%
% Use the modulus: a real wavelet (Mexican hat, real Morlet) gives
% coefficients that pass through zero near every point, whose logarithms
% dip without bound and make the exponents of rough signals read high and
% scatter widely.
%
% Example:
%   N = 8192; t = (0:N-1)/N;
%   x = abs (t - 0.5) .^ 0.4;                 % a cusp of exponent 0.4
%   [cwt, freq] = morletcwt (x);
%   h = exponentprofile (cwt, freq);          % dips to about 0.4 at t = 0.5
%
% See also exponentprofile, Frontiere, demo_profile.

  if nargin < 1 || ~isnumeric(x) || ~isreal(x) || ~isvector(x)
    error('morletcwt: x must be a real numeric vector');
  end
  x = double(x(:).');
  if ~all(isfinite(x))
    error('morletcwt: x must not hold NaN or Inf');
  end
  N = numel(x);

  periods = [16, N/8];
  voices = 4;
  omega0 = 6;
  normalise = 'sqrt';
  ends = 'mirror';
  if mod(numel(varargin), 2) ~= 0
    error('morletcwt: options come as name/value pairs');
  end
  for k = 1:2:numel(varargin)
    name = varargin{k};
    value = varargin{k+1};
    if ~ischar(name)
      error('morletcwt: an option name must be text');
    end
    switch lower(name)
      case 'periods'
        if ~isnumeric(value) || ~isreal(value) || numel(value) ~= 2 ...
            || ~all(isfinite(value)) || ~(value(1) >= 2 && value(1) <= value(2))
          error('morletcwt: periods must be [shortest longest] with 2 <= shortest <= longest');
        end
        periods = double(value(:).');
      case 'voices'
        if ~isnumeric(value) || ~isscalar(value) || ~isreal(value) ...
            || ~(value >= 1 && value == fix(value))
          error('morletcwt: voices must be a whole number, 1 or more');
        end
        voices = double(value);
      case 'omega0'
        if ~isnumeric(value) || ~isscalar(value) || ~isreal(value) ...
            || ~(value >= 5 && isfinite(value))
          error('morletcwt: omega0 must be a finite number, 5 or more');
        end
        omega0 = double(value);
      case 'normalise'
        if ~ischar(value) || ~any(strcmp(value, {'sqrt', 'scale'}))
          error('morletcwt: normalise must be "sqrt" or "scale"');
        end
        normalise = value;
      case 'ends'
        if ~ischar(value) || ~any(strcmp(value, {'mirror', 'periodic'}))
          error('morletcwt: ends must be "mirror" or "periodic"');
        end
        ends = value;
      otherwise
        error('morletcwt: unknown option "%s"', name);
    end
  end
  if periods(2) < periods(1)
    error('morletcwt: the signal is too short for the periods %g to N/8: give "periods"', ...
          periods(1));
  end

  % The longest period is kept when it falls on the grid up to rounding.
  count = floor(voices * log2(periods(2) / periods(1)) + 1e-9) + 1;
  period = periods(1) * 2 .^ ((0:count-1)' / voices);
  freq = 1 ./ period;
  scale = omega0 * period / (2*pi);

  if strcmp(ends, 'mirror')
    extended = [x, fliplr(x)];  % its periodic continuation is mirrored at both ends
  else
    extended = x;
  end
  M = numel(extended);
  spectrum = fft(extended);
  if strcmp(normalise, 'sqrt')
    gain = sqrt(scale);
  else
    gain = ones(size(scale));
  end
  cwt = zeros(count, N);
  filtered = zeros(1, M);
  band = [];
  for row = 1:count
    % The positive-frequency bins where the wavelet is above 1e-17 of its
    % peak, |s w - omega0| < 8.9; the others stay 0.
    first = max(1, ceil((omega0 - 8.9) / scale(row) * M / (2*pi)));
    last = min(ceil(M/2) - 1, floor((omega0 + 8.9) / scale(row) * M / (2*pi)));
    filtered(band + 1) = 0;
    band = first:last;
    w = 2*pi * band / M;
    filtered(band + 1) = spectrum(band + 1) .* (pi^(-1/4) * sqrt(2*pi) * exp(-(scale(row) * w - omega0) .^ 2 / 2));
    coefficients = ifft(filtered);
    cwt(row,:) = gain(row) * abs(coefficients(1:N));
  end
end

%!test  # shape, frequencies and the default grid
%! x = randn (1, 1024);
%! [c, f] = morletcwt (x);
%! assert (size (f), [13 1]);                 # 16 to 128: 3 octaves, 4 voices
%! assert (f, 1 ./ (16 * 2 .^ ((0:12)' / 4)), 1e-15);
%! assert (size (c), [13 1024]);
%! assert (all (c(:) >= 0));
%! [c2, f2] = morletcwt (x', "periods", [8 64], "voices", 2);
%! assert (f2, 1 ./ [8; 8*sqrt(2); 16; 16*sqrt(2); 32; 32*sqrt(2); 64], 1e-15);
%! assert (size (c2), [7 1024]);

%!test  # a sine is seen at its own frequency, with the modulus a wavelet of
%! # unit L2 norm gives: sqrt(s) pi^(-1/4) sqrt(2 pi) / 2 for a unit sine
%! N = 4096; period = 32;
%! x = sin (2*pi*(0:N-1) / period);
%! [c, f] = morletcwt (x, "periods", [16 64], "voices", 8, "ends", "periodic");
%! [~, peak] = max (c(:, N/2));
%! assert (1 / f(peak), period, 1e-9);
%! s = 6 * period / (2*pi);
%! assert (c(peak, N/2), sqrt (s) * pi^(-1/4) * sqrt (2*pi) / 2, 1e-3 * c(peak, N/2));
%! assert (std (c(peak,:)) < 1e-6 * mean (c(peak,:)));   # the same at every position

%!test  # the normalisation: 1/s divides each row by sqrt(s)
%! x = cumsum (randn (1, 2048));
%! [a, f] = morletcwt (x);
%! b = morletcwt (x, "normalise", "scale");
%! s = 6 ./ (2*pi*f);
%! assert (b, a ./ sqrt (s), 1e-12 * max (abs (a(:))));

%!test  # mirrored ends: a ramp shows no jump at its ends, the periodic one does
%! x = linspace (0, 1, 2048);
%! mirror = morletcwt (x);
%! periodic = morletcwt (x, "ends", "periodic");
%! assert (mirror(1,1) < 0.01 * periodic(1,1));

%!test  # a cusp: log-modulus against log-scale grows with slope H + 1/2
%! N = 8192; t = (0:N-1) / N;
%! [c, f] = morletcwt (abs (t - 0.5) .^ 0.4);
%! p = polyfit (log (1 ./ f), log (c(:, N/2 + 1)), 1);
%! assert (p(1), 0.9, 0.03);

%!error <x must be a real numeric vector> morletcwt ()
%!error <x must be a real numeric vector> morletcwt (ones (4))
%!error <x must be a real numeric vector> morletcwt ([1 2i 3])
%!error <x must not hold NaN or Inf> morletcwt ([1 NaN 3])
%!error <too short for the periods 16 to N/8> morletcwt (ones (1, 100))
%!error <periods must be> morletcwt (ones (1, 1000), "periods", [64 16])
%!error <voices must be a whole number> morletcwt (ones (1, 1000), "voices", 0.5)
%!error <omega0 must be a finite number, 5 or more> morletcwt (ones (1, 1000), "omega0", 1)
%!error <normalise must be "sqrt" or "scale"> morletcwt (ones (1, 1000), "normalise", "l1")
%!error <ends must be "mirror" or "periodic"> morletcwt (ones (1, 1000), "ends", "zero")
%!error <unknown option "scales"> morletcwt (ones (1, 1000), "scales", 4)
%!error <name/value pairs> morletcwt (ones (1, 1000), "voices")

%!demo
%! ## The log-modulus of the transform of a signal with a cusp of exponent
%! ## 0.4 at t = 1/2: the cone of large coefficients points at the cusp.
%! N = 4096; t = (0:N-1) / N;
%! [cwt, freq] = morletcwt (abs (t - 0.5) .^ 0.4 + 0.3 * sin (2*pi*t));
%! imagesc (t, log2 (1 ./ freq), log (cwt));
%! xlabel ("t"); ylabel ("log2 of the period in samples");
%! title ("log |morletcwt| of a cusp of exponent 0.4 on a slow sine");
