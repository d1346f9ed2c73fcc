# On load: the mlr3 resampling is added to its dictionary when mlr3 is loaded,
# now or later, the way mlr3's extension packages register theirs; the rset
# functions become findable by name for rsample (R/rset_lookup.R).
.onLoad <- function(libname, pkgname) {
  setHook(packageEvent("mlr3", "onLoad"), register_mlr3_resampling)
  if (isNamespaceLoaded("mlr3")) register_mlr3_resampling()
  register_rset_functions()
}

.onUnload <- function(libpath) {
  hooks <- getHook(packageEvent("mlr3", "onLoad"))
  keep <- !vapply(hooks, identical, logical(1), register_mlr3_resampling)
  setHook(packageEvent("mlr3", "onLoad"), hooks[keep], action = "replace")
  unregister_mlr3_resampling()
  unregister_rset_functions()
}
