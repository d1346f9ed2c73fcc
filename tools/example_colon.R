# The main job: five folds for the colon cancer trial of the survival
# package, keeping both records of a patient (id) in one fold and spreading
# the event indicator (status) evenly. Prints observations per stratum and fold.
library(quorvel)
colon <- survival::colon

ord <- order(colon$id)
folds <- integer(nrow(colon))
folds[ord] <- .Call("_quorvel_stratified_group_cv_RSS_interface",
                    colon$status[ord], colon$id[ord], 5L, PACKAGE = "quorvel") + 1L
print(table(fold = folds, status = colon$status))
