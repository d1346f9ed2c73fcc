# mlr3 stays optional: the resampling is added to its dictionary when mlr3 is
# loaded, now or later, the way mlr3's extension packages register theirs.
.onLoad <- function(libname, pkgname) {
  setHook(packageEvent("mlr3", "onLoad"), register_mlr3_resampling)
  if (isNamespaceLoaded("mlr3")) register_mlr3_resampling()
}

.onUnload <- function(libpath) {
  hooks <- getHook(packageEvent("mlr3", "onLoad"))
  keep <- !vapply(hooks, identical, logical(1), register_mlr3_resampling)
  setHook(packageEvent("mlr3", "onLoad"), hooks[keep], action = "replace")
  unregister_mlr3_resampling()
}
