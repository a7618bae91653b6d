function build_matlab (outdir)
% BUILD_MATLAB  Build the plug-ins with MATLAB's mex command.
%   build_matlab            puts the plug-ins in <project>/build/matlab
%   build_matlab(outdir)    puts them in outdir
% The plug-ins and flags come from scripts/plugins.tsv and scripts/flags.txt,
% the tables the CMake build reads too. The plug-ins use the
% separate-complex API (mex -R2017b). The help texts and functions in
% octave/ serve MATLAB too: they are copied beside the plug-ins.
root = fileparts(fileparts(mfilename('fullpath')));
if nargin < 1
  outdir = fullfile(root, 'build', 'matlab');
end
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
plugins = read_table(fullfile(root, 'scripts', 'plugins.tsv'));
flags = read_table(fullfile(root, 'scripts', 'flags.txt'));
compile = strjoin(flag_words(flags, 'compile'), ' ');
link = strjoin(flag_words(flags, 'link'), ' ');
gateways = fullfile(root, plugins(:, 3));
for k = 1:size(plugins, 1)
  [name, folder, gateway_source, gateway] = plugins{k, 1:4};
  % The folder's kernels: its sources that are nobody's gateway.
  files = dir(fullfile(root, folder, '*.cpp'));
  sources = fullfile(root, folder, {files.name});
  sources = setdiff(sources, gateways);
  sources = [sources, {fullfile(root, gateway_source), ...
                       fullfile(root, 'interface', 'matrix_interface.cpp'), ...
                       fullfile(root, 'interface', 'entry.cpp')}];
  mex('-R2017b', ['-I' root], ['-DPLUGIN_GATEWAY=' gateway], ['-DPLUGIN_NAME=' name], ...
      ['CXXFLAGS=$CXXFLAGS ' compile], ['LDFLAGS=$LDFLAGS ' link], ...
      '-outdir', outdir, '-output', name, sources{:});
end
files = dir(fullfile(root, 'octave', '*.m'));
for k = 1:numel(files)
  copyfile(fullfile(root, 'octave', files(k).name), outdir);
end
fprintf('Plug-ins built in %s: addpath(''%s'')\n', outdir, outdir);
end

% The lines of a table that are not comments, split into words.
function rows = read_table (file)
text = fileread(file);
lines = regexp(text, '\r?\n', 'split');
lines = lines(~cellfun(@isempty, strtrim(lines)));
lines = lines(~strncmp(strtrim(lines), '#', 1));
rows = cell(numel(lines), 0);
for k = 1:numel(lines)
  words = regexp(strtrim(lines{k}), '\s+', 'split');
  rows(k, 1:numel(words)) = words;
end
end

function words = flag_words (rows, kind)
row = rows(strcmp(rows(:, 1), kind), :);
words = row(2:end);
words = words(~cellfun(@isempty, words));
end
