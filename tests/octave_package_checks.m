% OCTAVE_PACKAGE_CHECKS  Check the loaded regularity package as a user meets it.
%
%   OK = octave_package_checks(PICTURES) checks every function the package
%   installed: it is listed in the package's INDEX and in Contents.m, and
%   every name listed there is installed; help gives its text, whose block
%   is made of % lines that MATLAB reads too; lookfor finds it from the
%   first sentence of that text; test passes; every demo block draws a
%   figure that prints to a PNG picture in PICTURES. The demo_* functions
%   are run whole instead (their own checks raise an error when a result
%   is wrong), each writing its pictures into a folder of its own. Every
%   failure is printed; OK is true when there was none.

function ok = octave_package_checks (pictures)
  warning ("off", "Octave:gnuplot-graphics");
  set (0, "defaultfigurevisible", "off");
  mkdir (pictures);
  failures = {};

  desc = pkg ("list", "regularity"){1};
  [names, files] = installed_functions (desc);
  printf ("installed: %s\n", strjoin (names, " "));
  failures = [failures, same_names("INDEX", index_names (desc), names)];
  failures = [failures, same_names("Contents.m", contents_names (desc), names)];

  for k = 1:numel (names)
    name = names{k};
    failures = [failures, check_help(name, files{k})];
    if (strncmp (name, "demo_", 5))
      failures = [failures, run_demo_function(name, pictures)];
    else
      failures = [failures, check_tests(name), check_demos(name, pictures)];
    endif
  endfor

  ok = isempty (failures);
  if (ok)
    printf ("all %d functions pass\n", numel (names));
  else
    printf ("FAILED: %s\n", failures{:});
  endif
endfunction

% The .m files and plug-ins of the package's folders, by name; a plug-in's
% file is its help stub.
function [names, files] = installed_functions (desc)
  listing = [glob(fullfile (desc.dir, "*.m")); glob(fullfile (desc.dir, "*", "*.m"));
             glob(fullfile (desc.dir, "*", "*.mex"))];
  if (isfield (desc, "archprefix"))
    listing = [listing; glob(fullfile (desc.archprefix, "*", "*.m"));
               glob(fullfile (desc.archprefix, "*", "*.mex"))];
  endif
  listing = unique (listing);
  [~, base, ext] = cellfun (@fileparts, listing, "uniformoutput", false);
  names = setdiff (unique (base), {"Contents"})';
  files = cell (size (names));
  for k = 1:numel (names)
    stub = listing(strcmp (base, names{k}) & strcmp (ext, ".m"));
    files{k} = "";
    if (numel (stub) == 1)
      files{k} = stub{1};
    endif
  endfor
endfunction

% Function names are the indented words after the first line.
function names = index_names (desc)
  lines = strsplit (fileread (fullfile (desc.dir, "packinfo", "INDEX")), "\n",
                    "collapsedelimiters", false);
  lines = lines(2:end);
  names = strsplit (strtrim (strjoin (lines(strncmp (lines, " ", 1)), " ")));
endfunction

% Contents.m lists one function a line: "%   name  - what it does".
function names = contents_names (desc)
  text = fileread (fullfile (desc.dir, "Contents.m"));
  names = regexp (text, '(?m)^%\s+(\w+)\s+-\s', "tokens");
  names = cellfun (@(t) t{1}, names, "uniformoutput", false);
endfunction

function failures = same_names (where, listed, installed)
  failures = {};
  for name = setdiff (installed, listed)
    failures{end+1} = sprintf ("%s is installed but not listed in %s", name{1}, where);
  endfor
  for name = setdiff (listed, installed)
    failures{end+1} = sprintf ("%s lists %s, which is not installed", where, name{1});
  endfor
endfunction

% MATLAB's help shows the first block of % lines (after the function line, if
% any); a # line there would end it or show as code.
function failures = check_help (name, file)
  failures = {};
  if (isempty (file))
    failures{end+1} = sprintf ("%s: no help file among the installed files, or two", name);
    return;
  elseif (isempty (strtrim (help_text_of (name))))
    failures{end+1} = sprintf ("help %s is empty", name);
    return;
  endif
  lines = strtrim (strsplit (fileread (file), "\n", "collapsedelimiters", false));
  first = find (! cellfun (@isempty, lines), 1);
  if (strncmp (lines{first}, "function", 8))
    first += 1;
  endif
  block_end = find (! strncmp (lines(first:end), "%", 1), 1) + first - 2;
  if (isempty (block_end) || block_end < first)
    failures{end+1} = sprintf ("%s: the help is not a block of %% lines", name);
  elseif (any (strncmp (lines(first:block_end), "%!", 2)))
    failures{end+1} = sprintf ("%s: the test blocks run into the help", name);
  endif
  sentence = get_first_help_sentence (name);
  words = regexprep (sentence, sprintf ('^\\s*%s\\s+', name), "", "ignorecase");
  if (! any (strcmp (lookfor (strtrim (words)), name)))
    failures{end+1} = sprintf ("lookfor '%s' does not find %s", strtrim (words), name);
  endif
endfunction

function text = help_text_of (name)
  try
    text = evalc (sprintf ("help %s", name));
  catch
    text = "";
  end_try_catch
endfunction

function failures = check_tests (name)
  failures = {};
  [passed, count] = test (name, "quiet", stdout);
  if (count == 0)
    failures{end+1} = sprintf ("%s has no tests", name);
  elseif (passed != count)
    failures{end+1} = sprintf ("test %s fails", name);
  endif
endfunction

% Each demo block alone, so that demo does not wait for a key between them.
function failures = check_demos (name, pictures)
  failures = {};
  [~, idx] = test (name, "grabdemo");
  if (numel (idx) < 2)
    failures{end+1} = sprintf ("%s has no demo", name);
    return;
  endif
  for n = 1:numel (idx) - 1
    close all;
    output = evalc (sprintf ("demo ('%s', %d)", name, n));
    figures = findall (0, "type", "figure");
    file = fullfile (pictures, sprintf ("%s_%d.png", name, n));
    if (! isempty (strfind (output, sprintf ("example %d: failed", n))))
      failures{end+1} = sprintf ("demo %s %d fails: %s", name, n, output);
    elseif (isempty (figures) || isempty (findall (figures, "type", "axes")))
      failures{end+1} = sprintf ("demo %s %d draws nothing", name, n);
    elseif (! is_png (print_to (figures(1), file)))
      failures{end+1} = sprintf ("demo %s %d: the figure does not print", name, n);
    endif
  endfor
  close all;
endfunction

function file = print_to (figure_handle, file)
  print (figure_handle, "-dpng", "-S640,480", file);
endfunction

function yes = is_png (file)
  fid = fopen (file, "r");
  yes = fid >= 0;
  if (yes)
    magic = fread (fid, 8, "uint8=>uint8")';
    fclose (fid);
    yes = isequal (magic, uint8 ([137 80 78 71 13 10 26 10]));
  endif
endfunction

function failures = run_demo_function (name, pictures)
  failures = {};
  folder = fullfile (pictures, name);
  mkdir (folder);
  try
    evalc (sprintf ("%s ('%s')", name, folder));
    written = glob (fullfile (folder, "*.png"));
    if (isempty (written) || ! all (cellfun (@is_png, written)))
      failures{end+1} = sprintf ("%s writes no PNG picture", name);
    endif
  catch err
    failures{end+1} = sprintf ("%s fails: %s", name, err.message);
  end_try_catch
  close all;
endfunction
