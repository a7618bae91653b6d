## Part of bench/stablefit_bench.sh: draws the samples with seeded levwalk
## calls, writes them for the Python side, and fits each with stablefit
## (regression and quantile start), timing every call.
## Expects in the caller's workspace: out (a folder), reps, n, laws (rows of
## S1 alpha, beta), ml_n (size of the extra sample for the ML anchor).
function stablefit_bench (out, reps, n, laws, ml_n)
  ## levwalk's arguments for S1(alpha, beta, 1, 0), alpha ~= 1, 2: the
  ## inverse of the mapping in help levwalk.
  function [b, s] = levwalk_args (alpha, beta1)
    theta = atan (beta1 * tan (pi * alpha / 2));
    b = theta / ((pi / 2) * (1 - abs (1 - alpha)));
    s = 1 / cos (theta) ^ (1 / alpha);
  endfunction

  f = fopen (fullfile (out, "samples.bin"), "w");
  r = fopen (fullfile (out, "ours.csv"), "w");
  fprintf (r, "law,rep,method,alpha,beta,sigma,mu,seconds\n");
  stablefit (randn (100, 1));  # loaded before the clock runs
  for i = 1:rows (laws)
    [b, s] = levwalk_args (laws(i, 1), laws(i, 2));
    for k = 1:reps
      [~, x] = levwalk (laws(i, 1), b, 0, s, n, 1000 * i + k);
      fwrite (f, x, "double");
      tic; [a1, b1, s1, m1] = stablefit (x); t1 = toc;
      tic; [a2, b2, s2, m2] = stablefit (x, "quantile"); t2 = toc;
      fprintf (r, "%d,%d,regression,%.17g,%.17g,%.17g,%.17g,%.9g\n", i, k, a1, b1, s1, m1, t1);
      fprintf (r, "%d,%d,quantile,%.17g,%.17g,%.17g,%.17g,%.9g\n", i, k, a2, b2, s2, m2, t2);
    endfor
  endfor
  fclose (f);
  ## The maximum-likelihood anchor's sample: S1(1.5, 0.5, 1, 0).
  [b, s] = levwalk_args (1.5, 0.5);
  [~, x] = levwalk (1.5, b, 0, s, ml_n, 99);
  f = fopen (fullfile (out, "ml_sample.bin"), "w");
  fwrite (f, x, "double");
  fclose (f);
  tic; [a1, b1, s1, m1] = stablefit (x); t1 = toc;
  tic; [a2, b2, s2, m2] = stablefit (x, "quantile"); t2 = toc;
  fprintf (r, "0,1,regression,%.17g,%.17g,%.17g,%.17g,%.9g\n", a1, b1, s1, m1, t1);
  fprintf (r, "0,1,quantile,%.17g,%.17g,%.17g,%.17g,%.9g\n", a2, b2, s2, m2, t2);
  fclose (r);

  ## One call on 10,000 values from Octave: the median of many.
  [b, s] = levwalk_args (1.5, 0.5);
  [~, x] = levwalk (1.5, b, 0, s, 10000, 7);
  calls = 301;
  t = zeros (calls, 1);
  for k = 1:calls
    tic; stablefit (x); t(k) = toc;
  endfor
  q = zeros (calls, 1);
  for k = 1:calls
    tic; stablefit (x, "quantile"); q(k) = toc;
  endfor
  f = fopen (fullfile (out, "call.txt"), "w");
  fprintf (f, "%.9g %.9g %d\n", median (t), median (q), calls);
  fclose (f);
endfunction
