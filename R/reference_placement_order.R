# The default order in which groups are placed: built from group-level keys
# only, with the group's label (its dense id) as the final tie-break, so it
# does not depend on the row order of the data. Returns the group ids in the
# order of placement.
default_placement <- function(stats) {
  order(-stats$size, -stats$rss, stats$min_key, method = "radix")
}
