function build_matlab (outdir)
% BUILD_MATLAB  Build the plug-ins with MATLAB's mex command.
%   build_matlab            puts the plug-ins in <project>/build/matlab
%   build_matlab(outdir)    puts them in outdir
% The plug-ins use the separate-complex API (mex -R2017b). The help texts in
% octave/ serve MATLAB too: they are copied beside the plug-ins.
root = fileparts(fileparts(mfilename('fullpath')));
if nargin < 1
  outdir = fullfile(root, 'build', 'matlab');
end
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
% name seen by MATLAB, source folder, gateway; a folder's other gateways are
% compiled in too and left unused.
plugins = {'levwalk',    'levwalk',   'LAB_levwalk'
           'stablefit',  'levwalk',   'LAB_stablefit'
           'stabletail', 'levwalk',   'LAB_stabletail'
           'stablecov',  'levwalk',   'LAB_stablecov'
           'rugmap',     'rugmap',    'LAB_rugmap'
           'Frontiere',  'frontiere', 'LAB_frontiere'};
for k = 1:size(plugins, 1)
  [name, folder, gateway] = plugins{k, :};
  files = dir(fullfile(root, folder, '*.cpp'));
  sources = fullfile(root, folder, {files.name});
  sources = [sources, {fullfile(root, 'interface', 'matrix_interface.cpp'), ...
                       fullfile(root, 'interface', 'entry.cpp')}];
  mex('-R2017b', ['-I' root], ['-DPLUGIN_GATEWAY=' gateway], ['-DPLUGIN_NAME=' name], ...
      'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -pthread', ...
      'LDFLAGS=$LDFLAGS -pthread', '-outdir', outdir, '-output', name, sources{:});
  copyfile(fullfile(root, 'octave', [name '.m']), outdir);
end
fprintf('Plug-ins built in %s: addpath(''%s'')\n', outdir, outdir);
end
