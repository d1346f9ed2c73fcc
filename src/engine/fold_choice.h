// The fold-choice rule shared by every placement: candidates are offered in
// increasing fold order and compared with the current best only.
#ifndef QUORVEL_FOLD_CHOICE_H
#define QUORVEL_FOLD_CHOICE_H

#include <cmath>

// Scores within this distance of the best count as tied.
const double fold_tie_tolerance = 0.001;

// The best candidate fold of the unit being placed.
struct fold_choice {
    int fold;
    double primary;
    double secondary;
};

// Candidate k replaces the best when its primary score is strictly smaller,
// or lies strictly within the tie tolerance of the best and its secondary
// score is strictly smaller. NaN scores never replace.
inline void offer_candidate(fold_choice& best, int k, double primary,
                            double secondary) {
    if (best.primary > primary ||
        (std::fabs(primary - best.primary) < fold_tie_tolerance &&
         best.secondary > secondary)) {
        best.fold = k;
        best.primary = primary;
        best.secondary = secondary;
    }
}

// The same with ties relative to the best score, as numpy's isclose() finds
// them: within 1e-8 + 1e-5 times the best score, bounds included.
inline void offer_candidate_relative(fold_choice& best, int k, double primary,
                                     double secondary) {
    if (best.primary > primary ||
        (std::fabs(primary - best.primary) <= 1e-8 + 1e-5 * std::fabs(best.primary) &&
         best.secondary > secondary)) {
        best.fold = k;
        best.primary = primary;
        best.secondary = secondary;
    }
}

#endif
