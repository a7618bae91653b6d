% POST_INSTALL  Put each plug-in's help text beside its binary.
%
%   pkg install builds the plug-ins into the package's architecture folder
%   and the .m files into its main folder; help finds the text of a MEX
%   function only in an .m file of its name in the folder of the binary.
function post_install (desc)
  binaries = [glob(fullfile (desc.archprefix, "*", "*.mex")); ...
              glob(fullfile (desc.dir, "*", "*.mex"))];
  for k = 1:numel (binaries)
    [folder, name] = fileparts (binaries{k});
    stub = fullfile (desc.dir, [name ".m"]);
    if (exist (stub, "file"))
      [ok, message] = movefile (stub, folder);
      if (! ok)
        error ("regularity: cannot move %s beside its plug-in: %s", stub, message);
      endif
    endif
  endfor
end
