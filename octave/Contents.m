% Regularity of images and signals, stable random walks.
%
% Image regularity
%   rugmap          - Pointwise regularity map of an image.
%
% Signal regularity
%   Frontiere       - Steepest fall-off of a wavelet transform around a position.
%   exponentprofile - Pointwise exponents of a signal from its wavelet transform.
%   morletcwt       - Modulus of an analytic Morlet wavelet transform.
%
% Stable laws and random walks
%   levwalk         - Random walk with independent stable-law increments.
%   stablefit       - Fit a stable law to a sample.
%   stabletail      - Tail index of a sample from two upper order statistics.
%   stablecov       - Covariation of a bivariate heavy-tailed sample.
%
% Demonstrations (each saves a picture and checks what it reads)
%   demo_rugmap     - The exponent of cusp lines and of fractional Brownian surfaces.
%   demo_frontiere  - Frontiere at cusps of four exponents and at a smooth point.
%   demo_profile    - Exponent profiles of signals of known regularity.
%   demo_levwalk    - Stable walks, and increments against the exact density.
%   demo_stablefit  - The law of seeded levwalk samples read back.
%
% The compiled functions come with help (help rugmap), tests (test rugmap)
% and demos (demo rugmap).
