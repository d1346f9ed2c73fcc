# The main job: five folds for the colon cancer trial of the survival
# package, keeping both records of a patient (id) in one fold and spreading
# the event indicator (status) evenly. Prints observations per stratum and
# fold, with the balance summary.
library(quorvel)
colon <- survival::colon

folds <- stratified_group_folds(strata = colon$status, group = colon$id, k = 5)
print(fold_balance(folds, strata = colon$status, group = colon$id))
