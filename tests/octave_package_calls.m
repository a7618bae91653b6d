% OCTAVE_PACKAGE_CALLS  The same calls of every plug-in, for comparing builds.
%
%   RESULTS = octave_package_calls() calls each plug-in on fixed, seeded
%   arguments and returns the results in a struct, one field a call.
%   Whichever build of the plug-ins is first on the path answers.
%
%   SAME = octave_package_calls(SAVED) makes the same calls and says whether
%   every result has the bits of those in the file SAVED (a RESULTS saved
%   as "results"), naming the calls that differ. The package test compares
%   the package's plug-ins with the CMake build's this way.

function results = octave_package_calls (saved)
  if (nargin == 1)
    results = same_bits (load (saved).results, octave_package_calls ());
    return;
  endif
  results = struct ();
  [walk, steps] = levwalk (1.3, 0.4, 0.5, 2, 1e5, 11);
  results.levwalk_walk = walk;
  results.levwalk_steps = steps;
  [results.levwalk_cauchy, ~] = levwalk (1, 0.7, 0, 1, 1e4, 5);

  rand ("seed", 5);
  image = rand (120, 90) + 0.5;
  reference = rand (120, 90) + 0.5;
  measures = {"sum", "var", "ecart", "min", "max", "iso", "riso", "asym", "aplat", ...
              "contrast", "lognorm", "varlog", "rho", "pow", "logpow", "frontmax", ...
              "frontmin", "diffh", "diffv", "diffmin", "diffmax"};
  for k = 1:numel (measures)
    results.(["rugmap_" measures{k}]) = rugmap (image, measures{k}, 4);
    results.(["rugmap_" measures{k} "_reference"]) = ...
      rugmap (image, measures{k}, 3, reference, measures{k});
  endfor

  results.stablefit = zeros (1, 4);
  [results.stablefit(1), results.stablefit(2), results.stablefit(3), ...
   results.stablefit(4)] = stablefit (steps);
  results.stabletail = stabletail (abs (steps), 300);
  results.stablecov = stablecov (steps(1:2:end), steps(2:2:end), 500, 1.3);

  randn ("seed", 9);
  cwt = abs (randn (8, 512)) + 0.1;
  freq = 2 .^ -(2:9);
  [results.frontiere, ~] = Frontiere (cwt, freq, 0.5, 0.1);
  results.exponentprofile = exponentprofile (cwt, freq);
endfunction

function same = same_bits (expected, got)
  names = fieldnames (expected);
  differ = {};
  for k = 1:numel (names)
    a = expected.(names{k});
    b = got.(names{k});
    if (! (isequal (size (a), size (b))
           && isequal (typecast (a(:), "uint64"), typecast (b(:), "uint64"))))
      differ{end+1} = names{k};
    endif
  endfor
  same = isempty (differ);
  if (same)
    printf ("the %d results have the same bits\n", numel (names));
  else
    printf ("results that differ: %s\n", strjoin (differ, " "));
  endif
endfunction
